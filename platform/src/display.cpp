// The display: frames through the DAC to the chosen back-end.
#include "pc/display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pc/int386.h"
#include "pc/png.h"
#include "pc/script.h"
#include "pc/vga.h"

namespace {

// Shows nothing; the last frame stays available for captures.
class NullBackend final : public DisplayBackend {
public:
    void Open(int, int) override {}
    void Close() override {}
    void Present(const DisplayFrame&) override {}
};

// The one display of the process. displayClose leaves the size and the last frame as they are, so
// a capture still works on a closed display; displayOpen is what empties the frame.
struct Display {
    std::unique_ptr<DisplayBackend> backend;
    bool open = false;
    int width = 0, height = 0;
    // The last frame presented since the display opened, with the palette it
    // was shown with; turned into colours only when asked for.
    std::vector<uint8_t> frame;
    // Each entry is 0x00RRGGBB, built from the DAC by UpdatePalette.
    uint32_t palette[256] = {};
    std::vector<uint32_t> rgb;
    bool rgbValid = false;
    bool paletteValid = false;
    uint32_t paletteVersion = 0;
    DisplayBackend* (*createWindow)(const char**) =
        nullptr;  // registered by a program with a window
    std::string title;
    void (*shotSaved)(const char* name, int error) = nullptr;  // set by the program
    bool ownPointer = false;
};

}  // namespace

// Constructed on the first call, so a window maker or title registered before main finds it ready.
static Display& State() {
    static Display display;
    return display;
}

// The default reason is stored first, so a program that registered no maker still gives one; a
// registered maker receives `why` and can put its own there.
static DisplayBackend* CreateWindow(const char** why) {
    const Display& d = State();
    *why = "this program has no window";
    return d.createWindow ? d.createWindow(why) : nullptr;
}

// Ends the program, in text mode, for want of a window.
[[noreturn]] static void NoWindow(const char* why) {
    std::fprintf(stderr, "%s: cannot open a window: %s; TORVE_DISPLAY=null runs without one\n",
                 program_invocation_short_name, why);
    // AX = 0003h sets video mode 3, which resets the text screen. The back-end is still missing
    // here, so the display is not open and the displayClose in that service returns before it
    // would ask for a back-end again.
    REGS regs{};
    regs.w.ax = 0x0003;
    int386(0x10, &regs, &regs);
    std::exit(1);
}

// TORVE_DISPLAY names the back-end: "window", "null", or unset for a window,
// which a script (TORVE_SCRIPT) can do without. A script plays on top of either.
static DisplayBackend* CreateBackend(const char* name) {
    DisplayBackend* backend;
    const char* why = "";
    if (!name || !*name || std::strcmp(name, "window") == 0) {
        backend = CreateWindow(&why);
        // A window is a must when it was asked for by name or when no script plays; otherwise its
        // absence falls back to the null back-end.
        const bool needed = (name && *name) || !scriptActive();
        if (!backend && needed) NoWindow(why);
        if (!backend) backend = new NullBackend;
    } else if (std::strcmp(name, "null") == 0) {
        backend = new NullBackend;
    } else {
        return nullptr;
    }
    return scriptActive() ? scriptBackend(backend) : backend;
}

// The back-end is made at first use, so TORVE_DISPLAY is read only then, and only if
// displaySetBackend has not put one in place.
static DisplayBackend& Backend() {
    Display& d = State();
    if (!d.backend) {
        const char* name = std::getenv("TORVE_DISPLAY");
        d.backend.reset(CreateBackend(name));
        // Null comes back only for a non-empty name that is not known, so `name` can be printed
        // here.
        if (!d.backend) {
            std::fprintf(stderr, "Unknown display back-end \"%s\" in TORVE_DISPLAY\n", name);
            std::exit(1);
        }
        // A pointer choice made before there was a back-end reaches it now.
        d.backend->SetOwnPointer(d.ownPointer);
    }
    return *d.backend;
}

bool displayHostNamed() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// Only a back-end created later uses the maker; one that exists stays.
void displaySetWindowMaker(DisplayBackend* (*create)(const char** why)) {
    State().createWindow = create;
}

// Returns the earlier setting, so that a caller can put it back.
bool displaySetOwnPointer(bool own) {
    Display& d = State();
    const bool was = d.ownPointer;
    d.ownPointer = own;
    if (d.backend) d.backend->SetOwnPointer(own);
    return was;
}

