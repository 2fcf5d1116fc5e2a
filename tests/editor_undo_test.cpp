// The editor's history, duplicate frame and layer pick, run as the program on
// scripted input: the saved files tell what the commands and their undo did.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editordata.h"
#include "testutil.h"

namespace {

const char kUndo[] = "tap LCtrl Z\n";
const char kRedo[] = "tap LCtrl LShift Z\n";
const char kSave[] = "tap F2\n";
const char kQuit[] = "tap Esc\n";

std::string Repeat(const std::string& line, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += line;
    return s;
}

class UndoTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WriteEditorData(dir.path(), MAKEGUI_PATH)); }

    RunResult Edit(const std::string& script, const std::string& name = "start") {
        WriteText(scripts / "input.txt", script);
        return RunProgram(ZFAEDIT_PATH, {name}, dir.path(),
                          {{"TORVE_DISPLAY", "null"}, {"TORVE_SCRIPT", scripts / "input.txt"}}, "",
                          120);
    }

    // START.ZFA: three frames with used layers in each, a trigger and a sound.
    Bytes WriteStart() {
        auto z = NewZfa();
        z->nFrames = 3;
        z->duration = 15;
        z->frames[0].layers[0] = Layer(1, 0, 0);
        z->frames[0].layers[1] = Layer(2, 5, -5);
        z->frames[0].triggerId = 4;
        z->frames[1].layers[0] = Layer(3, -4, 5);
        z->frames[1].soundId = 2;
        z->frames[1].volume = 80;
        z->frames[2].layers[1] = Layer(4, 6, 7);
        z->frames[2].layers[3] = Layer(5, 1, 2, 0x8000, kFlagFlipX);
        const Bytes b = ZfaBytes(*z);
        WriteBytes(dir / "START.ZFA", b);
        return b;
    }

    Bytes Start() const { return ReadBytes(dir / "START.ZFA"); }

    TempDir dir, scripts;
};

#define EXPECT_QUIT(r) EXPECT_EQ((r).status, 0) << (r).out << (r).err

// One kind of step: the keys that make it.
struct StepCase {
    const char* name;
    const char* keys;
};
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class EveryStep : public UndoTest, public testing::WithParamInterface<StepCase> {};

TEST_P(EveryStep, IsUndoneExactlyAndRedone) {
    const std::string keys = GetParam().keys;
    const Bytes start = WriteStart();
    EXPECT_QUIT(Edit(keys + kSave + kQuit));
    const Bytes changed = Start();
    ASSERT_NE(changed, start) << "the keys change the animation";

    // Undone, the animation is the loaded one again: Esc quits without asking,
    // and a save writes the same bytes.
    WriteBytes(dir / "START.ZFA", start);
    EXPECT_QUIT(Edit(keys + kUndo + kQuit));
    EXPECT_EQ(Start(), start);
    EXPECT_QUIT(Edit(keys + kUndo + kSave + kQuit));
    EXPECT_EQ(Start(), start);

    // Redone, it is the changed one.
    EXPECT_QUIT(Edit(keys + kUndo + kRedo + kSave + kQuit));
    EXPECT_EQ(Start(), changed);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EveryStep,
    testing::Values(
        StepCase{"TopLeft", "tap R\n"}, StepCase{"Translucency", "tap T\n"},
        StepCase{"MirrorX", "tap X\n"}, StepCase{"MirrorY", "tap Y\n"},
        StepCase{"Palookup", "tap P\n"},
        StepCase{"PalookupDialog", "tap LAlt P\ntap Backspace\ntype 9\ntap Enter\n"},
        StepCase{"Angle", "tap ,\n"}, StepCase{"Zoom", "tap Pad/\n"},
        StepCase{"Shade", "tap Pad+\n"}, StepCase{"ShadeReset", "tap PgUp\ntap LCtrl Pad-\n"},
        StepCase{"TriggerDialog", "tap F\ntap Backspace\ntype 7\ntap Enter\n"},
        StepCase{"TriggerAtTheSlot", "tap End\ntap F\ntype 7\ntap Enter\n"},
        StepCase{"TicksPerFrame", "tap =\n"}, StepCase{"TicksPerFrameDown", "tap -\n"},
        StepCase{"TicksPerFrameInPlayback", "tap Enter\ntap =\ntap Esc\n"},
        StepCase{"ExchangeLayers", "tap LShift PgUp\n"},
        StepCase{"ExchangeLayersInEveryFrame", "tap LCtrl LShift PgUp\n"},
        StepCase{"InsertLayerInEveryFrame", "tap LCtrl Ins\n"},
        StepCase{"DeleteLayerInEveryFrame", "tap LCtrl Del\n"},
        StepCase{"InsertFrame", "tap 2\ntap LAlt Ins\n"},
        StepCase{"DeleteFrame", "tap 2\ntap LAlt Del\n"}, StepCase{"DeleteLayer", "tap Del\n"},
        StepCase{"CopyLayer", "tap 2\ntap PgUp\ntap Ins\n"},
        StepCase{"CopyLayerAtTheSlot", "tap End\ntap PgUp\ntap PgUp\ntap PgUp\ntap Ins\n"},
        StepCase{"PickTile", "tap V\ntap Right\ntap Enter\n"},
        StepCase{"PickTileAtTheSlot", "tap End\ntap V\ntap Right\ntap Enter\n"},
        StepCase{"MoveLayer", "tap Left\n"},
        StepCase{"MoveOrigin", "press O\ntap Right\nrelease O\n"},
        StepCase{"MoveOriginWithCtrl",
                 "press O\npress LCtrl\ntap Down\nrelease LCtrl\nrelease O\n"},
        StepCase{"DragLayer",
                 "button left down\nmouse 6 4\nmouse 6 4\nmouse -2 9\nbutton left up\n"},
        StepCase{"DragOrigin",
                 "press O\nbutton left down\nmouse 20 0\nmouse 20 20\n"
                 "button left up\nrelease O\n"},
        StepCase{"DuplicateFrame", "tap D\n"}, StepCase{"DuplicateAtTheSlot", "tap End\ntap D\n"}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST_F(UndoTest, StepsAreUndoneAndRedoneInOrder) {
    WriteStart();
    // R, X, Y; two undone leave R; one redone gives R and X.
    EXPECT_QUIT(Edit(std::string("tap R\ntap X\ntap Y\n") + kUndo + kUndo + kRedo + kSave + kQuit));
    auto z = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->frames[0].layers[0].flags, kFlagTopLeft | kFlagFlipX);
}

TEST_F(UndoTest, ANewChangeDropsTheRedoSteps) {
    WriteStart();
    EXPECT_QUIT(Edit(std::string("tap R\n") + kUndo + "tap X\n" + kRedo + kRedo + kSave + kQuit));
    auto z = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->frames[0].layers[0].flags, kFlagFlipX);
}

