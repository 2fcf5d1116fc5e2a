/*
 * Plays a GIF through giflib and hands back one whole picture per image, in game palette indices.
 * gifRead opens and closes the file, while ReadFrames walks its records and keeps one canvas on
 * which the images are drawn, filled at first with 255, the undrawn index. DrawImage translates
 * and draws the lines of an image, the canvas is copied into the result, and only then does the
 * image's disposal change the canvas for the next one. giflib reads strictly in file order, so
 * each record must be read to its end before the next is asked for.
 */
#include "gifread.h"

#include <gif_lib.h>

#include <climits>
#include <cstring>

#include "artpng.h"
#include "cli.h"
#include "zfa.h"

namespace {

// The picture a viewer shows, in game palette indices.
struct CANVAS {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> index;
};

// A colour table's entries as game palette indices: a table equal to the
// palette keeps its indices, any other is mapped by colour.
struct TRANSLATION {
    uint8_t to[256];
    bool inexact[256];
};

// The table is compared with the start of the palette, so a shorter table that matches it keeps
// its indices as well. Entries past ColorCount get some value on either path, but DrawImage
// refuses such indices before it looks them up. On the matching path `inexact` stays false
// throughout.
TRANSLATION Translate(const ColorMapObject* map, const std::vector<uint8_t>& pal) {
    TRANSLATION t{};
    bool same = map->ColorCount <= 256;
    for (int k = 0; k < map->ColorCount && k < 256; k++) {
        const GifColorType& c = map->Colors[k];
        same = same && c.Red == pal[size_t(k) * 3] && c.Green == pal[size_t(k) * 3 + 1] &&
               c.Blue == pal[size_t(k) * 3 + 2];
    }
    if (same) {
        for (int k = 0; k < 256; k++) t.to[k] = uint8_t(k);
        return t;
    }
    uint8_t rgba[256 * 4] = {};
    for (int k = 0; k < map->ColorCount && k < 256; k++) {
        const GifColorType& c = map->Colors[k];
        rgba[k * 4] = c.Red;
        rgba[k * 4 + 1] = c.Green;
        rgba[k * 4 + 2] = c.Blue;
        rgba[k * 4 + 3] = 255;
    }
    artMapColors(pal.data(), rgba, 256, t.to);
    // Entry k is inexact when the palette colour chosen for it differs in even one channel;
    // DrawImage adds these flags up pixel by pixel.
    for (int k = 0; k < 256; k++) {
        const uint8_t* g = &pal[size_t(t.to[k]) * 3];
        t.inexact[k] = g[0] != rgba[k * 4] || g[1] != rgba[k * 4 + 1] || g[2] != rgba[k * 4 + 2];
    }
    return t;
}

// Fills the image's own rectangle with 255, not the whole canvas. The rectangle is not checked
// here, so it must have passed DrawImage's bounds test first.
void Clear(CANVAS& c, const GifImageDesc& d) {
    for (int y = d.Top; y < d.Top + d.Height; y++)
        std::memset(&c.index[size_t(y) * size_t(c.w) + size_t(d.Left)], 255, size_t(d.Width));
}

// Reads the image after its descriptor onto the canvas; false with the message.
bool DrawImage(GifFileType* gif, const char* path, const GraphicsControlBlock& gcb,
               const std::vector<uint8_t>& pal, CANVAS& c, int64_t* inexact, std::string* message) {
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (d.Left < 0 || d.Top < 0 || d.Width < 1 || d.Height < 1 || d.Left + d.Width > c.w ||
        d.Top + d.Height > c.h) {
        *message = cliFormat("%s: a frame lies outside the picture\n", path);
        return false;
    }
    if (!map) {
        *message = cliFormat("%s: a frame has no colour table\n", path);
        return false;
    }
    const TRANSLATION t = Translate(map, pal);
    // Interlaced rows come in four passes.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    // Lines arrive in file order, and `order` holds the row each one belongs to. Ten interlaced
    // rows give 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9; without interlacing the order is 0 to
    // 9.
    std::vector<int> order;
    for (int pass = 0; pass < (d.Interlace ? 4 : 1); pass++)
        for (int y = d.Interlace ? kStart[pass] : 0; y < d.Height;
             y += d.Interlace ? kStep[pass] : 1)
            order.push_back(y);
    std::vector<GifPixelType> line(size_t(d.Width));
    for (int y : order) {
        if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK) {
            *message = cliFormat("%s: %s\n", path, GifErrorString(gif->Error));
            return false;
        }
        uint8_t* row = &c.index[size_t(d.Top + y) * size_t(c.w) + size_t(d.Left)];
        for (int x = 0; x < d.Width; x++) {
            const int k = line[size_t(x)];
            // A transparent pixel leaves what earlier images drew. This test precedes the range
            // check, so a transparent index beyond the table is accepted.
            if (k == gcb.TransparentColor) continue;
            if (k >= map->ColorCount) {
                *message = cliFormat("%s: a colour index beyond the colour table\n", path);
                return false;
            }
            row[x] = t.to[k];
            *inexact += t.inexact[k];
        }
    }
    return true;
}

