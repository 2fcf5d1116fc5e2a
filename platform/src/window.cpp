// Window back-end over SDL2.
#include "pc/window.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "pc/display.h"
#include "pc/kbc.h"
#include "pc/mouse33.h"
#include "pc/png.h"
#include "pc/script.h"

namespace {

constexpr double kMickeysPerUnit = 0.5;  // host mouse units are finer than a mickey
constexpr int kDefaultRefresh = 60;
constexpr uint8_t kEsc = 0x01, kLCtrl = 0x1D, kRCtrl = 0x9D, kPause = 0xC5, kBreak = 0xC6;

// Key code of a physical key: the set-1 scan code, 80h + code after E0h.
uint8_t KeyCode(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        static const uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        return kLetters[sc - SDL_SCANCODE_A];
    }
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return uint8_t(0x02 + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10)
        return uint8_t(0x3B + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        case SDL_SCANCODE_RETURN:
            return 0x1C;
        case SDL_SCANCODE_ESCAPE:
            return 0x01;
        case SDL_SCANCODE_BACKSPACE:
            return 0x0E;
        case SDL_SCANCODE_TAB:
            return 0x0F;
        case SDL_SCANCODE_SPACE:
            return 0x39;
        case SDL_SCANCODE_MINUS:
            return 0x0C;
        case SDL_SCANCODE_EQUALS:
            return 0x0D;
        case SDL_SCANCODE_LEFTBRACKET:
            return 0x1A;
        case SDL_SCANCODE_RIGHTBRACKET:
            return 0x1B;
        case SDL_SCANCODE_BACKSLASH:
            return 0x2B;
        case SDL_SCANCODE_NONUSHASH:
            return 0x2B;
        case SDL_SCANCODE_SEMICOLON:
            return 0x27;
        case SDL_SCANCODE_APOSTROPHE:
            return 0x28;
        case SDL_SCANCODE_GRAVE:
            return 0x29;
        case SDL_SCANCODE_COMMA:
            return 0x33;
        case SDL_SCANCODE_PERIOD:
            return 0x34;
        case SDL_SCANCODE_SLASH:
            return 0x35;
        case SDL_SCANCODE_NONUSBACKSLASH:
            return 0x56;
        case SDL_SCANCODE_CAPSLOCK:
            return 0x3A;
        case SDL_SCANCODE_F11:
            return 0x57;
        case SDL_SCANCODE_F12:
            return 0x58;
        case SDL_SCANCODE_SCROLLLOCK:
            return 0x46;
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return 0x45;
        case SDL_SCANCODE_KP_MULTIPLY:
            return 0x37;
        case SDL_SCANCODE_KP_MINUS:
            return 0x4A;
        case SDL_SCANCODE_KP_PLUS:
            return 0x4E;
        case SDL_SCANCODE_KP_7:
            return 0x47;
        case SDL_SCANCODE_KP_8:
            return 0x48;
        case SDL_SCANCODE_KP_9:
            return 0x49;
        case SDL_SCANCODE_KP_4:
            return 0x4B;
        case SDL_SCANCODE_KP_5:
            return 0x4C;
        case SDL_SCANCODE_KP_6:
            return 0x4D;
        case SDL_SCANCODE_KP_1:
            return 0x4F;
        case SDL_SCANCODE_KP_2:
            return 0x50;
        case SDL_SCANCODE_KP_3:
            return 0x51;
        case SDL_SCANCODE_KP_0:
            return 0x52;
        case SDL_SCANCODE_KP_PERIOD:
            return 0x53;
        case SDL_SCANCODE_LCTRL:
            return 0x1D;
        case SDL_SCANCODE_LSHIFT:
            return 0x2A;
        case SDL_SCANCODE_RSHIFT:
            return 0x36;
        case SDL_SCANCODE_LALT:
            return 0x38;
        case SDL_SCANCODE_KP_ENTER:
            return 0x9C;
        case SDL_SCANCODE_RCTRL:
            return 0x9D;
        case SDL_SCANCODE_KP_DIVIDE:
            return 0xB5;
        case SDL_SCANCODE_RALT:
            return 0xB8;
        case SDL_SCANCODE_HOME:
            return 0xC7;
        case SDL_SCANCODE_UP:
            return 0xC8;
        case SDL_SCANCODE_PAGEUP:
            return 0xC9;
        case SDL_SCANCODE_LEFT:
            return 0xCB;
        case SDL_SCANCODE_RIGHT:
            return 0xCD;
        case SDL_SCANCODE_END:
            return 0xCF;
        case SDL_SCANCODE_DOWN:
            return 0xD0;
        case SDL_SCANCODE_PAGEDOWN:
            return 0xD1;
        case SDL_SCANCODE_INSERT:
            return 0xD2;
        case SDL_SCANCODE_DELETE:
            return 0xD3;
        case SDL_SCANCODE_LGUI:
            return 0xDB;
        case SDL_SCANCODE_RGUI:
            return 0xDC;
        case SDL_SCANCODE_APPLICATION:
            return 0xDD;
        case SDL_SCANCODE_PAUSE:
            return kPause;
        default:
            return 0;
    }
}

