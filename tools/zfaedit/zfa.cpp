/*
 * Reads, checks, converts, draws and saves the animation held in gZFA. A load takes its path from
 * gZFAName, reads the whole file into a temporary buffer and checks it there, so gZFA changes only
 * once no fault is found. Version-2 data is then copied straight into gZFA, while version-1 spans
 * are expanded into the layers of the frames they cover. A save stamps the header as version 2 and
 * writes from the same memory; failures of both go through one reporting function.
 */
#include "zfa.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/build.h"
#include "globals.h"
#include "pc/dos.h"
#include "screen.h"
#include "toolkit/debug4g.h"
#include "toolkit/error.h"
#include "toolkit/misc.h"
#include "toolkit/resource.h"
#include "undo.h"

static const char THIS_FILE[] = "src\\zfaedit";

static const char kSignature[4] = {'Z', 'F', 'A', 0x1A};
// Version-1 times are in ticks; dividing by this gives frames, so a length of 123 makes 24 frames.
static constexpr int32_t kTicksV1 = 5;

void ZFA::Reset() {
    nFrames = 0;
    ticksPerFrame = kTicksV1;
    duration = 0;
    x = 160;
    y = 100;
    memset(frames, 0, sizeof(FRAME) * kMaxFrames);
}

// One layer through the engine at the origin (x, y), its offset and zoom times
// `scale`. A left-to-right mirror is a half turn and a top-to-bottom mirror; a
// position or zoom beyond 16.16 is not drawn.
static void DrawFrame(int32_t x, int32_t y, const TILE_FRAME* layer, int32_t shade, int32_t flags,
                      int32_t scale) {
    int32_t f = flags | layer->flags;
    int32_t a = layer->angle;
    // A mirrored layer at angle 1536 is drawn at (1536 + 1024) & 2047 = 512. The exclusive or
    // makes a layer with both mirrors come out as the half turn alone; kFlagFlipX itself is bit 8
    // and drops out in the uint8_t cast below.
    if (f & kFlagFlipX) {
        a = (a + 1024) & 2047;
        f ^= kFlagFlipY;
    }
    // Saturates: 100 + 60 gives 127, where a plain cast to int8_t would wrap to -96.
    const int64_t s = std::clamp<int64_t>(int64_t(layer->shade) + shade, -128, 127);
    const int64_t sx = (x + int64_t(layer->x) * scale) * 65536;
    const int64_t sy = (y + int64_t(layer->y) * scale) * 65536;
    const int64_t z = int64_t(layer->zoom) * scale;
    // A value that changes when cut to 32 bits does not fit: position 32767 passes, 32768 does
    // not.
    if (sx != int32_t(sx) || sy != int32_t(sy) || z != int32_t(z)) return;
    rotatesprite(int32_t(sx), int32_t(sy), int32_t(z), int16_t(a), int16_t(layer->id), int8_t(s),
                 layer->palookup, uint8_t(f), windowx1, windowy1, windowx2, windowy2);
}

void ZFA::DrawLayer(const TILE_FRAME* layer, int32_t shade, int32_t flags, int32_t scale) const {
    DrawFrame(x, y, layer, shade, flags, scale);
}

void ZFA::Draw(int32_t ticks, int32_t shade, int32_t flags, int32_t scale) {
    static const char THIS_FILE[] = "src\\zfa";  // the animation module's own assertions
    dassert(ticksPerFrame > 0);
    // With 5 ticks per frame, ticks 0 to 4 show frame 0 and tick 5 starts frame 1. The caller must
    // keep ticks below nFrames * ticksPerFrame, or the assertion fails.
    const int32_t nFrame = ticks / ticksPerFrame;
    dassert(nFrame >= 0 && nFrame < nFrames);
    for (const TILE_FRAME& layer : frames[nFrame].layers)
        if (layer.id > 0) DrawLayer(&layer, shade, flags, scale);
}

