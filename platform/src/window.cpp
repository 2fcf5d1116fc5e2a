// Window back-end over SDL2.
#include "pc/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pc/display.h"
#include "pc/kbc.h"

namespace {

constexpr double kMickeysPerUnit = 0.5;  // host mouse units are finer than a mickey
constexpr int kDefaultRefresh = 60;
constexpr uint8_t kEsc = 0x01, kLCtrl = 0x1D, kRCtrl = 0x9D;
constexpr char kCapturedHint[] = " (Ctrl+F10 frees the mouse)";

// Key codes of the physical keys, by SDL scancode: the set-1 scan code, 80h +
// code after E0h; 0 for keys that send nothing.
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> kKeyCodes = [] {
    std::array<uint8_t, SDL_NUM_SCANCODES> codes{};
    const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (int i = 0; i < 26; i++) codes[SDL_SCANCODE_A + i] = letters[i];
    for (int i = 0; i < 10; i++) codes[SDL_SCANCODE_1 + i] = uint8_t(0x02 + i);
    for (int i = 0; i < 10; i++) codes[SDL_SCANCODE_F1 + i] = uint8_t(0x3B + i);
    const struct {
        SDL_Scancode sc;
        uint8_t code;
    } others[] = {
        {SDL_SCANCODE_RETURN, 0x1C},       {SDL_SCANCODE_ESCAPE, kEsc},
        {SDL_SCANCODE_BACKSPACE, 0x0E},    {SDL_SCANCODE_TAB, 0x0F},
        {SDL_SCANCODE_SPACE, 0x39},        {SDL_SCANCODE_MINUS, 0x0C},
        {SDL_SCANCODE_EQUALS, 0x0D},       {SDL_SCANCODE_LEFTBRACKET, 0x1A},
        {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_BACKSLASH, 0x2B},
        {SDL_SCANCODE_NONUSHASH, 0x2B},    {SDL_SCANCODE_SEMICOLON, 0x27},
        {SDL_SCANCODE_APOSTROPHE, 0x28},   {SDL_SCANCODE_GRAVE, 0x29},
        {SDL_SCANCODE_COMMA, 0x33},        {SDL_SCANCODE_PERIOD, 0x34},
        {SDL_SCANCODE_SLASH, 0x35},        {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
        {SDL_SCANCODE_CAPSLOCK, 0x3A},     {SDL_SCANCODE_F11, 0x57},
        {SDL_SCANCODE_F12, 0x58},          {SDL_SCANCODE_SCROLLLOCK, 0x46},
        {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_KP_MULTIPLY, 0x37},
        {SDL_SCANCODE_KP_MINUS, 0x4A},     {SDL_SCANCODE_KP_PLUS, 0x4E},
        {SDL_SCANCODE_KP_7, 0x47},         {SDL_SCANCODE_KP_8, 0x48},
        {SDL_SCANCODE_KP_9, 0x49},         {SDL_SCANCODE_KP_4, 0x4B},
        {SDL_SCANCODE_KP_5, 0x4C},         {SDL_SCANCODE_KP_6, 0x4D},
        {SDL_SCANCODE_KP_1, 0x4F},         {SDL_SCANCODE_KP_2, 0x50},
        {SDL_SCANCODE_KP_3, 0x51},         {SDL_SCANCODE_KP_0, 0x52},
        {SDL_SCANCODE_KP_PERIOD, 0x53},    {SDL_SCANCODE_LCTRL, kLCtrl},
        {SDL_SCANCODE_LSHIFT, 0x2A},       {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_LALT, 0x38},         {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_RCTRL, kRCtrl},      {SDL_SCANCODE_KP_DIVIDE, 0xB5},
        {SDL_SCANCODE_RALT, 0xB8},         {SDL_SCANCODE_HOME, 0xC7},
        {SDL_SCANCODE_UP, 0xC8},           {SDL_SCANCODE_PAGEUP, 0xC9},
        {SDL_SCANCODE_LEFT, 0xCB},         {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_END, 0xCF},          {SDL_SCANCODE_DOWN, 0xD0},
        {SDL_SCANCODE_PAGEDOWN, 0xD1},     {SDL_SCANCODE_INSERT, 0xD2},
        {SDL_SCANCODE_DELETE, 0xD3},       {SDL_SCANCODE_LGUI, 0xDB},
        {SDL_SCANCODE_RGUI, 0xDC},         {SDL_SCANCODE_APPLICATION, 0xDD},
        {SDL_SCANCODE_PAUSE, kKeyPause},
    };
    for (const auto& o : others) codes[o.sc] = o.code;
    return codes;
}();

// Set once Open has succeeded and cleared by Close, so it is null between two windows.
SDL_Window* gWindow;  // the open window, for windowId

class WindowBackend final : public DisplayBackend {
public:
    explicit WindowBackend(const WINDOW_PLATFORM& pc) : pc_(pc), input_(!pc.scriptActive()) {
        const char* aspect = std::getenv("TORVE_ASPECT");
        aspect_ = !(aspect && std::strcmp(aspect, "0") == 0);
    }
    // SDL's video stays up until the process ends: quitting it unloads the X
    // libraries while memory of theirs is still held.
    ~WindowBackend() override { Close(); }

    void Open(int width, int height) override;
    void Close() override;
    void Present(const DisplayFrame& frame) override;
    void SetTitle(const char* title) override {
        title_ = title;
        ShowTitle();
    }
    void SetOwnPointer(bool own) override {
        ownPointer_ = own;
        ShowPointer();
    }

private:
    int ShownHeight() const { return aspect_ ? std::max(height_, width_ * 3 / 4) : height_; }
    SDL_Rect PictureIn(int w, int h) const;
    void Pump();
    void Key(const SDL_KeyboardEvent& key);
    void Place(int x, int y);
    void Motion(int dx, int dy);
    void Button(uint8_t sdlButton, bool down);
    void Capture(bool on);
    void ShowTitle();
    void ShowPointer();
    void ReleaseAll();
    void SaveShot();
    void Draw();
    bool DrawSmoothed(const SDL_Rect& dst, int k);
    void Pace();

    const WINDOW_PLATFORM pc_;
    const bool input_;  // a script gives the input instead
    bool aspect_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* frame_ = nullptr;   // the picture, drawn with integer scaling
    SDL_Texture* scaled_ = nullptr;  // the integer-scaled picture, smoothed to the window
    int scaledW_ = 0, scaledH_ = 0;
    SDL_Texture* smoothed_ = nullptr;  // the picture at the window's size, rows smoothed
    int smoothedW_ = 0, smoothedH_ = 0;
    std::vector<uint32_t> rgb_, smoothedRgb_;  // their colours
    std::vector<bool> dirty_;                  // rows of the picture to draw again
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> shown_;  // the picture in the window, and its colours
    uint32_t shownPalette_[256] = {};
    std::string title_;
    bool stale_ = true;  // the window needs drawing whatever the picture
    bool minimized_ = false;
    bool captured_ = false;     // the mouse moves by mickeys, the host pointer hidden
    bool wantCapture_ = false;  // captured again when the focus comes back
    bool ownPointer_ = false;   // the program draws a pointer of its own
    bool fullscreen_ = false;
    // Indexed by KeyCode's result: the keys reported as pressed and not yet as released.
    bool held_[256] = {};
    // The mask handed to the mouse driver: 1 left, 2 right, 4 middle.
    uint8_t buttons_ = 0;
    // The part of a mickey not yet reported, carried over to the next movement.
    double fracX_ = 0, fracY_ = 0;
    std::chrono::steady_clock::time_point nextFrame_;
};

void WindowBackend::Open(int width, int height) {
    Close();
    width_ = width;
    height_ = height;
    shown_.clear();
    // The largest integer factor that fits the desktop.
    SDL_Rect usable{0, 0, width, ShownHeight()};
    SDL_GetDisplayUsableBounds(0, &usable);
    const int factor =
        std::max(1, std::min(usable.w * 9 / 10 / width, usable.h * 9 / 10 / ShownHeight()));
    window_ = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * factor,
                               ShownHeight() * factor, SDL_WINDOW_RESIZABLE);
    if (!window_) {
        std::fprintf(stderr, "Cannot open a window: %s\n", SDL_GetError());
        std::exit(1);
    }
    // SDL's own software renderer: a GL driver costs more memory than the whole
    // program and, for a picture this small, saves no CPU.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (renderer_)
        frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   width, height);
    if (!frame_) {
        std::fprintf(stderr, "Cannot draw into the window: %s\n", SDL_GetError());
        std::exit(1);
    }
    SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
    gWindow = window_;
    stale_ = true;
    nextFrame_ = std::chrono::steady_clock::now();
    ShowTitle();
    ShowPointer();
}

