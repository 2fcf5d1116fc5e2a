// A private X server for tests and benchmarks that need a display.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Full path of `name` on PATH, or "" when it is not installed.
std::string FindProgram(const std::string& name);

// Starts Xvfb on a display number of its own choosing (-displayfd) and points
// DISPLAY at it (with no D-Bus session); the server is stopped when the object goes.
class Xvfb {
public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The pixels of an X window as the server shows them, 0x00RRGGBB, row by row
// (`display` is an X Display*); empty on failure.
std::vector<uint32_t> XWindowPixels(void* display, unsigned long window, int& width, int& height);
