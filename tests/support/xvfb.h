// A private X server for tests and benchmarks that need a display.
#pragma once
#include <sys/types.h>

#include <string>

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