void WindowBackend::Close() {
    if (!window_) return;
    if (input_) {
        ReleaseAll();
        Capture(false);
    }
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (smoothed_) SDL_DestroyTexture(smoothed_);
    SDL_DestroyTexture(frame_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    scaled_ = smoothed_ = frame_ = nullptr;
    scaledW_ = scaledH_ = smoothedW_ = smoothedH_ = 0;
    renderer_ = nullptr;
    window_ = gWindow = nullptr;
    fullscreen_ = minimized_ = wantCapture_ = false;
}

void WindowBackend::Present(const DisplayFrame& frame) {
    Pump();
    if (!window_ || frame.width != width_ || frame.height != height_) return;
    // A page flipped again unchanged, as in an idle loop, is not drawn again;
    // of a changed one, the rows that changed.
    const size_t pixels = size_t(width_) * size_t(height_);
    const bool all = stale_ || shown_.size() != pixels ||
                     !std::equal(frame.palette, frame.palette + 256, shownPalette_);
    dirty_.assign(size_t(height_), all);
    bool any = all;
    for (int y = 0; y < height_ && !all; y++) {
        const size_t at = size_t(y) * size_t(width_);
        dirty_[y] = !std::equal(frame.pixels + at, frame.pixels + at + width_, &shown_[at]);
        any = any || dirty_[y];
    }
    if (!minimized_ && any) {
        shown_.assign(frame.pixels, frame.pixels + pixels);
        std::copy_n(frame.palette, 256, shownPalette_);
        Draw();
        SDL_RenderPresent(renderer_);
        stale_ = false;
    }
    Pace();
}

// Where the picture stands, at its aspect, in an area of w x h.
SDL_Rect WindowBackend::PictureIn(int w, int h) const {
    const int shownH = ShownHeight();
    SDL_Rect r;
    if (int64_t(w) * shownH <= int64_t(h) * width_) {
        r.w = w;
        r.h = int(int64_t(w) * shownH / width_);
    } else {
        r.h = h;
        r.w = int(int64_t(h) * width_ / shownH);
    }
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

// The picture inside the window, integer scaling first and smooth scaling
// for the rest.
void WindowBackend::Draw() {
    int winW, winH;
    SDL_GetRendererOutputSize(renderer_, &winW, &winH);
    const SDL_Rect dst = PictureIn(winW, winH);
    if (dst.w < winW || dst.h < winH) {  // bars beside the picture
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    const int k = std::max(1, std::min(dst.w / width_, dst.h / height_));
    const bool whole = dst.w == width_ * k && dst.h == height_ * k;
    if (!whole && dst.w == width_ * k && DrawSmoothed(dst, k)) return;
    const DisplayFrame frame{shown_.data(), shownPalette_, width_, height_};
    void* texels;
    int pitch;
    if (SDL_LockTexture(frame_, nullptr, &texels, &pitch) == 0) {
        pc_.displayToRgb(frame, static_cast<uint32_t*>(texels), pitch / 4);
        SDL_UnlockTexture(frame_);
    }
    if (whole || !SDL_RenderTargetSupported(renderer_)) {
        SDL_RenderCopy(renderer_, frame_, nullptr, &dst);
        return;
    }
    if (!scaled_ || scaledW_ != width_ * k || scaledH_ != height_ * k) {
        if (scaled_) SDL_DestroyTexture(scaled_);
        scaledW_ = width_ * k;
        scaledH_ = height_ * k;
        scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                    scaledW_, scaledH_);
        if (!scaled_) {
            SDL_RenderCopy(renderer_, frame_, nullptr, &dst);
            return;
        }
        SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    }
    SDL_SetRenderTarget(renderer_, scaled_);
    SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, scaled_, nullptr, &dst);
}

// a and b of 0x00RRGGBB mixed, b weighing w of 256.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t rb = ((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w) >> 8;
    const uint32_t g = ((a & 0x00FF00) * (256 - w) + (b & 0x00FF00) * w) >> 8;
    return (rb & 0xFF00FF) | (g & 0x00FF00);
}