// A GL that rasterises on the CPU (llvmpipe and its kind, as on a machine
// without a graphics card) costs far more than SDL's own software renderer.
bool DrawsOnTheCpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name = getString ? reinterpret_cast<const char*>(getString(GL_RENDERER)) : nullptr;
    return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
                    std::strstr(name, "Software"));
}

SDL_Window* gWindow;  // the open window, for windowId

class WindowBackend final : public DisplayBackend {
public:
    WindowBackend() : input_(!scriptActive()) {
        const char* aspect = std::getenv("TORVE_ASPECT");
        aspect_ = !(aspect && std::strcmp(aspect, "0") == 0);
    }
    // SDL's video stays up until the process ends: quitting it unloads the X
    // and GL libraries while memory of theirs is still held.
    ~WindowBackend() override { Close(); }

    void Open(int width, int height) override;
    void Close() override;
    void Present(const DisplayFrame& frame) override;
    void SetTitle(const char* title) override {
        if (window_) SDL_SetWindowTitle(window_, title);
    }

private:
    int ShownHeight() const { return aspect_ ? std::max(height_, width_ * 3 / 4) : height_; }
    void Pump();
    void Key(const SDL_KeyboardEvent& key);
    void Motion(int dx, int dy);
    void Button(uint8_t sdlButton, bool down);
    void Capture(bool on);
    void ReleaseAll();
    void SaveShot();
    void Draw();
    void Pace();

    const bool input_;  // a script gives the input instead
    bool aspect_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* frame_ = nullptr;   // the picture, drawn with integer scaling
    SDL_Texture* scaled_ = nullptr;  // the integer-scaled picture, smoothed to the window
    int scaledW_ = 0, scaledH_ = 0;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> shown_;  // the picture in the window, and its colours
    uint32_t shownPalette_[256] = {};
    bool stale_ = true;  // the window needs drawing whatever the picture
    bool minimized_ = false;
    bool captured_ = false;
    bool fullscreen_ = false;
    bool held_[256] = {};
    uint8_t buttons_ = 0;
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
    char title[64];
    std::snprintf(title, sizeof title, "TORVE %s", program_invocation_short_name);
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               width * factor, ShownHeight() * factor, SDL_WINDOW_RESIZABLE);
    if (!window_) {
        std::fprintf(stderr, "Cannot open a window: %s\n", SDL_GetError());
        std::exit(1);
    }
    renderer_ = SDL_CreateRenderer(
        window_, -1,
        SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (renderer_ && DrawsOnTheCpu(renderer_)) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (!renderer_)
        renderer_ =
            SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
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
    if (input_) Capture(true);
}

