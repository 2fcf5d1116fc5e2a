// Records the virtual PC's port accesses while an object lives.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/ports.h"

struct PortAccess {
    bool write;
    uint16_t port;
    uint8_t value;
    bool operator==(const PortAccess&) const = default;
};

// The log and the trace hook are shared by all objects, so a new one empties the log; use one at a
// time.
class PortTraffic {
public:
    PortTraffic() {
        Log().clear();
        pcSetPortTrace(Record);
    }
    ~PortTraffic() { Stop(); }
    PortTraffic(const PortTraffic&) = delete;
    PortTraffic& operator=(const PortTraffic&) = delete;

    // The log outlives the hook, so Accesses() still works after Stop().
    void Stop() { pcSetPortTrace(nullptr); }
    const std::vector<PortAccess>& Accesses() const { return Log(); }

private:
    // Static because Record is passed as a plain function and has no object.
    static std::vector<PortAccess>& Log() {
        static std::vector<PortAccess> log;
        return log;
    }
    static void Record(bool write, uint16_t port, uint8_t value) {
        Log().push_back({write, port, value});
    }
};
