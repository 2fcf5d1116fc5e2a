// Shared helpers for the tests: scratch folders, files, running programs.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh folder under /tmp, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Enters a folder for the lifetime of the object.
class ChangeDir {
public:
    explicit ChangeDir(const std::string& dir);
    ~ChangeDir();

private:
    std::string old_;
};

Bytes ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);
void WriteText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);
std::vector<std::string> ListDir(const std::string& dir);  // sorted names

// Little-endian writers for building fixtures.
void Put8(Bytes& b, uint8_t v);
void Put16(Bytes& b, uint16_t v);
void Put32(Bytes& b, uint32_t v);
uint32_t Get32(const Bytes& b, size_t offset);
uint16_t Get16(const Bytes& b, size_t offset);

// A PNG that declares w x h grey pixels but holds none: the header, then the
// start of image data that is never read.
Bytes DeclaredPng(uint32_t w, uint32_t h);

// The entry of a 768-byte palette nearest a colour by a plain search: least
// squared distance, the lowest index among equals, entry 255 left out.
uint8_t NearestColour(const Bytes& pal, int r, int g, int b);

struct RunResult {
    int status = -1;        // exit status, or 128 + signal
    std::string out;        // stdout
    std::string err;        // stderr
    bool timedOut = false;  // killed after the time allowed
};
// Runs `program` with `args` in folder `cwd`; `env` entries are set (an empty
// value unsets the variable). Stdin is empty unless `input` is given. A program
// still running after `timeoutSeconds` is killed (status 128 + SIGKILL).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::map<std::string, std::string>& env = {},
                     const std::string& input = "", int timeoutSeconds = 120);
// RunProgram as the user nobody when the tests run as root, so that file
// permissions bind the program (its folder must let nobody in).
RunResult RunUnprivileged(const std::string& program, const std::vector<std::string>& args,
                          const std::string& cwd,
                          const std::map<std::string, std::string>& env = {});
