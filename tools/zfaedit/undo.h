// The editor's history: snapshots of the used part of the edit buffer, one per
// modifying command or mouse drag, bounded by memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "zfa.h"

// Room for at least 256 steps of a full animation.
inline constexpr size_t kUndoLimit = size_t(64) << 20;

struct UNDO_CURSOR {
    int32_t frame = 0;
    int32_t layer = 0;
};

// The step a pass of the command loop may make: the first command's name and
// the cursor where it was given; while the left button is held a drag goes on.
struct UNDO_STEP {
    const char* name = nullptr;
    UNDO_CURSOR where;
    bool held = false;

    void Note(const char* step, UNDO_CURSOR at) {
        if (name || !step) return;
        name = step;
        where = at;
    }
};

class UndoHistory {
public:
    explicit UndoHistory(size_t bound = kUndoLimit) : limit(bound) {}

    // Starts over from the animation as it is, as saved.
    void Reset(const ZFA& z);
    // Between passes, once a drag is over: what changed since the current state
    // becomes a step when it was named and `*modified` is set; other changes (a layer kept on the
    // screen, the duration, a save's header) join the current state. A state
    // that is not modified is the saved one.
    void Record(const ZFA& z, UNDO_STEP* step, UNDO_CURSOR now, const uint8_t* modified);
    // Back to the state before the last step: its name, or null when there is
    // none. The cursor goes where the step was made; `*modified` tells whether
    // the state differs from the saved one.
    const char* Undo(ZFA& z, UNDO_CURSOR* cursor, uint8_t* modified);
    // The next undone step again; the cursor goes where it left it.
    const char* Redo(ZFA& z, UNDO_CURSOR* cursor, uint8_t* modified);

    size_t UndoSteps() const { return current; }
    size_t RedoSteps() const { return states.size() - 1 - current; }

private:
    struct State {
        std::vector<uint8_t> bytes;  // the header and frames 0..nFrames
        const char* name;            // of the step that led here
        UNDO_CURSOR before, after;
    };
    static size_t Cost(const State& s) { return sizeof(State) + s.bytes.size(); }
    void Push(State&& state);
    const char* Restore(ZFA& z, size_t to, uint8_t* modified);

    std::deque<State> states;
    size_t current = 0;
    ptrdiff_t saved = 0;  // -1 once the saved state is gone
    size_t bytes = 0;
    size_t limit;
};

extern UndoHistory gUndo;

// The name of the step a command key makes, or null for a key that changes nothing.
const char* undoStepName(uint8_t key, bool shift, bool ctrl, bool alt, bool originMode);
// The name of a move by the arrows or the mouse.
const char* undoMoveName(bool originMode);