// A version-2 file must hold whole frames within the edit buffer; the fault, or null.
static const char* CheckVersion2(const uint8_t* data, int32_t length) {
    if (length < int32_t(sizeof(ZFA_HEADER))) return "ZFA file corrupted";
    ZFA_HEADER header;
    memcpy(&header, data, sizeof header);
    if (header.nFrames < 0 || header.nFrames > kMaxFrames) return "ZFA frame count out of range";
    if (header.ticksPerFrame < 1 || header.ticksPerFrame > kMaxTicksPerFrame)
        return "ZFA ticks per frame out of range";
    // The count is already limited to 1024, so this size cannot overflow: 10 frames need 36 + 10 *
    // 204 = 2076 bytes.
    if (length < int32_t(sizeof(ZFA_HEADER) + sizeof(FRAME) * header.nFrames))
        return "ZFA file truncated";
    // Load copies the file's whole length into gZFA, so extra bytes after the frames are accepted
    // only while they fit there.
    if (length > int32_t(sizeof(ZFA))) return "ZFA file too large";
    return nullptr;
}

// Spans and frames of a version-1 file must lie within the file and frames 0..1023.
static const char* CheckVersion1(const uint8_t* data, int32_t length) {
    if (length < int32_t(sizeof(ZFA1_HEADER))) return "ZFA file corrupted";
    ZFA1_HEADER header;
    memcpy(&header, data, sizeof header);
    if (header.nSpans < 0 ||
        int64_t(header.nSpans) * int32_t(sizeof(TILE_SPAN)) > length - int32_t(sizeof header))
        return "ZFA file truncated";
    int32_t frames = header.length / kTicksV1;
    if (frames < 0 || frames > kMaxFrames) return "ZFA frame count out of range";
    for (int32_t i = 0; i < header.nSpans; i++) {
        TILE_SPAN span;
        memcpy(&span, data + sizeof header + i * sizeof span, sizeof span);
        if (span.kind != 0) continue;
        // The end frame is exclusive, so 1024 is still valid. A span with last <= first writes
        // nothing and its end is not limited, but its first frame must exist because
        // ConvertVersion1 looks for a free layer there.
        int32_t first = span.start / kTicksV1, last = span.end / kTicksV1;
        if (first < 0 || first >= kMaxFrames || (last > first && last > kMaxFrames))
            return "ZFA span out of range";
    }
    return nullptr;
}

// A failed load or save: fatal, or a message on the message line.
static void Report(ZFA_FAILURE failure, int32_t line, const char* text) {
    if (failure == ZF_FATAL) _ThrowError(THIS_FILE, line, text, ES_ERROR);
    scrSetMessage(text);
}

// The file gZFAName leads to: the name with the extension ".ZFA".
static void ZfaPath(char* path) {
    snprintf(path, kMaxPath, "%s", gZFAName);
    ChangeExtension(path, ".ZFA");
}

// Needs data that passed CheckVersion1 and a freshly reset gZFA, because a layer with id 0 counts
// as free. A span from tick 10 to 25 fills frames 2, 3 and 4 of one layer.
static void ConvertVersion1(const uint8_t* data) {
    ZFA1_HEADER header;
    memcpy(&header, data, sizeof header);
    gZFA->nFrames = header.length / kTicksV1;
    gZFA->ticksPerFrame = kTicksV1;
    gZFA->duration = header.length;
    gZFA->x = header.x;
    gZFA->y = header.y;

    for (int32_t i = 0; i < header.nSpans; i++) {
        TILE_SPAN span;
        memcpy(&span, data + sizeof header + i * sizeof span, sizeof span);
        if (span.kind != 0) continue;
        int32_t first = span.start / kTicksV1, last = span.end / kTicksV1;

        // The layer above the topmost one in use in the first frame.
        TILE_FRAME* layers = gZFA->frames[first].layers;
        // Searched from the top, so gaps below are not filled and the span lands above those
        // already in its first frame: with layers 0 and 2 in use it takes 3; with none in use the
        // search ends at -1 and it takes 0.
        int layer = kMaxLayers - 1;
        while (layer >= 0 && layers[layer].id == 0) layer--;
        if (layer == kMaxLayers - 1) {
            dprintf("Out of layers at time index %d\n", span.start);
            layer = 0;
        } else {
            layer++;
        }

        for (int32_t f = first; f < last; f++) {
            TILE_FRAME& t = gZFA->frames[f].layers[layer];
            t.id = span.tile;
            t.x = span.x;
            t.y = span.y;
            // This is 1.0 in 16.16: no zoom or angle is read from a span, so its tile keeps its
            // size and is not turned.
            t.zoom = 0x10000;
            t.flags = span.flags;
            t.shade = span.shade;
            t.palookup = span.palookup;
            t.angle = 0;
        }
    }
}

// What became of a load.
enum ZFA_LOAD { ZL_LOADED, ZL_NOT_OPENED, ZL_REFUSED };