void MixRow(const uint32_t* __restrict a, const uint32_t* __restrict b, uint32_t w,
            uint32_t* __restrict out, int n) {
    for (int x = 0; x < n; x++) out[x] = Mix(a[x], b[x], w);
}

// A window at the picture's aspect, as it opens: the columns widened k times
// and the rows smoothed to the height, only the rows that changed. SDL's
// smooth scaling would do the whole picture each time, in both directions.
bool WindowBackend::DrawSmoothed(const SDL_Rect& dst, int k) {
    if (!smoothed_ || smoothedW_ != dst.w || smoothedH_ != dst.h) {
        if (smoothed_) SDL_DestroyTexture(smoothed_);
        smoothedW_ = dst.w;
        smoothedH_ = dst.h;
        smoothed_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                      SDL_TEXTUREACCESS_STREAMING, dst.w, dst.h);
        if (!smoothed_) return false;
        smoothedRgb_.assign(size_t(dst.w) * size_t(dst.h), 0);
        dirty_.assign(size_t(height_), true);
    }
    rgb_.resize(size_t(width_) * size_t(height_));
    for (int y = 0; y < height_; y++) {
        const size_t at = size_t(y) * size_t(width_);
        if (dirty_[y]) pc_.displayToRgb({&shown_[at], shownPalette_, width_, 1}, &rgb_[at], width_);
    }
    for (int y = 0; y < dst.h; y++) {
        // The centre of the row in the picture, in 1/256 of a row.
        const int64_t at = std::clamp<int64_t>(
            int64_t(2 * y + 1) * height_ * 256 / (2 * dst.h) - 128, 0, int64_t(height_ - 1) * 256);
        const int r0 = int(at >> 8), r1 = std::min(r0 + 1, height_ - 1);
        if (!dirty_[r0] && !dirty_[r1]) continue;
        const uint32_t* a = &rgb_[size_t(r0) * size_t(width_)];
        const uint32_t* b = &rgb_[size_t(r1) * size_t(width_)];
        uint32_t* out = &smoothedRgb_[size_t(y) * size_t(dst.w)];
        const uint32_t w = uint32_t(at & 255);
        if (k == 1) {
            MixRow(a, b, w, out, width_);
            continue;
        }
        for (int x = 0; x < width_; x++) out = std::fill_n(out, k, Mix(a[x], b[x], w));
    }
    SDL_UpdateTexture(smoothed_, nullptr, smoothedRgb_.data(), dst.w * 4);
    SDL_RenderCopy(renderer_, smoothed_, nullptr, &dst);
    return true;
}

