/*
 * Draws the loaded animation into the engine's frame buffer and copies the result out as pictures.
 * renderInit must run first, since the other drawing functions use the screen it sets up. The
 * buffer does not record which pixels were touched, so renderTransparent and renderBounds draw the
 * same moment over two backgrounds and compare the results.
 */
#include "render.h"

#include <algorithm>
#include <cstring>

#include "editor.h"
#include "engine/build.h"
#include "globals.h"
#include "options.h"
#include "pc/display.h"
#include "pc/vga.h"
#include "screen.h"
#include "tile.h"
#include "toolkit/error.h"
#include "toolkit/inifile.h"

static const char THIS_FILE[] = "src\\zfatool";

void renderInit(int32_t scale) {
    displaySetBackend(nullptr);
    CheckDataFiles(false, "run zfatool in the game's data folder or give --data DIR");
    gSysRes.Init("TORVE.RFF", "*.*");
    IniFile ini("TORVE.INI");
    if (!scrStartup(320 * scale, 200 * scale, ini.GetKeyInt("View", "Gamma", 0)))
        ThrowError("ART files not found");
}

PICTURE renderFrame(int32_t ticks, uint8_t background) {
    clearview(background);
    gZFA->Draw(ticks, 0, RS_SCALE);
    // Rows are copied one at a time from where ylookup places them, so the picture is packed at
    // xdim bytes a row whatever the spacing in the buffer.
    PICTURE picture{xdim, ydim, std::vector<uint8_t>(size_t(xdim) * size_t(ydim))};
    const auto* frame = reinterpret_cast<const uint8_t*>(frameplace);
    for (int32_t y = 0; y < ydim; y++)
        std::memcpy(&picture.pixels[size_t(y) * size_t(xdim)], frame + ylookup[y], size_t(xdim));
    return picture;
}

// Pixel i of the frame drawn over 0 and over 1: it is drawn when it differs
// from one background or the other.
static bool Drawn(const PICTURE& over0, const PICTURE& over1, size_t i) {
    // An untouched pixel reads 0 in the first and 1 in the second. A pixel drawn in colour 0 reads
    // 0 in both and fails the second match; one drawn in colour 1 fails the first.
    return over0.pixels[i] != 0 || over1.pixels[i] != 1;
}

PICTURE renderTransparent(int32_t ticks) {
    PICTURE picture = renderFrame(ticks, 0);
    const PICTURE over1 = renderFrame(ticks, 1);
    for (size_t i = 0; i < picture.pixels.size(); i++)
        if (!Drawn(picture, over1, i)) picture.pixels[i] = 255;
    return picture;
}

BOX renderBounds(int32_t ticks) {
    const PICTURE a = renderFrame(ticks, 0), b = renderFrame(ticks, 1);
    BOX box{a.width, a.height, 0, 0};
    for (int32_t y = 0; y < a.height; y++)
        for (int32_t x = 0; x < a.width; x++) {
            const size_t i = size_t(y) * size_t(a.width) + size_t(x);
            if (!Drawn(a, b, i)) continue;
            box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1),
                   std::max(box.y1, y + 1)};
        }
    // Nothing was drawn, so the inside-out starting box is replaced by an empty one that
    // renderCrop can take.
    if (box.x1 == 0) box = {0, 0, 0, 0};
    return box;
}

std::vector<uint8_t> renderPalette() {
    const uint8_t* dac = vgaDac();
    std::vector<uint8_t> pal(768);
    for (size_t i = 0; i < pal.size(); i++) pal[i] = dacTo8(dac[i]);
    return pal;
}

PICTURE renderCrop(const PICTURE& picture, const BOX& box) {
    PICTURE out{box.x1 - box.x0, box.y1 - box.y0, {}};
    for (int32_t y = box.y0; y < box.y1; y++) {
        // The box must lie inside the picture, as it is not checked; an empty box gives no pixels.
        const auto row = picture.pixels.begin() + y * picture.width;
        out.pixels.insert(out.pixels.end(), row + box.x0, row + box.x1);
    }
    return out;
}