TEST_F(UndoTest, UndoPutsTheCursorWhereTheStepWasMade) {
    WriteStart();
    // The layer of frame 2 mirrored, the cursor taken to frame 0: after the
    // undo R works on layer 1 of frame 2 again.
    EXPECT_QUIT(Edit(std::string("tap 2\ntap 2\ntap PgUp\ntap X\ntap Home\ntap PgDn\n") + kUndo +
                     "tap R\n" + kSave + kQuit));
    auto z = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->frames[2].layers[1].flags, kFlagTopLeft);
    EXPECT_EQ(z->frames[0].layers[0].flags, 0);
}

TEST_F(UndoTest, RedoPutsTheCursorWhereTheStepLeftIt) {
    WriteStart();
    // D moves to the copy at frame 1; redone, R works on the copy.
    EXPECT_QUIT(Edit(std::string("tap D\n") + kUndo + kRedo + "tap R\n" + kSave + kQuit));
    auto z = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(z);
    ASSERT_EQ(z->nFrames, 4);
    EXPECT_EQ(z->frames[1].layers[0].flags, kFlagTopLeft);
    EXPECT_EQ(z->frames[0].layers[0].flags, 0);
}

TEST_F(UndoTest, ADragIsOneStep) {
    const Bytes start = WriteStart();
    // The motion comes over several passes; one undo takes all of it back.
    EXPECT_QUIT(
        Edit("button left down\nmouse 6 4\nwait 2\nmouse 6 4\nwait 2\nmouse 8 0\n"
             "button left up\n" +
             std::string(kUndo) + kSave + kQuit));
    EXPECT_EQ(Start(), start);
}

// The modified mark after the history moved: Esc asks "Save Changes?" only when
// the animation is not the saved one. The answer Yes then Enter saves it.
struct MarkCase {
    const char* name;
    const char* keys;
    int32_t ticksPerFrame;  // in the file after the keys, Esc, Yes and Enter
};
void PrintTo(const MarkCase& c, std::ostream* os) {
    *os << c.name;
}

class ModifiedMark : public UndoTest, public testing::WithParamInterface<MarkCase> {};

