// Scripted input played one step per frame, on the virtual clock.
#include "pc/script.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pc/display.h"
#include "pc/kbc.h"
#include "pc/mouse33.h"
#include "pc/pit.h"

namespace {

constexpr uint64_t kTicksPerSecond = 120;
constexpr uint8_t kLeftShift = 0x2A;
// A tap's keys stay down until the program has taken their codes, at most this long.
constexpr int32_t kTapHoldLimit = 120;
// A run still going this long after the last line has lost its way.
constexpr int32_t kFramesAfterLastLine = 10 * 120;
// Differs from the 1 that a bad script or a failed capture exits with.
constexpr int kOverrunStatus = 124;

const PC_KEYNAME* gNames;
int gNameCount;
// Both tables are indexed by key code and searched up to entry 255, so each needs 256 entries when
// set.
const uint8_t* gAscii;
const uint8_t* gShifted;
bool (*gKeysQueued)();

enum class Kind { Press, Release, Tap, Mouse, Button, Click, Wait, Capture };

struct Step {
    Kind kind;
    std::vector<uint8_t> keys;  // Press, Release, Tap
    int32_t a = 0, b = 0;       // Mouse dx, dy; Button mask, down; Click mask; Wait ticks
    std::string file;           // Capture
    int line = 0;
};

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments against the format.
bool Report(const char* path, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Prints an error of the script's line on stderr; false, for the parser to return.
bool Report(const char* path, int line, const char* format, ...) {
    std::fprintf(stderr, "Script %s, line %d: ", path, line);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return false;
}

// A key by name (any case) or by its unshifted character; -1 when unknown.
int KeyByName(const std::string& name) {
    // Table names are tried before characters, so a one-character name in the table wins.
    for (int i = 0; i < gNameCount; i++)
        if (strcasecmp(name.c_str(), gNames[i].text) == 0) return gNames[i].scan;
    if (name.size() == 1 && gAscii) {
        const unsigned char c = (unsigned char)name[0];
        // The search is in the unshifted table, so "A" is folded to "a" and both name the same
        // key.
        const unsigned char lower = (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c;
        for (int code = 1; code < 256; code++)
            if (gAscii[code] == lower) return code;
    }
    return -1;
}

// The lowest code whose entry is `c`, or -1. Entry 0 is not searched.
int FirstCode(const uint8_t* table, unsigned char c) {
    for (int code = 1; code < 256; code++)
        if (table[code] == c) return code;
    return -1;
}

bool ParseInt(const std::string& text, int32_t low, int32_t high, int32_t& value) {
    if (text.empty()) return false;
    char* end;
    // strtol sets errno on overflow but does not clear it, so an older error would make a good
    // number fail.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // A character left over fails the parse: "12x" stops at the x, and `value` keeps what it had.
    if (*end || errno || v < low || v > high) return false;
    value = int32_t(v);
    return true;
}

// The bits are those mouseDriverButtons takes. 0 marks an unknown name, which the callers test
// for.
int32_t ButtonMask(const std::string& name) {
    if (name == "left") return 1;
    if (name == "right") return 2;
    if (name == "middle") return 4;
    return 0;
}

// The steps of the script's lines; false, reported, at the first line not understood.
bool Parse(std::istream& in, const char* path, std::vector<Step>& steps) {
    std::string text;
    for (int line = 1; std::getline(in, text); line++) {
        // getline leaves the carriage return of a CRLF line end, which `type` would otherwise try
        // to type.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        std::istringstream words(text);
        std::string command;
        if (!(words >> command) || command[0] == '#') continue;
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        Step step{};
        step.line = line;
        if (command == "press" || command == "release" || command == "tap") {
            step.kind = command == "press"     ? Kind::Press
                        : command == "release" ? Kind::Release
                                               : Kind::Tap;
            if (args.empty()) return Report(path, line, "%s needs a key", command.c_str());
            for (const std::string& name : args) {
                const int code = KeyByName(name);
                if (code < 0) return Report(path, line, "unknown key \"%s\"", name.c_str());
                step.keys.push_back(uint8_t(code));
            }
        } else if (command == "type") {
            // The text comes from the raw line, not from `args`, so its spaces survive. The 5
            // skips the word and one separator: "type a b" types "a b", and a second space after
            // the word is itself typed.
            const size_t start = text.find("type") + 5;
            if (start >= text.size()) return Report(path, line, "type needs text");
            for (unsigned char c : text.substr(start)) {
                Step tap{};
                tap.kind = Kind::Tap;
                tap.line = line;
                int code = gAscii ? FirstCode(gAscii, c) : -1;
                // A character missing from the unshifted table is looked up in the shifted one.
                // Shift goes into the tap first, so it is pressed before the key and, as taps are
                // released backwards, let go after it.
                if (code < 0 && gShifted && (code = FirstCode(gShifted, c)) >= 0)
                    tap.keys.push_back(kLeftShift);
                if (code < 0) return Report(path, line, "cannot type \"%c\"", c);
                tap.keys.push_back(uint8_t(code));
                steps.push_back(tap);
            }
            // The taps are already stored; falling through to the shared push_back would add an
            // empty Press step that costs a frame.
            continue;
        } else if (command == "mouse") {
            step.kind = Kind::Mouse;
            if (args.size() != 2 || !ParseInt(args[0], -32768, 32767, step.a) ||
                !ParseInt(args[1], -32768, 32767, step.b))
                return Report(path, line, "mouse needs two motions in mickeys");
        } else if (command == "button") {
            step.kind = Kind::Button;
            // The size test comes first because it guards args[0] and args[1]; the mask is stored
            // in passing, and 0 means an unknown button.
            if (args.size() != 2 || !(step.a = ButtonMask(args[0])) ||
                (args[1] != "down" && args[1] != "up"))
                return Report(path, line, "button needs left, right or middle, then down or up");
            step.b = args[1] == "down";
        } else if (command == "click") {
            step.kind = Kind::Click;
            if (args.size() != 1 || !(step.a = ButtonMask(args[0])))
                return Report(path, line, "click needs left, right or middle");
        } else if (command == "wait") {
            step.kind = Kind::Wait;
            if (args.size() != 1 || !ParseInt(args[0], 0, INT32_MAX, step.a))
                return Report(path, line, "wait needs a number of ticks");
        } else if (command == "capture") {
            step.kind = Kind::Capture;
            if (args.size() != 1) return Report(path, line, "capture needs a file name");
            step.file = args[0];
        } else {
            return Report(path, line, "unknown command \"%s\"", command.c_str());
        }
        steps.push_back(step);
    }
    return true;
}

// The steps of the script at `path`. A script that cannot be read, or a line
// that is not understood, ends the program once nothing read is held.
std::vector<Step> LoadSteps(const char* path) {
    {
        std::ifstream in(path);
        std::vector<Step> steps;
        if (!in)
            std::fprintf(stderr, "Script %s: %s\n", path, std::strerror(errno));
        else if (Parse(in, path, steps))
            return steps;
    }
    // std::exit does not destroy local objects, so the inner block has to close the stream and
    // free the steps before this line.
    std::exit(1);
}

// Wraps the real display backend, which it owns, and takes each Present as one frame of the
// script. The calls are passed on; after a Present, Frame first ends the previous tap or click,
// then plays steps, then moves the virtual clock by one tick.
class ScriptBackend final : public DisplayBackend {
public:
    ScriptBackend(DisplayBackend* inner, std::string path, std::vector<Step> steps)
        : inner_(inner), path_(std::move(path)), steps_(std::move(steps)) {}

    void Open(int width, int height) override { inner_->Open(width, height); }
    void Close() override { inner_->Close(); }
    void SetTitle(const char* title) override { inner_->SetTitle(title); }
    void SetOwnPointer(bool own) override { inner_->SetOwnPointer(own); }
    void Present(const DisplayFrame& frame) override {
        inner_->Present(frame);
        Frame();
    }

private:
    void Frame() {
        // While a tap's codes are still waiting, only the clock moves on, since the program may
        // need timer interrupts to get to them. The count starts at 0 with the tap, so at most 119
        // frames are held back and the 120th releases the keys.
        if (!held_.empty() && KeysPending() && ++heldFrames_ < kTapHoldLimit) {
            Tick();
            return;
        }
        for (auto key = held_.rbegin(); key != held_.rend(); ++key) kbcKeyEvent(*key, false);
        held_.clear();
        heldFrames_ = 0;
        // A click lasts until the next frame. It also lets go of a button that an earlier `button
        // ... down` was holding, if it is the same one.
        if (heldButtons_) SetButtons(buttons_ & ~heldButtons_);
        heldButtons_ = 0;
        // Either a wait runs down, or frames after the last step are counted, or steps run up to
        // the first that takes the frame. The overrun count therefore starts only when the final
        // wait and tap are over.
        if (waitLeft_ > 0)
            waitLeft_--;
        else if (next_ == steps_.size() && ++framesAfterEnd_ > kFramesAfterLastLine)
            Overrun();
        else
            while (next_ < steps_.size() && !Run(steps_[next_++])) {
            }
        // Time moves after the input, so timer handlers run by this tick find the new mouse and
        // key state.
        Tick();
    }

    // The keyboard still holds bytes, or the program's key queue still holds codes.
    static bool KeysPending() { return kbcPending() || (gKeysQueued && gKeysQueued()); }

    [[noreturn]] void Overrun() {
        std::fprintf(stderr,
                     "Script %s: the program still runs %d frames after the last line; "
                     "stopped\n",
                     path_.c_str(), kFramesAfterLastLine);
        std::exit(kOverrunStatus);
    }

    void Tick() {
        // One tick of the 120 Hz clock, in whole input clocks.
        const uint64_t before = ticks_ * kPitClock / kTicksPerSecond;
        // Taking the difference of two running totals carries the rounding over: ticks may differ
        // by one input clock, but every 120 of them add up to exactly kPitClock. A fixed rounded
        // step would drift.
        ticks_++;
        pitAdvance(ticks_ * kPitClock / kTicksPerSecond - before);
    }

    // `buttons` is the whole new state, not a change, so callers merge their bit into buttons_ to
    // leave the other buttons alone.
    void SetButtons(int32_t buttons) {
        buttons_ = buttons;
        mouseDriverButtons(uint8_t(buttons_));
    }

    // Carries out one step; true when it takes the frame.
    bool Run(const Step& step) {
        switch (step.kind) {
            case Kind::Press:
                for (uint8_t key : step.keys) kbcKeyEvent(key, true);
                return true;
            case Kind::Release:
                // Backwards, so that a release listing the same keys as its press lets go of a
                // leading shift last.
                for (auto key = step.keys.rbegin(); key != step.keys.rend(); ++key)
                    kbcKeyEvent(*key, false);
                return true;
            case Kind::Tap:
                for (uint8_t key : step.keys) kbcKeyEvent(key, true);
                // The release is left to Frame, which waits until the program has taken the codes.
                held_ = step.keys;
                return true;
            case Kind::Mouse:
                mouseDriverMove(step.a, step.b);
                return true;
            case Kind::Button:
                SetButtons(step.b ? buttons_ | step.a : buttons_ & ~step.a);
                return true;
            case Kind::Click:
                SetButtons(buttons_ | step.a);
                heldButtons_ = step.a;
                return true;
            case Kind::Wait:
                if (step.a == 0) return false;
                // This frame is the first of the wait: "wait 3" leaves 2, the next two frames
                // count down to 0, and the following step runs on the fourth.
                waitLeft_ = step.a - 1;
                return true;
            case Kind::Capture:
                if (!displaySavePng(step.file.c_str())) {
                    // errno is read as an argument, before Report's own printing can change it.
                    Report(path_.c_str(), step.line, "cannot save the frame as \"%s\"%s",
                           step.file.c_str(),
                           errno == EBUSY ? ": it is one of this program's inputs" : "");
                    std::exit(1);
                }
                // A capture takes no frame, so the next step runs in the same one.
                return false;
        }
        return false;
    }

    std::unique_ptr<DisplayBackend> inner_;
    std::string path_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    int32_t waitLeft_ = 0;
    std::vector<uint8_t> held_;  // keys a tap lets go once the program has their codes
    int32_t heldFrames_ = 0;
    int32_t framesAfterEnd_ = 0;
    int32_t buttons_ = 0;
    int32_t heldButtons_ = 0;
    uint64_t ticks_ = 0;
};

const char* ScriptPath() {
    const char* path = std::getenv("TORVE_SCRIPT");
    return path && *path ? path : nullptr;
}

}  // namespace

// Decided once, at the first call, so the answer cannot change during the run; pitStart relies on
// it to choose the virtual clock.
bool scriptActive() {
    static const bool active = ScriptPath() != nullptr;
    return active;
}

void scriptSetKeyNames(const PC_KEYNAME* names, int count, const uint8_t* ascii,
                       const uint8_t* shifted) {
    // Only the pointers are kept, so the tables must outlive the script's parsing.
    gNames = names;
    gNameCount = count;
    gAscii = ascii;
    gShifted = shifted;
}

void scriptSetKeyQueue(bool (*queued)()) {
    gKeysQueued = queued;
}

// The whole script is parsed here, so scriptSetKeyNames must come first or key names are unknown
// and the program ends. The key queue can be set later, as it is asked only while frames play. The
// result takes over `inner`.
DisplayBackend* scriptBackend(DisplayBackend* inner) {
    const char* path = ScriptPath() ? ScriptPath() : "";
    std::vector<Step> steps = LoadSteps(path);
    return new ScriptBackend(inner, path, std::move(steps));
}
