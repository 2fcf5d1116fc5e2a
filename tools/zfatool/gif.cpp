/*
 * Builds an animated GIF in memory and hands it to the file writer once it is complete. gifWrite
 * gives giflib a vector and Append as its output, and Encode then sends the screen header, the
 * loop extension and the frames in that order. The first failure clears ok, which skips the
 * remaining output, so a failed encoding never reaches the path.
 */
#include "gif.h"

#include <gif_lib.h>

#include "toolkit/misc.h"

std::vector<int32_t> gifDelays(int32_t frames, int32_t ticksPerFrame) {
    // The end of frame i at (i + 1) x ticksPerFrame / 120 s, rounded half up.
    auto end = [&](int64_t i) { return (i * ticksPerFrame * 100 + 60) / 120; };
    std::vector<int32_t> delays;
    for (int32_t i = 0; i < frames; i++) delays.push_back(int32_t(end(i + 1) - end(i)));
    return delays;
}

static int Append(GifFileType* gif, const GifByteType* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    // giflib takes a count other than size as a failed write.
    return size;
}

// Every frame a whole picture; with transparency each is cleared before the next.
static bool Encode(GifFileType* gif, const std::vector<PICTURE>& frames,
                   const std::vector<int32_t>& delays, const std::vector<uint8_t>& palette,
                   int32_t transparent) {
    GifColorType colors[256];
    for (int i = 0; i < 256; i++)
        colors[i] = {palette[size_t(i) * 3], palette[size_t(i) * 3 + 1],
                     palette[size_t(i) * 3 + 2]};
    ColorMapObject* map = GifMakeMapObject(256, colors);
    if (map == nullptr) return false;
    // The extensions below need GIF89a, and the version goes out with the screen header, so it is
    // set first.
    EGifSetGifVersion(gif, true);
    // At least one frame is required, and its size stands for all of them.
    const int w = frames[0].width, h = frames[0].height;
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    // giflib keeps its own copy of the map, so this one is freed whether or not the call worked.
    GifFreeMapObject(map);
    static const GifByteType kLoop[3] = {1, 0, 0};  // sub-block 1: loop count 0, for ever
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
         EGifPutExtensionBlock(gif, 3, kLoop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    for (size_t f = 0; ok && f < frames.size(); f++) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = transparent >= 0 ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
        gcb.DelayTime = delays[f];
        gcb.TransparentColor = transparent >= 0 ? transparent : NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        // The control block applies to the image after it, so it precedes each descriptor.
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < h; y++)
            ok = EGifPutLine(gif,
                             const_cast<GifPixelType*>(&frames[f].pixels[size_t(y) * size_t(w)]),
                             w) == GIF_OK;
    }
    return ok;
}

bool gifWrite(const char* path, const std::vector<PICTURE>& frames,
              const std::vector<int32_t>& delays, const std::vector<uint8_t>& palette,
              int32_t transparent) {
    std::vector<uint8_t> file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, Append, &error);
    if (gif == nullptr) return false;
    bool ok = Encode(gif, frames, delays, palette, transparent);
    // The close stands before ok so that it also runs, and frees gif, after a failed encoding.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    return ok && FileSaveReplacing(path, file.data(), int32_t(file.size()));
}