TEST_P(ModifiedMark, FollowsTheSavedState) {
    WriteStart();
    EXPECT_QUIT(Edit(std::string(GetParam().keys) + kQuit + "tap y\ntap Enter\n"));
    auto z = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->ticksPerFrame, GetParam().ticksPerFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ModifiedMark,
    testing::Values(
        // Back to the loaded state: no question, the file stays.
        MarkCase{"UndoneToTheLoaded", "tap =\ntap =\ntap LCtrl Z\ntap LCtrl Z\n", 5},
        // Away from it by a redo: asked, saved.
        MarkCase{"RedoneAwayFromTheLoaded", "tap =\ntap LCtrl Z\ntap LCtrl LShift Z\n", 6},
        // Back to the state saved by F2, not the loaded one.
        MarkCase{"UndoneToTheSaved", "tap =\ntap F2\ntap =\ntap LCtrl Z\n", 6},
        MarkCase{"UndoneBeyondTheSaved", "tap =\ntap F2\ntap LCtrl Z\n", 5},
        // Saving does not clear the history.
        MarkCase{"UndonePastASave", "tap =\ntap =\ntap F2\ntap LCtrl Z\ntap LCtrl Z\n", 5}),
    [](const testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

TEST_F(UndoTest, ALayerKeptOnTheScreenIsNoStep) {
    auto z0 = NewZfa();
    z0->nFrames = 2;
    z0->frames[1].layers[0] = Layer(1, 400, 0);
    WriteBytes(dir / "CLIP.ZFA", ZfaBytes(*z0));
    // On frame 1 the layer is brought back to the screen, the animation already
    // modified; that is not a step: three undos take back R and =, and no more.
    EXPECT_QUIT(
        Edit(std::string("tap =\ntap 2\ntap R\n") + kUndo + kUndo + kUndo + kSave + kQuit, "clip"));
    auto z = ReadZfa(dir / "CLIP.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->ticksPerFrame, 5);
    EXPECT_EQ(z->frames[1].layers[0].x, 8 - 160 + 319);  // tile 1's hot spot is (8, 8)
    EXPECT_EQ(z->frames[1].layers[0].flags, 0);
}

TEST_F(UndoTest, LoadingClearsTheHistory) {
    WriteStart();
    // After F3 there is nothing to undo: the animation saved is the one loaded.
    auto other = NewZfa();
    other->ticksPerFrame = 9;
    WriteBytes(dir / "OTHER.ZFA", ZfaBytes(*other));
    EXPECT_QUIT(Edit(std::string("tap =\ntap F2\ntap F3\n") + Repeat("tap Backspace\n", 8) +
                     "type other\ntap Enter\n" + kUndo + kUndo + kSave + kQuit));
    EXPECT_EQ(ReadBytes(dir / "OTHER.ZFA"), ZfaBytes(*other));
    EXPECT_EQ(ReadZfa(dir / "START.ZFA")->ticksPerFrame, 6);
}

TEST_F(UndoTest, TheHistoryKeepsAtLeast256StepsAndDropsTheOldest) {
    // A full animation, the largest snapshot: more steps than the memory bound keeps.
    auto z0 = NewZfa();
    z0->nFrames = kMaxFrames;
    for (int f = 0; f < kMaxFrames; f++) z0->frames[f].layers[0] = Layer(1, f % 7, 0);
    WriteBytes(dir / "FULL.ZFA", ZfaBytes(*z0));
    const int steps = 400;
    EXPECT_QUIT(Edit(Repeat("tap =\n", steps) + Repeat(kUndo, steps) + kSave + kQuit, "full"));
    auto z = ReadZfa(dir / "FULL.ZFA");
    ASSERT_TRUE(z);
    const int32_t kept = 5 + steps - z->ticksPerFrame;
    EXPECT_GE(kept, 256);
    EXPECT_LT(kept, steps) << "the oldest steps are dropped";
}

TEST_F(UndoTest, DuplicateCopiesTheFrameAfterIt) {
    const Bytes start = WriteStart();
    auto before = ReadZfa(dir / "START.ZFA");
    // At frame 1, then at the slot past the end; R works on the copy each time.
    EXPECT_QUIT(Edit("tap 2\ntap D\ntap R\ntap End\ntap D\ntap X\n" + std::string(kSave) + kQuit));
    auto z = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(z);
    ASSERT_EQ(z->nFrames, 5);
    FRAME copy = before->frames[1];
    copy.layers[0].flags = kFlagTopLeft;
    EXPECT_EQ(memcmp(&z->frames[1], &before->frames[1], sizeof(FRAME)), 0);
    EXPECT_EQ(memcmp(&z->frames[2], &copy, sizeof(FRAME)), 0);
    EXPECT_EQ(memcmp(&z->frames[3], &before->frames[2], sizeof(FRAME)), 0);
    FRAME last = before->frames[2];
    last.layers[0].flags = kFlagFlipX;  // layer 0 is not in use there: X does nothing
    last.layers[0] = before->frames[2].layers[0];
    EXPECT_EQ(memcmp(&z->frames[4], &last, sizeof(FRAME)), 0);
    EXPECT_EQ(z->frames[4].soundId, before->frames[2].soundId);
    EXPECT_EQ(memcmp(&z->frames[0], &before->frames[0], sizeof(FRAME)), 0);
}

TEST_F(UndoTest, DuplicateWithoutFramesOrInAFullAnimationDoesNothing) {
    auto empty = NewZfa();
    WriteBytes(dir / "EMPTY.ZFA", ZfaBytes(*empty));
    EXPECT_QUIT(Edit(std::string("tap D\n") + kQuit, "empty"));  // nothing to ask
    EXPECT_EQ(ReadBytes(dir / "EMPTY.ZFA"), ZfaBytes(*empty));

    auto full = NewZfa();
    full->nFrames = kMaxFrames;
    for (int f = 0; f < kMaxFrames; f++) full->frames[f].layers[0] = Layer(1, 0, f % 9);
    WriteBytes(dir / "FULL.ZFA", ZfaBytes(*full));
    EXPECT_QUIT(Edit(std::string("tap D\ntap End\ntap D\n") + kQuit, "full"));
    EXPECT_EQ(ReadBytes(dir / "FULL.ZFA"), ZfaBytes(*full));
}

// A right click at the origin, where the pointer starts, then R on the current layer.
struct PickCase {
    const char* name;
    std::vector<std::pair<int, TILE_FRAME>> layers;
    int picked;  // the layer R toggles, -1 for none
};
void PrintTo(const PickCase& c, std::ostream* os) {
    *os << c.name;
}

class RightClick : public UndoTest, public testing::WithParamInterface<PickCase> {};

TEST_P(RightClick, PicksTheTopmostLayerUnderThePointer) {
    const PickCase& c = GetParam();
    auto z0 = NewZfa();
    z0->nFrames = 1;
    for (const auto& [layer, t] : c.layers) z0->frames[0].layers[layer] = t;
    WriteBytes(dir / "PICK.ZFA", ZfaBytes(*z0));
    EXPECT_QUIT(Edit(std::string("click right\nwait 1\ntap R\n") + kSave + kQuit, "pick"));
    auto z = ReadZfa(dir / "PICK.ZFA");
    ASSERT_TRUE(z);
    for (int l = 0; l < kMaxLayers; l++) {
        const int32_t toggled = z->frames[0].layers[l].flags ^ z0->frames[0].layers[l].flags;
        EXPECT_EQ(toggled, l == c.picked ? kFlagTopLeft : 0) << "layer " << l;
    }
}

// Tile 1 is 16 x 16, tile 3 32 x 8; the pointer is at the origin, 2 screen pixels a unit.
INSTANTIATE_TEST_SUITE_P(
    Layers, RightClick,
    testing::Values(
        PickCase{"TopmostOfTwoOverlapping", {{0, Layer(1, 0, 0)}, {2, Layer(3, 0, 0)}}, 2},
        PickCase{"TheOneUnderThePointer", {{0, Layer(1, 0, 0)}, {2, Layer(3, 0, 20)}}, 0},
        PickCase{"NoneUnderThePointer", {{1, Layer(1, 40, 0)}}, -1},
        PickCase{"EdgeOfTheBox", {{0, Layer(1, 2, 0)}, {3, Layer(3, 16, 0)}}, 3},
        PickCase{"JustOutsideTheBox", {{0, Layer(1, 2, 0)}, {3, Layer(3, 17, 0)}}, 0},
        PickCase{
            "TopLeftPlaced", {{0, Layer(1, 0, 0)}, {5, Layer(1, 1, 1, 0x10000, kFlagTopLeft)}}, 0},
        PickCase{"TopLeftPlacedOverThePointer",
                 {{0, Layer(1, 0, 0)}, {5, Layer(1, -3, -3, 0x10000, kFlagTopLeft)}},
                 5},
        PickCase{"ZoomedDown", {{0, Layer(1, 0, 0)}, {4, Layer(1, 3, 0, 0x4000)}}, 0},
        PickCase{"ZoomedUp", {{0, Layer(1, 0, 0)}, {4, Layer(1, 20, 0, 0x40000)}}, 4},
        // Tile 2 (8 x 24, hot spot (7, 10)) at x 6: its box spans units 159..167 around
        // the origin at 160; the box is that of the unmirrored tile, as highlighted.
        PickCase{"MirroredByItsBox",
                 {{0, Layer(1, 0, 0)}, {6, Layer(2, 6, 0, 0x10000, kFlagFlipX | kFlagFlipY)}},
                 6},
        PickCase{"MirroredBesideThePointer",
                 {{0, Layer(1, 0, 0)}, {6, Layer(2, 8, 0, 0x10000, kFlagFlipX)}},
                 0}),
    [](const testing::TestParamInfo<PickCase>& info) { return std::string(info.param.name); });

}  // namespace