void WindowBackend::Close() {
    if (!window_) return;
    if (input_) {
        ReleaseAll();
        Capture(false);
    }
    if (scaled_) SDL_DestroyTexture(scaled_);
    SDL_DestroyTexture(frame_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    scaled_ = frame_ = nullptr;
    scaledW_ = scaledH_ = 0;
    renderer_ = nullptr;
    window_ = gWindow = nullptr;
    fullscreen_ = minimized_ = false;
}

void WindowBackend::Present(const DisplayFrame& frame) {
    Pump();
    if (!window_ || frame.width != width_ || frame.height != height_) return;
    // A page flipped again unchanged, as in an idle loop, is not drawn again.
    const size_t pixels = size_t(width_) * size_t(height_);
    const bool same = !stale_ && shown_.size() == pixels &&
                      std::equal(frame.pixels, frame.pixels + pixels, shown_.begin()) &&
                      std::equal(frame.palette, frame.palette + 256, shownPalette_);
    if (!minimized_ && !same) {
        shown_.assign(frame.pixels, frame.pixels + pixels);
        std::copy_n(frame.palette, 256, shownPalette_);
        void* texels;
        int pitch;
        if (SDL_LockTexture(frame_, nullptr, &texels, &pitch) == 0) {
            displayToRgb(frame, static_cast<uint32_t*>(texels), pitch / 4);
            SDL_UnlockTexture(frame_);
        }
        Draw();
        SDL_RenderPresent(renderer_);
        stale_ = false;
    }
    Pace();
}

// The picture at its aspect inside the window, integer scaling first and
// smooth scaling for the rest.
void WindowBackend::Draw() {
    int winW, winH;
    SDL_GetRendererOutputSize(renderer_, &winW, &winH);
    const int shownH = ShownHeight();
    SDL_Rect dst;
    if (int64_t(winW) * shownH <= int64_t(winH) * width_) {
        dst.w = winW;
        dst.h = int(int64_t(winW) * shownH / width_);
    } else {
        dst.h = winH;
        dst.w = int(int64_t(winH) * width_ / shownH);
    }
    dst.x = (winW - dst.w) / 2;
    dst.y = (winH - dst.h) / 2;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const int k = std::max(1, std::min(dst.w / width_, dst.h / height_));
    if ((dst.w == width_ * k && dst.h == height_ * k) || !SDL_RenderTargetSupported(renderer_)) {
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

// Without a working vsync (or while minimised) frames are held to the
// display's refresh rate, so that a loop of page flips does not spin.
void WindowBackend::Pace() {
    SDL_DisplayMode mode;
    const int refresh = SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0
                            ? mode.refresh_rate
                            : kDefaultRefresh;
    const auto period = std::chrono::nanoseconds(1000000000 / refresh);
    const auto now = std::chrono::steady_clock::now();
    if (now < nextFrame_) {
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
                    kbcKeyEvent(kEsc, true);
                    kbcKeyEvent(kEsc, false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    if (input_) Capture(true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (input_) {
                        ReleaseAll();
                        Capture(false);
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
            Motion(e.motion.xrel, e.motion.yrel);
        } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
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
            if (down && ctrl) {
                Capture(false);
                return;
            }
            break;
        default:
            break;
    }
    const uint8_t code = KeyCode(key.keysym.scancode);
    if (!code) return;
    if (code == kPause) {  // sends its release at once; with Ctrl it is Break
        if (down) kbcKeyEvent(ctrl ? kBreak : kPause, true);
        return;
    }
    if (down) {
        held_[code] = true;
        kbcKeyEvent(code, true);  // a repeat repeats the make code, as typematic does
    } else if (held_[code]) {
        held_[code] = false;
        kbcKeyEvent(code, false);
    }
}

void WindowBackend::Motion(int dx, int dy) {
    if (!captured_) return;
    fracX_ += dx * kMickeysPerUnit;
    fracY_ += dy * kMickeysPerUnit;
    const double mx = std::trunc(fracX_), my = std::trunc(fracY_);
    fracX_ -= mx;
    fracY_ -= my;
    if (mx != 0 || my != 0) mouseDriverMove(int32_t(mx), int32_t(my));
}

void WindowBackend::Button(uint8_t sdlButton, bool down) {
    const uint8_t bit = sdlButton == SDL_BUTTON_LEFT     ? 1
                        : sdlButton == SDL_BUTTON_RIGHT  ? 2
                        : sdlButton == SDL_BUTTON_MIDDLE ? 4
                                                         : 0;
    if (!bit) return;
    if (!captured_) {  // a click takes the mouse back; the program does not see it
        if (down) Capture(true);
        return;
    }
    buttons_ = down ? uint8_t(buttons_ | bit) : uint8_t(buttons_ & ~bit);
    mouseDriverButtons(buttons_);
}

void WindowBackend::Capture(bool on) {
    captured_ = on;
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
    if (on) {
        // Motion queued while the mouse was free (the pointer put back when it
        // was let go, say) is no motion of the program's.
        SDL_FlushEvent(SDL_MOUSEMOTION);
    } else {
        fracX_ = fracY_ = 0;
        buttons_ = 0;
        mouseDriverButtons(0);
    }
}

void WindowBackend::ReleaseAll() {
    for (int code = 0; code < 256; code++)
        if (held_[code]) {
            held_[code] = false;
            kbcKeyEvent(uint8_t(code), false);
        }
}

// TORVE000.PNG, TORVE001.PNG, ...: the first name not taken, claimed with O_EXCL.
void WindowBackend::SaveShot() {
    if (shown_.empty()) return;
    std::vector<uint32_t> rgb(shown_.size());
    displayToRgb({shown_.data(), shownPalette_, width_, height_}, rgb.data(), width_);
    for (int n = 0; n < 1000; n++) {
        char name[16];
        std::snprintf(name, sizeof name, "TORVE%03d.PNG", n);
        const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return;
        }
        close(fd);
        if (pngWriteRgb(name, rgb.data(), width_, height_))
            displayShotSaved(name);
        else
            unlink(name);
        return;
    }
}

}  // namespace

DisplayBackend* windowBackendCreate() {
    if (!displayHostNamed()) return nullptr;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C in the terminal still ends the program
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_SCALING,
                "0");  // mickeys do not depend on the window's size
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION,
                "0");  // the software renderer draws straight to X
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    return new WindowBackend;
}

uint32_t windowId() {
    return gWindow ? SDL_GetWindowID(gWindow) : 0;
}