// Without a working vsync (or while minimised) frames are held to the
// display's refresh rate, so that a loop of page flips does not spin.
void WindowBackend::Pace() {
    // SDL reports a refresh rate of 0 when it is unknown, which also leads to the default.
    SDL_DisplayMode mode;
    const int refresh = SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0
                            ? mode.refresh_rate
                            : kDefaultRefresh;
    const auto period = std::chrono::nanoseconds(1000000000 / refresh);
    const auto now = std::chrono::steady_clock::now();
    if (now < nextFrame_) {
        // An early frame sleeps and moves the schedule on by exactly one period, so small delays
        // do not add up. A late frame starts the schedule afresh from now; otherwise the missed
        // frames would be made up in a burst without waiting.
        std::this_thread::sleep_until(nextFrame_);
        nextFrame_ += period;
    } else {
        nextFrame_ = now + period;
    }
}

void WindowBackend::Pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_WINDOWEVENT) {
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:  // the program's own way out
                    pc_.kbcKeyEvent(kEsc, true);
                    pc_.kbcKeyEvent(kEsc, false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    if (input_ && wantCapture_) Capture(true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (input_) {
                        ReleaseAll();
                        const bool wanted = captured_;
                        Capture(false);
                        wantCapture_ = wanted;
                    }
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    minimized_ = true;
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SHOWN:
                    minimized_ = false;
                    stale_ = true;
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    stale_ = true;
                    break;
                default:
                    break;
            }
        } else if (!input_) {
            continue;
        } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
            Key(e.key);
        } else if (e.type == SDL_MOUSEMOTION) {
            if (captured_)
                Motion(e.motion.xrel, e.motion.yrel);
            else
                Place(e.motion.x, e.motion.y);
        } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
            if (!captured_) Place(e.button.x, e.button.y);
            Button(e.button.button, e.type == SDL_MOUSEBUTTONDOWN);
        }
    }
}