static ZFA_LOAD Load(ZFA_FAILURE failure) {
    char path[kMaxPath];
    ZfaPath(path);
    int h = dosOpen(path, O_RDONLY | O_BINARY);
    if (h == -1) return ZL_NOT_OPENED;

    long length = dosFileLength(h);
    if (length < int32_t(sizeof kSignature) || length > INT32_MAX) {
        dosClose(h);
        Report(failure, __LINE__,
               length < 0                            ? "Error reading ZFA file"
               : length < int32_t(sizeof kSignature) ? "ZFA file corrupted"
                                                     : "ZFA file too large");
        return ZL_REFUSED;
    }
    uint8_t* data = static_cast<uint8_t*>(Resource::Alloc(int32_t(length)));
    if (!FileRead(h, data, int32_t(length))) {
        dosClose(h);
        Resource::Free(data);
        Report(failure, __LINE__, "Error reading ZFA file");
        return ZL_REFUSED;
    }
    dosClose(h);

    // The version word read as signed; only its high byte counts.
    int16_t version;
    memcpy(&version, data + 4, sizeof version);
    int major = version >> 8;
    const char* fault = memcmp(data, kSignature, sizeof kSignature) != 0 ? "ZFA file corrupted"
                        : major == 2 ? CheckVersion2(data, int32_t(length))
                        : major == 1 ? CheckVersion1(data, int32_t(length))
                                     : nullptr;
    if (fault) {
        Resource::Free(data);
        Report(failure, __LINE__, fault);
        return ZL_REFUSED;
    }

    // Clears the frames first, since a version-2 file holds only its own and those after them must
    // read as unused.
    gZFA->Reset();
    if (major == 2) memcpy(static_cast<void*>(gZFA), data, size_t(length));
    if (major == 1) ConvertVersion1(data);

    Resource::Free(data);
    isModified = 0;
    gUndo.Reset(*gZFA);
    return ZL_LOADED;
}

bool LoadZFA(ZFA_FAILURE failure) {
    return Load(failure) == ZL_LOADED;
}

bool EditorLoadZFA(bool tellNotFound) {
    const ZFA_LOAD result = Load(ZF_MESSAGE);
    if (result != ZL_NOT_OPENED) return result == ZL_LOADED;
    // Saved at once, since the calls below may change the errno that the failed open left.
    const int error = errno;
    char path[kMaxPath], text[2 * kMaxPath + 48];
    ZfaPath(path);
    if (error != ENOENT) {
        snprintf(text, sizeof text, "%s: %s", path, strerror(error));
        scrSetMessage(text);
        return false;
    }
    if (tellNotFound) {
        snprintf(text, sizeof text, "%s not found: the animation is now named %s", path, path);
        scrSetMessage(text);
    }
    return true;
}

// Reports the step of a save that failed; false.
static bool SaveFailed(ZFA_FAILURE failure, REPLACE_RESULT result) {
    const char* what = result == RR_WRITE    ? "Error writing ZFA file"
                       : result == RR_BACKUP ? "Error creating ZFA backup file"
                                             : "Error creating ZFA file";
    // The message line also tells why.
    char text[160];
    snprintf(text, sizeof text, "%s: %s", what, strerror(errno));
    Report(failure, __LINE__, failure == ZF_FATAL ? what : text);
    return false;
}

bool SaveZFA(ZFA_FAILURE failure) {
    char path[kMaxPath];
    ZfaPath(path);

    memcpy(gZFA->signature, kSignature, sizeof kSignature);
    gZFA->version = 0x0200;
    // Worked out afresh, because a version-1 length is kept as read and need not be a multiple of
    // 5: 123 ticks become 24 * 5 = 120.
    gZFA->duration = gZFA->nFrames * gZFA->ticksPerFrame;
    const int32_t size = int32_t(sizeof(ZFA_HEADER) + sizeof(FRAME) * gZFA->nFrames);
    REPLACE_RESULT result;
    if (!FileSaveReplacing(path, gZFA, size, ".BAK", &result)) return SaveFailed(failure, result);
    isModified = 0;
    scrSetMessage("ZFA saved.");
    return true;
}

bool CommitZFA(ZFA_FAILURE failure) {
    REPLACE_RESULT result;
    // SaveFailed runs only when the commit failed, and its false becomes the result.
    return FileBatchCommit(&result) || SaveFailed(failure, result);
}
