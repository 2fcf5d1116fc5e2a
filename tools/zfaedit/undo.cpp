/*
 * Keeps the undo history as a row of whole snapshots, where `current` is the index of the state
 * the edit buffer is in and `saved` that of the state on disk. Reset must come first, since Record
 * compares the buffer with states[current]. Record then either adds a state through Push or takes
 * the change into the current one. Undo and Redo copy a neighbouring state over the buffer, so a
 * change that has not been recorded by then is lost.
 */
#include "undo.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "toolkit/key.h"

// The 128 bytes allow for what a step costs beyond the animation itself.
static_assert(kUndoLimit / (sizeof(ZFA) + 128) > 256, "the history keeps 256 full steps");

UndoHistory gUndo;

// The header and every frame up to the empty one past the end: commands leave
// bytes there that a later append takes in.
static size_t UsedSize(const ZFA& z) {
    // With 3 frames, four are kept. The clamp keeps an nFrames out of range from stretching the
    // size beyond the frame table.
    return sizeof(ZFA_HEADER) + sizeof(FRAME) * size_t(std::clamp(z.nFrames, 0, kMaxFrames) + 1);
}

static std::vector<uint8_t> Snapshot(const ZFA& z) {
    const auto* p = reinterpret_cast<const uint8_t*>(&z);
    return std::vector<uint8_t>(p, p + UsedSize(z));
}

void UndoHistory::Reset(const ZFA& z) {
    states.clear();
    states.push_back({Snapshot(z), nullptr, {}, {}});
    current = 0;
    saved = 0;
    bytes = Cost(states.back());
}

void UndoHistory::Record(const ZFA& z, UNDO_STEP* step, UNDO_CURSOR now, const uint8_t* modified) {
    // The step is left as it is, so the name and cursor noted at the start of the drag are still
    // there at the release.
    if (step->held && *modified) return;  // a drag is one step, made at the release
    State& state = states[current];
    const size_t size = UsedSize(z);
    // The sizes are compared first, so memcmp never reads past the end of the snapshot.
    if (size != state.bytes.size() || memcmp(&z, state.bytes.data(), size) != 0) {
        if (step->name && *modified) {
            Push({Snapshot(z), step->name, step->where, now});
        } else {
            // The cost is taken off before the replacement and added after it, because the
            // snapshot may change its size. Undone steps stay available for Redo.
            bytes -= Cost(state);
            state.bytes = Snapshot(z);
            bytes += Cost(state);
        }
    }
    if (!*modified) saved = ptrdiff_t(current);
    if (!step->held) *step = {};
}

void UndoHistory::Push(State&& state) {
    // A new step replaces whatever was undone: with five states and current at 2, states 3 and 4
    // go. If one of them was the saved state, no state counts as saved any more.
    for (size_t i = current + 1; i < states.size(); i++) bytes -= Cost(states[i]);
    states.erase(states.begin() + ptrdiff_t(current) + 1, states.end());
    if (saved > ptrdiff_t(current)) saved = -1;
    bytes += Cost(state);
    states.push_back(std::move(state));
    current++;
    // The oldest steps go first; the current state always stays.
    while (bytes > limit && current > 0) {
        bytes -= Cost(states.front());
        states.pop_front();
        // Removing the front moves every index down by one. A saved state at 0 becomes -1, and -1
        // stays there.
        current--;
        saved = std::max<ptrdiff_t>(saved - 1, -1);
    }
}

const char* UndoHistory::Restore(ZFA& z, size_t to, uint8_t* modified) {
    const State& state = states[to];
    // Copies only the used part; bytes of the buffer beyond the snapshot keep what they held.
    memcpy(static_cast<void*>(&z), state.bytes.data(), state.bytes.size());
    current = to;
    *modified = ptrdiff_t(current) != saved;
    return state.name;
}

// A step's name and both cursors are stored with the state it led to, so Undo reads them from the
// state it leaves and Redo from the one it enters.
const char* UndoHistory::Undo(ZFA& z, UNDO_CURSOR* cursor, uint8_t* modified) {
    if (current == 0) return nullptr;
    *cursor = states[current].before;
    // Taken here because Restore returns the name of the earlier state, which belongs to the step
    // before this one.
    const char* name = states[current].name;
    Restore(z, current - 1, modified);
    return name;
}

const char* UndoHistory::Redo(ZFA& z, UNDO_CURSOR* cursor, uint8_t* modified) {
    if (current + 1 >= states.size()) return nullptr;
    *cursor = states[current + 1].after;
    return Restore(z, current + 1, modified);
}

const char* undoMoveName(bool originMode) {
    return originMode ? "move origin" : "move layer";
}

// A change made under a key that gives null here is not a step of its own: unless another command
// of the pass named one, Record takes it into the current state.
const char* undoStepName(uint8_t key, bool shift, bool ctrl, bool alt, bool originMode) {
    switch (key) {
        case kScanMinus:
        case kScanEquals:
        case kScanSpace:  // playback's - and =
        case kScanEnter:
            return "ticks per frame";
        case kScanPgUp:
        case kScanPgDn:
            if (!shift) return nullptr;
            return ctrl ? "exchange layers in every frame" : "exchange layers";
        case kScanF:
            return "trigger";
        case kScanIns:
            // Ctrl is tested before Alt, so with both held the command is named for every frame.
            return ctrl ? "insert layer in every frame" : alt ? "insert frame" : "copy layer";
        case kScanDel:
            return ctrl ? "delete layer in every frame" : alt ? "delete frame" : "delete layer";
        case kScanV:
            return "pick tile";
        case kScanD:
            return "duplicate frame";
        case kScanR:
            return "top-left placement";
        case kScanT:
            return "translucency";
        case kScanX:
            return "left-to-right mirror";
        case kScanY:
            return "top-to-bottom mirror";
        case kScanP:
            return "palookup";
        case kScanComma:
        case kScanPeriod:
            return "angle";
        case kScanPadSlash:
        case kScanPadStar:
            return "zoom";
        case kScanPadPlus:
        case kScanPadMinus:
        case kScanPad0:
            return "shade";
        case kScanUp:
        case kScanDown:
        case kScanLeft:
        case kScanRight:
            return undoMoveName(originMode);
        default:
            return nullptr;
    }
}
