// ZFA animations: the edit buffer's layout is the file's layout.
#pragma once
#include <algorithm>
#include <climits>
#include <cstdint>

inline constexpr int32_t kMaxFrames = 1024;
inline constexpr int32_t kMaxLayers = 8;
inline constexpr int32_t kMaxTicksPerFrame = 32767;

// Positions and zooms come from files with any 32-bit value: sums of them are
// taken in 64 bits and brought back to the nearer 32-bit limit.
inline int32_t Clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Layer flags the editor sets; bits 0-7 go to the sprite drawer.
enum : int32_t {
    kFlagTranslucent = 0x01,
    kFlagFlipY = 0x04,
    kFlagTopLeft = 0x10,
    kFlagTranslucent2 = 0x20,
    kFlagFlipX = 0x100,
};

#pragma pack(push, 1)
struct TILE_FRAME {
    int32_t id;
    int32_t x;
    int32_t y;
    int32_t zoom;
    int32_t flags;
    int8_t shade;
    uint8_t palookup;
    int16_t angle;
};
static_assert(sizeof(TILE_FRAME) == 24);

struct FRAME {
    int32_t triggerId;
    int32_t soundId;
    uint8_t priority;
    uint8_t volume;
    uint8_t reserved[2];
    TILE_FRAME layers[kMaxLayers];
};
static_assert(sizeof(FRAME) == 204);

struct ZFA_HEADER {
    char signature[4];
    uint16_t version;
    uint8_t reserved1[2];
    int32_t nFrames;
    int32_t ticksPerFrame;
    int32_t duration;
    int32_t x;
    int32_t y;
    uint8_t reserved2[8];
};
static_assert(sizeof(ZFA_HEADER) == 36);

// Room for kMaxFrames and the cursor frame one past the end.
struct ZFA : ZFA_HEADER {
    FRAME frames[kMaxFrames + 1];

    void Reset();
    // Draws the frame showing `ticks` after the start: every used layer through
    // the engine, `shade` added to each layer's and `flags` combined with its own,
    // magnified `scale` times about the origin.
    void Draw(int32_t ticks, int32_t shade, int32_t flags, int32_t scale = 1);
    // One used layer as Draw draws each.
    void DrawLayer(const TILE_FRAME* layer, int32_t shade, int32_t flags, int32_t scale) const;
};
static_assert(sizeof(ZFA) == 209136);

// Version-1 files: a 28-byte header and spans of one tile over time.
struct ZFA1_HEADER {
    char signature[4];
    uint16_t version;
    uint8_t unused1[2];
    int32_t nSpans;
    int32_t length;
    uint8_t unused2[4];
    int32_t x;
    int32_t y;
};
static_assert(sizeof(ZFA1_HEADER) == 28);

struct TILE_SPAN {
    int32_t start;
    int32_t end;
    int32_t kind;
    int32_t tile;
    int32_t flags;
    int32_t x;
    int32_t y;
    uint8_t unused1[4];
    int8_t shade;
    uint8_t unused2[3];
    uint8_t palookup;
    uint8_t unused3[3];
};
static_assert(sizeof(TILE_SPAN) == 40);
#pragma pack(pop)

// A box on the screen, its edges included.
struct SCREEN_BOX {
    int64_t left, top, right, bottom;
    bool Contains(int64_t px, int64_t py) const {
        return px >= left && px <= right && py >= top && py <= bottom;
    }
};

// The editor's animation with its overlays and editing operations; the drawing
// methods are in view.cpp, the moves in editloop.cpp.
struct EditZFA : ZFA {
    // The cross at the origin, in screen pixels (twice the animation's).
    void DrawOrigin(int32_t color);
    // The box one pixel outside a used layer's unrotated tile.
    void HighlightFrame(const TILE_FRAME* layer);
    // That box in screen pixels, the view magnified `scale` times about the origin.
    SCREEN_BOX LayerBox(const TILE_FRAME* layer, int32_t scale) const;
    // Moves a layer so that its unscaled tile keeps a column and a row on the 320 x 200 screen.
    void ClipTileFrame(TILE_FRAME* layer);
    // Moves the origin within 0..319, 0..199: with `ctrl` (a Ctrl key held) the
    // tiles stay where they are on the screen, without it they move along.
    void SetOrigin(int32_t x, int32_t y, bool ctrl);
};

// How LoadZFA and SaveZFA report a failure: through _ThrowError, which ends the
// program (batch conversion), or on the message line, leaving the animation as
// it was (the interactive editor).
enum ZFA_FAILURE { ZF_FATAL, ZF_MESSAGE };

// False when the file cannot be opened (nothing changes and nothing is
// reported) and, with ZF_MESSAGE, when it is not a valid animation.
bool LoadZFA(ZFA_FAILURE failure = ZF_FATAL);
// The editor's load of gZFAName. True when the animation now goes by that
// name: it was loaded, or no such file exists and the animation stays as it
// was (the message line says so with `tellNotFound`). False for a file that
// is damaged or cannot be read: nothing changes, the message line says why,
// and the caller keeps the name it had, so that no save can replace the file.
bool EditorLoadZFA(bool tellNotFound);
// Through a temporary file, keeping the old file as NAME.BAK; false on failure
// (with ZF_MESSAGE), isModified then stays set.
bool SaveZFA(ZFA_FAILURE failure = ZF_FATAL);
// Puts the saves of a batch conversion in place (FileBatchCommit); a failure
// is reported as SaveZFA reports it.
bool CommitZFA(ZFA_FAILURE failure = ZF_FATAL);