bool ReadFrames(GifFileType* gif, const char* path, const std::vector<uint8_t>& pal,
                std::vector<IMPORT_FRAME>* frames, int64_t* inexact, std::string* message) {
    CANVAS c;
    c.w = gif->SWidth;
    c.h = gif->SHeight;
    if (c.w < 1 || c.h < 1 || c.w > 32767 || c.h > 32767) {
        *message = cliFormat("%s: %i x %i is not a tile's size (1..32767 a side)\n", path, int(c.w),
                             int(c.h));
        return false;
    }
    const int64_t area = int64_t(c.w) * c.h;
    c.index.assign(size_t(area), 255);
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    // A break goes to the giflib error message after the loop; the limits checked here return with
    // messages of their own.
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK) break;
        if (type == TERMINATE_RECORD_TYPE) return true;
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* ext;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK) break;
            // giflib puts the block's length in the first byte and its data after it. The values
            // are kept until the image that follows has been drawn.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] == 4)
                DGifExtensionToGCB(4, ext + 1, &gcb);
            // The sub-blocks are read up to the null that ends them, or the next record type would
            // be taken from the middle of this extension.
            bool read = true;
            while (ext && read) read = DGifGetExtensionNext(gif, &ext) == GIF_OK;
            if (!read) break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) != GIF_OK) break;
        if (frames->size() == size_t(kMaxFrames)) {
            *message = cliFormat("%s holds more than %i frames\n", path, int(kMaxFrames));
            return false;
        }
        // The frames are kept whole; an ART file of their tiles stays below 2 GB.
        if (int64_t(frames->size() + 1) * area > int64_t(INT32_MAX)) {
            *message = cliFormat("%s: its frames would take more than 2 GB\n", path);
            return false;
        }
        // The copy must be made before drawing, as the old pixels are gone afterwards; other
        // disposals need none and get an empty canvas.
        const CANVAS before = gcb.DisposalMode == DISPOSE_PREVIOUS ? c : CANVAS();
        if (!DrawImage(gif, path, gcb, pal, c, inexact, message)) return false;
        IMPORT_FRAME frame;
        frame.picture = {c.w, c.h, c.index};
        frame.delay = gcb.DelayTime;
        frames->push_back(std::move(frame));
        // Disposal follows the copy into the frame, so the frame still shows the image that is now
        // removed.
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) Clear(c, gif->Image);
        if (gcb.DisposalMode == DISPOSE_PREVIOUS) c = before;
        // A control block holds for one image: the next image must not inherit its delay,
        // transparency or disposal.
        gcb = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    *message = cliFormat("%s: %s\n", path, GifErrorString(gif->Error));
    return false;
}

}  // namespace

bool gifRead(const char* path, const std::vector<uint8_t>& pal, std::vector<IMPORT_FRAME>* frames,
             int64_t* inexact, std::string* message) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path, &error);
    if (!gif) {
        *message = cliFormat("Cannot read %s: %s\n", path, GifErrorString(error));
        return false;
    }
    // `inexact` is only added to, so the caller sets its starting value. After a failure `frames`
    // may hold the images read so far.
    frames->clear();
    bool ok = ReadFrames(gif, path, pal, frames, inexact, message);
    if (ok && frames->empty()) {
        *message = cliFormat("%s holds no frames\n", path);
        ok = false;
    }
    DGifCloseFile(gif, &error);
    return ok;
}