// Takes ownership of `backend`; null means the null back-end. On an open display the old one is
// closed before it is destroyed, and the new one gets the same size and title but no picture until
// the next displayPresent.
void displaySetBackend(DisplayBackend* backend) {
    Display& d = State();
    if (d.open && d.backend) d.backend->Close();
    d.backend.reset(backend ? backend : new NullBackend);
    d.backend->SetOwnPointer(d.ownPointer);
    if (d.open) {
        d.backend->Open(d.width, d.height);
        if (!d.title.empty()) d.backend->SetTitle(d.title.c_str());
    }
}

void displayOpen(int width, int height) {
    Display& d = State();
    // Fetched before any state changes, as this call can end the program for want of a window.
    DisplayBackend& backend = Backend();
    if (d.open) backend.Close();
    backend.Open(width, height);
    if (!d.title.empty()) backend.SetTitle(d.title.c_str());
    d.open = true;
    d.width = width;
    d.height = height;
    // Makes displayLastFrame return null until something is presented at the new size.
    d.frame.clear();
}

void displayClose() {
    Display& d = State();
    if (!d.open) return;
    Backend().Close();
    d.open = false;
}

// On a closed display the title is only remembered; displayOpen hands it over.
void displaySetTitle(const char* title) {
    Display& d = State();
    if (d.title == title) return;
    d.title = title;
    if (d.open) Backend().SetTitle(title);
}

bool displayIsOpen() {
    return State().open;
}
int displayWidth() {
    return State().width;
}
int displayHeight() {
    return State().height;
}

// The 256 colours are rebuilt only when the DAC version has moved since the last build. Entry i
// takes bytes i * 3 to i * 3 + 2 as red, green and blue, so entry 5 reads bytes 15, 16 and 17.
static void UpdatePalette(Display& d) {
    if (d.paletteValid && d.paletteVersion == vgaDacVersion()) return;
    const uint8_t* dac = vgaDac();
    for (int i = 0; i < 256; i++)
        d.palette[i] = uint32_t(dacTo8(dac[i * 3])) << 16 | uint32_t(dacTo8(dac[i * 3 + 1])) << 8 |
                       dacTo8(dac[i * 3 + 2]);
    d.paletteVersion = vgaDacVersion();
    d.paletteValid = true;
}

// `pitch` counts pixels of `rgb`, not bytes; the rows of the frame itself are packed at
// frame.width.
void displayToRgb(const DisplayFrame& frame, uint32_t* rgb, int pitch) {
    for (int y = 0; y < frame.height; y++) {
        const uint8_t* row = frame.pixels + ptrdiff_t(y) * frame.width;
        uint32_t* out = rgb + ptrdiff_t(y) * pitch;
        for (int x = 0; x < frame.width; x++) out[x] = frame.palette[row[x]];
    }
}

// Copies the picture, so the caller may reuse `pixels` at once. The palette is taken at this
// moment too: a later DAC change shows only with the next present. `pitch` is the bytes from one
// source row to the next; at 320 x 200 with pitch 320, one copy moves 64000 bytes.
void displayPresent(const uint8_t* pixels, int pitch) {
    Display& d = State();
    if (!d.open) return;
    UpdatePalette(d);
    const size_t width = size_t(d.width);
    d.frame.resize(width * size_t(d.height));
    if (size_t(pitch) == width)  // one copy is much faster than one per row
        std::memcpy(d.frame.data(), pixels, d.frame.size());
    else
        for (int y = 0; y < d.height; y++)
            std::memcpy(d.frame.data() + y * width, pixels + ptrdiff_t(y) * pitch, width);
    d.rgbValid = false;
    Backend().Present({d.frame.data(), d.palette, d.width, d.height});
}

// The result points into the display's own buffer, which the first call after another present
// overwrites.
const uint32_t* displayLastFrame() {
    Display& d = State();
    if (d.frame.empty()) return nullptr;
    if (!d.rgbValid) {
        d.rgb.resize(d.frame.size());
        displayToRgb({d.frame.data(), d.palette, d.width, d.height}, d.rgb.data(), d.width);
        d.rgbValid = true;
    }
    return d.rgb.data();
}

void displaySetShotListener(void (*saved)(const char* name, int error)) {
    State().shotSaved = saved;
}

void displayShotSaved(const char* name, int error) {
    if (State().shotSaved) State().shotSaved(name, error);
}

// False when nothing was presented since the display opened, or when the file could not be
// written.
bool displaySavePng(const char* path) {
    const Display& d = State();
    const uint32_t* rgb = displayLastFrame();
    return rgb && pngWriteRgb(path, rgb, d.width, d.height);
}