void WindowBackend::Key(const SDL_KeyboardEvent& key) {
    const bool down = key.type == SDL_KEYDOWN;
    const bool ctrl = held_[kLCtrl] || held_[kRCtrl];
    switch (key.keysym.scancode) {
        case SDL_SCANCODE_PRINTSCREEN:
            if (down && !key.repeat) SaveShot();
            return;
        case SDL_SCANCODE_F11:
            if (down && !key.repeat) {
                fullscreen_ = !fullscreen_;
                SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
            }
            return;
        case SDL_SCANCODE_F10:
            if (ctrl) {
                if (down && !key.repeat) Capture(!captured_);
                return;
            }
            break;
        default:
            break;
    }
    const uint8_t code =
        key.keysym.scancode < SDL_NUM_SCANCODES ? kKeyCodes[key.keysym.scancode] : 0;
    if (!code) return;
    if (code == kKeyPause) {  // sends its release at once; with Ctrl it is Break
        if (down) pc_.kbcKeyEvent(ctrl ? kKeyBreak : kKeyPause, true);
        return;
    }
    if (down) {
        held_[code] = true;
        pc_.kbcKeyEvent(code, true);  // a repeat repeats the make code, as typematic does
    } else if (held_[code]) {
        held_[code] = false;
        pc_.kbcKeyEvent(code, false);
    }
}

// The host pointer at (x, y) of the window: its place in the picture, in
// 1/65536 of the picture's size, taken at the centre of the host pixel.
// Outside the window (a drag carried on past its edge) nothing moves.
void WindowBackend::Place(int x, int y) {
    int w, h;
    SDL_GetWindowSize(window_, &w, &h);
    const SDL_Rect r = PictureIn(w, h);
    if (r.w <= 0 || r.h <= 0 || x < 0 || y < 0 || x >= w || y >= h) return;
    const auto share = [](int at, int from, int size) {
        return int32_t(std::clamp<int64_t>((int64_t(at - from) * 2 + 1) * 32768 / size, 0, 0xFFFF));
    };
    pc_.mouseDriverHostPlace(share(x, r.x, r.w), share(y, r.y, r.h));
}

void WindowBackend::Motion(int dx, int dy) {
    fracX_ += dx * kMickeysPerUnit;
    fracY_ += dy * kMickeysPerUnit;
    const double mx = std::trunc(fracX_), my = std::trunc(fracY_);
    fracX_ -= mx;
    fracY_ -= my;
    if (mx != 0 || my != 0) pc_.mouseDriverMove(int32_t(mx), int32_t(my));
}

void WindowBackend::Button(uint8_t sdlButton, bool down) {
    const uint8_t bit = sdlButton == SDL_BUTTON_LEFT     ? 1
                        : sdlButton == SDL_BUTTON_RIGHT  ? 2
                        : sdlButton == SDL_BUTTON_MIDDLE ? 4
                                                         : 0;
    if (!bit) return;
    buttons_ = down ? uint8_t(buttons_ | bit) : uint8_t(buttons_ & ~bit);
    pc_.mouseDriverHostButtons(buttons_);
}

// Captured, the mouse moves the program's pointer by mickeys, as a DOS mouse
// does; free, the program's pointer is where the host pointer stands.
void WindowBackend::Capture(bool on) {
    captured_ = wantCapture_ = on;
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
    fracX_ = fracY_ = 0;
    if (on) {
        // Motion queued before (the pointer put back when it was let go, say)
        // is no motion of the program's.
        SDL_FlushEvent(SDL_MOUSEMOTION);
    } else {
        buttons_ = 0;
        pc_.mouseDriverHostButtons(0);
        int x, y;
        if (window_ && (SDL_GetMouseFocus() == window_)) {
            SDL_GetMouseState(&x, &y);
            Place(x, y);
        }
    }
    ShowTitle();
    ShowPointer();
}

