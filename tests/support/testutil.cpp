/*
 * Gives tests scratch folders, whole-file reading and writing, little-endian byte building, child
 * processes and small image data. TempDir and ChangeDir undo their work in their destructors, so a
 * ChangeDir declared after its TempDir leaves the folder before it is deleted. The text functions
 * go through the byte functions, so newlines pass unchanged. RunUnprivileged only builds a command
 * line and leaves the running to RunProgram.
 */
#include "testutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
    char tmpl[] = "/tmp/torve-test-XXXXXX";
    // mkdtemp fills in the X's in place, so the template must be a writable array.
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::filesystem::remove_all(path_, ec);
}

ChangeDir::ChangeDir(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

ChangeDir::~ChangeDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
}

// A file that cannot be opened gives the same empty result as an empty one.
Bytes ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

std::string ReadText(const std::string& path) {
    Bytes b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, Bytes(text.begin(), text.end()));
}

bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // The directory iterator has no set order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

void Put8(Bytes& b, uint8_t v) {
    b.push_back(v);
}
// Low byte first: 0x0100 is stored as 00 01.
void Put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, uint16_t(v));
    Put16(b, uint16_t(v >> 16));
}
// at() throws when the four bytes run past the end.
uint32_t Get32(const Bytes& b, size_t o) {
    return uint32_t(b.at(o)) | uint32_t(b.at(o + 1)) << 8 | uint32_t(b.at(o + 2)) << 16 |
           uint32_t(b.at(o + 3)) << 24;
}
uint16_t Get16(const Bytes& b, size_t o) {
    return uint16_t(b.at(o) | b.at(o + 1) << 8);
}

// Status 126 means that the folder could not be entered, 127 that the program could not be
// started. An empty value in env removes that variable. The program's path gets no PATH search
// and, if relative, is resolved from cwd.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::map<std::string, std::string>& env,
                     const std::string& input, int timeoutSeconds) {
    int outPipe[2], errPipe[2], inPipe[2];
    if (pipe(outPipe) || pipe(errPipe) || pipe(inPipe)) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // A child that kept inPipe[1] open would never see its input end.
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]})
            close(fd);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        for (auto& [k, v] : env) {
            if (v.empty())
                unsetenv(k.c_str());
            else
                setenv(k.c_str(), v.c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent's copies of the write ends must go too, or the reads below would never reach end
    // of file.
    close(outPipe[1]);
    close(errPipe[1]);
    close(inPipe[0]);
    if (!input.empty() && write(inPipe[1], input.data(), input.size()) < 0) {
    }
    close(inPipe[1]);

    RunResult r;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // Both pipes are drained together, so a child that fills one does not block while the parent
    // waits on the other.
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            r.timedOut = true;
            r.err += "\n[killed after " + std::to_string(timeoutSeconds) + " s]\n";
            for (pollfd& fd : fds)
                if (fd.fd >= 0) close(fd.fd);
            break;
        }
        if (poll(fds, 2, int(left.count())) < 0) break;
        for (int i = 0; i < 2; i++) {
            // A closed pipe has fd -1, which poll ignores. POLLHUP counts as readable so that the
            // read returning 0 closes the pipe.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                open--;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A signal shows as 128 plus its number, so a timeout's SIGKILL gives 137; timedOut tells it
    // from a program that exits with 137 itself.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// Root passes file permission checks, so a test of a read-only folder needs another user.
RunResult RunUnprivileged(const std::string& program, const std::vector<std::string>& args,
                          const std::string& cwd, const std::map<std::string, std::string>& env) {
    if (geteuid() != 0) return RunProgram(program, args, cwd, env);
    std::vector<std::string> line = {"--reuid=65534", "--regid=65534", "--clear-groups", program};
    line.insert(line.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/setpriv", line, cwd, env);
}

// Compares squared distances over entries 0 to 254; 255 is never returned. On a tie the lowest
// index wins.
uint8_t NearestColour(const Bytes& pal, int r, int g, int b) {
    int best = INT32_MAX, index = 0;
    for (int i = 0; i < 255; i++) {
        const int dr = pal[size_t(i) * 3] - r, dg = pal[size_t(i) * 3 + 1] - g,
                  db = pal[size_t(i) * 3 + 2] - b;
        if (dr * dr + dg * dg + db * db < best) best = dr * dr + dg * dg + db * db, index = i;
    }
    return uint8_t(index);
}

// The header declares w x h, but IDAT holds just a two-byte zlib header and no pixels, so any
// declared size makes a file of 59 bytes.
Bytes DeclaredPng(uint32_t w, uint32_t h) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto big32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; i--) png.push_back(uint8_t(v >> (8 * i)));
    };
    auto chunk = [&](const char* type, const Bytes& data) {
        // The checksum covers type and data but not the length, so these two are joined first.
        Bytes body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        uint32_t crc = 0xFFFFFFFF;  // CRC-32, bit by bit
        for (uint8_t byte : body) {
            crc ^= byte;
            // 0 - (crc & 1) is all ones when the low bit is set, else 0, so the polynomial is
            // applied only then.
            for (int k = 0; k < 8; k++) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
        }
        big32(uint32_t(data.size()));
        png.insert(png.end(), body.begin(), body.end());
        big32(~crc);
    };
    Bytes ihdr;
    for (int i = 3; i >= 0; i--) ihdr.push_back(uint8_t(w >> (8 * i)));
    for (int i = 3; i >= 0; i--) ihdr.push_back(uint8_t(h >> (8 * i)));
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});  // 8-bit grey
    chunk("IHDR", ihdr);
    chunk("IDAT", {0x78, 0x9C});
    chunk("IEND", {});
    return png;
}
