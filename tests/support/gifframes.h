// Decodes a GIF as a viewer shows it: each frame drawn over what the ones
// before left (rectangles, transparency, disposal to background), as full
// pictures of RGB values, transparent pixels as kClear; `passes` times round
// the loop.
#pragma once
#include <gif_lib.h>

#include <cstdint>
#include <string>
#include <vector>

// frames and delays run in step, with one entry for each picture shown, so two passes over three
// images give six of each. A frame holds width * height values, row by row.
struct GifFrames {
    // The top byte is set, which no packed 0xRRGGBB value has, so a clear pixel differs from
    // black.
    static constexpr uint32_t kClear = 0xFF000000;
    int width = 0, height = 0, colors = 0;
    std::vector<std::vector<uint32_t>> frames;
    std::vector<int> delays;
};

inline bool ReadGifFrames(const std::string& path, GifFrames* out, int passes = 1) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return false;
    // A file without a global colour map is refused: colors is taken from it, and images without a
    // map of their own fall back on it.
    if (DGifSlurp(gif) != GIF_OK || gif->SColorMap == nullptr) {
        DGifCloseFile(gif, &error);
        return false;
    }
    out->width = gif->SWidth;
    out->height = gif->SHeight;
    out->colors = gif->SColorMap->ColorCount;
    std::vector<uint32_t> canvas(size_t(gif->SWidth) * size_t(gif->SHeight), GifFrames::kClear);
    // The canvas is not cleared between passes, so a second pass draws over what the last image
    // left, as a looping viewer does.
    for (int i = 0; i < passes * gif->ImageCount; i++) {
        const int f = i % gif->ImageCount;
        const SavedImage& image = gif->SavedImages[f];
        const GifImageDesc& d = image.ImageDesc;
        GraphicsControlBlock gcb{};
        // Zero is a valid colour index, so a block left zeroed would make colour 0 transparent.
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, f, &gcb);
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        for (int y = 0; y < d.Height; y++)
            for (int x = 0; x < d.Width; x++) {
                const int v = image.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
                if (v == gcb.TransparentColor) continue;
                const GifColorType c = map->Colors[v];
                canvas[size_t(d.Top + y) * size_t(gif->SWidth) + size_t(d.Left + x)] =
                    uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
            }
        // Copied before disposal: the clearing below shows only in the next picture.
        out->frames.push_back(canvas);
        out->delays.push_back(gcb.DelayTime);
        if (gcb.DisposalMode == DISPOSE_BACKGROUND)
            for (int y = 0; y < d.Height; y++)
                for (int x = 0; x < d.Width; x++)
                    canvas[size_t(d.Top + y) * size_t(gif->SWidth) + size_t(d.Left + x)] =
                        GifFrames::kClear;
    }
    DGifCloseFile(gif, &error);
    return true;
}