void WindowBackend::ShowTitle() {
    if (!window_) return;
    const std::string title =
        title_.empty() ? std::string("TORVE ") + program_invocation_short_name : title_;
    SDL_SetWindowTitle(window_, (captured_ ? title + kCapturedHint : title).c_str());
}

// The host pointer shows over the picture where the program draws none.
void WindowBackend::ShowPointer() {
    if (window_ && !captured_) SDL_ShowCursor(ownPointer_ ? SDL_DISABLE : SDL_ENABLE);
}

void WindowBackend::ReleaseAll() {
    for (int code = 0; code < 256; code++)
        if (held_[code]) {
            held_[code] = false;
            pc_.kbcKeyEvent(uint8_t(code), false);
        }
}

// TORVE000.PNG, TORVE001.PNG, ...: the first name not taken, claimed with
// O_EXCL. The program is told the name saved, or the one that failed.
void WindowBackend::SaveShot() {
    if (shown_.empty()) return;
    std::vector<uint32_t> rgb(shown_.size());
    pc_.displayToRgb({shown_.data(), shownPalette_, width_, height_}, rgb.data(), width_);
    char name[16];
    for (int n = 0; n < 1000; n++) {
        std::snprintf(name, sizeof name, "TORVE%03d.PNG", n);
        const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            break;
        }
        close(fd);
        if (pc_.pngWriteRgb(name, rgb.data(), width_, height_)) {
            pc_.displayShotSaved(name, 0);
            return;
        }
        const int error = errno;
        unlink(name);
        errno = error;
        break;
    }
    pc_.displayShotSaved(name, errno);
}

// The video drivers for the displays the environment names, X first.
std::string VideoDrivers() {
    std::string drivers;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (x && *x) drivers = "x11";
    if (wayland && *wayland) drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

std::string gWhy;  // why no window was made

constexpr int kAnswerMilliseconds = 3000;

// Whether the local X server of `display` (":N" or "unix:N", with or without a
// screen) takes a connection and then says nothing: SDL would wait for it for
// good. A server that is not there, or not local, is SDL's to find.
bool LocalServerSilent(const char* display) {
    const char* colon = std::strrchr(display, ':');
    if (!colon || !(colon == display || std::strncmp(display, "unix:", 5) == 0)) return false;
    char* end;
    const long number = std::strtol(colon + 1, &end, 10);
    if (end == colon + 1 || number < 0) return false;
    char path[48];
    const int length = std::snprintf(path, sizeof path, "/tmp/.X11-unix/X%ld", number);
    for (const int abstract : {1, 0}) {  // as Xlib tries them
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + abstract, path, size_t(length));
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address),
                    socklen_t(offsetof(sockaddr_un, sun_path) + size_t(abstract + length))) != 0) {
            close(fd);
            continue;
        }
        // The connection set-up without authorisation: any server answers it.
        const uint8_t setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        pollfd answer{fd, POLLIN, 0};
        const bool silent = write(fd, setup, sizeof setup) == ssize_t(sizeof setup) &&
                            poll(&answer, 1, kAnswerMilliseconds) == 0;
        close(fd);
        return silent;
    }
    return false;
}

}  // namespace

DisplayBackend* windowBackendCreate(const WINDOW_PLATFORM* platform, const char** why) {
    // Only the displays named are tried, so that no other driver waits for a device.
    const std::string drivers = VideoDrivers();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C in the terminal still ends the program
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_SCALING,
                "0");  // mickeys do not depend on the window's size
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION,
                "0");  // the software renderer draws straight to X
    const char* x = std::getenv("DISPLAY");
    if (drivers.empty()) {
        gWhy = "no display (DISPLAY is not set)";
    } else if (x && *x && LocalServerSilent(x)) {
        gWhy = std::string("the display ") + x + " does not answer";
    } else if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        gWhy = x && *x ? std::string("the display ") + x + " does not answer"
                       : std::string("the display does not answer (") + SDL_GetError() + ")";
        SDL_Quit();  // what SDL set up on the way (its D-Bus connection) goes again
    } else {
        return new WindowBackend(*platform);
    }
    if (why) *why = gWhy.c_str();
    return nullptr;
}

uint32_t windowId() {
    // SDL numbers its windows from 1, so 0 can stand for no open window.
    return gWindow ? SDL_GetWindowID(gWindow) : 0;
}
