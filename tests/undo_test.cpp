// The editor's history on its own: steps, the saved state, the memory bound.
#include "undo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "toolkit/key.h"

namespace {

// Drives an undo history by hand, without the editor's command loop. The fixture owns one
// animation of two frames at 5 ticks each, a modified mark and a cursor, and Pass plays one round
// of the loop on them: note a step, change the ticks per frame, set the mark, record. The tests
// call Reset before anything else, as it gives the history the state that later steps are measured
// against. Undo and Redo then write into the animation, the cursor and the mark, which are
// compared with what the passes had set. The last test needs no history and checks the step names
// by key.
class History : public testing::Test {
protected:
    void SetUp() override {
        memset(static_cast<void*>(z.get()), 0, sizeof(ZFA));
        z->nFrames = 2;
        z->ticksPerFrame = 5;
    }

    // One pass of the command loop: a command `name` sets the ticks per frame.
    void Pass(UndoHistory& h, const char* name, int32_t tpf, UNDO_CURSOR at = {}) {
        UNDO_STEP step;
        step.Note(name, at);
        z->ticksPerFrame = tpf;
        // A null name stands for a pass without a command, so the mark keeps the value it had.
        if (name) modified = 1;
        h.Record(*z, &step, at, &modified);
    }

    std::unique_ptr<ZFA> z = std::make_unique<ZFA>();
    uint8_t modified = 0;
    UNDO_CURSOR cursor;
};

TEST_F(History, UndoAndRedoWalkTheSteps) {
    UndoHistory h;
    h.Reset(*z);
    Pass(h, "one", 6, {1, 2});
    Pass(h, "two", 7, {0, 3});
    EXPECT_EQ(h.UndoSteps(), 2u);
    // Undo returns the name of the step it takes back and puts the cursor where that step was
    // noted: "two" gives layer 3 and the 6 ticks before it, "one" gives frame 1 and the 5 ticks of
    // Reset.
    EXPECT_STREQ(h.Undo(*z, &cursor, &modified), "two");
    EXPECT_EQ(z->ticksPerFrame, 6);
    EXPECT_EQ(cursor.layer, 3);
    EXPECT_STREQ(h.Undo(*z, &cursor, &modified), "one");
    EXPECT_EQ(z->ticksPerFrame, 5);
    EXPECT_EQ(cursor.frame, 1);
    EXPECT_EQ(modified, 0) << "back at the saved state";
    EXPECT_EQ(h.Undo(*z, &cursor, &modified), nullptr);
    EXPECT_STREQ(h.Redo(*z, &cursor, &modified), "one");
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(h.RedoSteps(), 1u);
    Pass(h, "three", 9);
    EXPECT_EQ(h.RedoSteps(), 0u) << "a new step drops the undone ones";
    EXPECT_EQ(h.Redo(*z, &cursor, &modified), nullptr);
}

TEST_F(History, AChangeWithoutACommandOrAMarkIsNoStep) {
    UndoHistory h;
    h.Reset(*z);
    Pass(h, nullptr, 8);  // a layer kept on the screen: not a step
    EXPECT_EQ(h.UndoSteps(), 0u);
    UNDO_STEP step;
    step.Note("pick tile", {});
    z->frames[2].layers[0].x = 4;  // the slot, without the modified mark
    h.Record(*z, &step, {}, &modified);
    EXPECT_EQ(h.UndoSteps(), 0u);
    Pass(h, "one", 9);
    ASSERT_STREQ(h.Undo(*z, &cursor, &modified), "one");
    EXPECT_EQ(z->ticksPerFrame, 8) << "the change joined the state before";
    EXPECT_EQ(z->frames[2].layers[0].x, 4);
}

TEST_F(History, AHeldButtonMakesOneStepAtTheRelease) {
    UndoHistory h;
    h.Reset(*z);
    UNDO_STEP step;
    // The step is noted anew in each pass but stays open while `held` is set, so x going 0, 1, 2,
    // 3 makes a single step and one undo leads back to 0.
    for (int i = 1; i <= 3; i++) {
        step.held = true;
        step.Note("move layer", {0, 1});
        z->frames[0].layers[1].x = i;
        modified = 1;
        h.Record(*z, &step, {}, &modified);
        EXPECT_EQ(h.UndoSteps(), 0u);
    }
    step.held = false;
    h.Record(*z, &step, {}, &modified);
    EXPECT_EQ(h.UndoSteps(), 1u);
    EXPECT_STREQ(h.Undo(*z, &cursor, &modified), "move layer");
    EXPECT_EQ(z->frames[0].layers[1].x, 0);
}

TEST_F(History, TheSavedStateMovesWithASave) {
    UndoHistory h;
    h.Reset(*z);
    Pass(h, "one", 6);
    Pass(h, "two", 7);
    modified = 0;  // saved
    // This pass changes nothing; it lets Record see the cleared mark, which makes 7 ticks the
    // saved state.
    Pass(h, nullptr, 7);
    h.Undo(*z, &cursor, &modified);
    EXPECT_EQ(modified, 1);
    h.Redo(*z, &cursor, &modified);
    EXPECT_EQ(modified, 0);
    h.Undo(*z, &cursor, &modified);
    Pass(h, "three", 8);  // the saved state was undone, and is gone now
    while (h.Undo(*z, &cursor, &modified)) EXPECT_EQ(modified, 1) << z->ticksPerFrame;
}

TEST_F(History, TheOldestStepsGoWhenTheBoundIsReached) {
    // Room for four states of this animation (the header and three frames),
    // with up to 64 bytes of book-keeping each, and not for five.
    const size_t state = sizeof(ZFA_HEADER) + sizeof(FRAME) * 3;
    UndoHistory h(4 * (state + 64));
    h.Reset(*z);
    for (int32_t tpf = 6; tpf < 16; tpf++) Pass(h, "step", tpf);
    // Eleven states were recorded, 5 ticks and then 6 to 15. The four that fit are 12 to 15, which
    // leaves three steps and ends the undoing at 12.
    EXPECT_EQ(h.UndoSteps(), 3u);
    while (h.Undo(*z, &cursor, &modified)) {
    }
    EXPECT_EQ(z->ticksPerFrame, 12);
    EXPECT_EQ(modified, 1) << "the saved state is gone";
}

TEST_F(History, SnapshotsHoldTheFramesUpToTheSlot) {
    UndoHistory h;
    h.Reset(*z);
    z->frames[1].layers[3].id = 2;
    z->frames[2].layers[0].shade = 3;  // the slot
    // The ticks stay at 5, so the two steps differ in the frames alone.
    Pass(h, "one", 5);
    z->frames[1].layers[3].id = 0;
    z->frames[2].layers[0].shade = 0;
    z->frames[3].triggerId = 9;  // beyond the slot: not the history's
    Pass(h, "two", 5);
    h.Undo(*z, &cursor, &modified);
    EXPECT_EQ(z->frames[1].layers[3].id, 2);
    EXPECT_EQ(z->frames[2].layers[0].shade, 3);
    EXPECT_EQ(z->frames[3].triggerId, 9);
}

TEST(UndoNames, NameTheCommandsThatChangeTheAnimation) {
    struct Case {
        uint8_t key;
        bool shift, ctrl, alt, origin;
        const char* name;
    };
    const Case cases[] = {
        {kScanDel, false, false, false, false, "delete layer"},
        {kScanDel, false, true, false, false, "delete layer in every frame"},
        {kScanDel, false, false, true, false, "delete frame"},
        {kScanIns, false, false, true, false, "insert frame"},
        {kScanPgUp, false, false, false, false, nullptr},
        {kScanPgUp, true, false, false, false, "exchange layers"},
        {kScanLeft, false, false, false, true, "move origin"},
        {kScanLeft, false, false, false, false, "move layer"},
        {kScanSpace, false, false, false, false, "ticks per frame"},
        {kScanF2, false, false, false, false, nullptr},
        {kScan2, false, false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = undoStepName(c.key, c.shift, c.ctrl, c.alt, c.origin);
        // EXPECT_STREQ takes two null pointers as equal, so a key that makes no step is checked
        // here as well.
        EXPECT_STREQ(name, c.name) << int(c.key);
    }
}

}  // namespace
