#include "xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

Xvfb::Xvfb() {
    const std::string server = FindProgram("Xvfb");
    int fds[2];
    if (server.empty() || pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        // The server goes with the process that started it, however that ends,
        // and holds none of its files (a death test's pipe would never close).
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(fds[1], 3);
        close_range(4, ~0u, 0);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        // No key repeat of the server's own: a slow run must not repeat a press.
        execl(server.c_str(), "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
              "-nolisten", "tcp", "-noreset", "-ardelay", "60000", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    char c;
    // The server writes its display number and a line feed once it is ready.
    while (pid_ > 0 && poll(&pfd, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    // No session bus goes with this server; D-Bus must not start one for it.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

Xvfb::~Xvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}
