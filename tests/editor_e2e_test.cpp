// The interactive editor run as a program on scripted input: every run ends
// with the user quitting, and the saved file tells what the commands did.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>

#include "editordata.h"
#include "testutil.h"

namespace {

// Each test works in two fresh temporary folders: `dir` holds the game data, the animations and
// whatever the editor saves, and is its working folder; `scripts` holds the input script. Keeping
// the script apart means a listing of `dir` shows just data files and saves.
class EditorTest : public testing::Test {
protected:
    // A fatal assertion in SetUp makes googletest skip the test body, so no test runs the editor
    // without its data files.
    void SetUp() override { ASSERT_TRUE(WriteEditorData(dir.path(), MAKEGUI_PATH)); }

    // Runs the editor on `script` (lines of the script back-end) with `args`.
    RunResult Edit(const std::string& script, const std::vector<std::string>& args = {},
                   std::map<std::string, std::string> env = {}) {
        // The same file is rewritten on each call, so a test may run the editor several times in a
        // row against one `dir`; what an earlier run saved is what the next one loads.
        WriteText(scripts / "input.txt", script);
        // These two settings replace whatever the caller passed under the same names; other
        // variables, such as DEBUG or TORVE_MOUSE, go through as given.
        env["TORVE_DISPLAY"] = "null";
        env["TORVE_SCRIPT"] = scripts / "input.txt";
        // The 60 is the time limit in seconds. It is a last resort: a script that runs out without
        // quitting is ended earlier by the editor itself, with status 124.
        return RunProgram(ZFAEDIT_PATH, args, dir.path(), env, "", 60);
    }

    // A start file START.ZFA: three frames, layer 0 of frame 0 is `layer`.
    std::unique_ptr<ZFA> WriteStart(const TILE_FRAME& layer,
                                    const std::string& name = "START.ZFA") {
        // The animation is returned as well as written, so that tests can compare a later file or
        // backup with `ZfaBytes` of the start. Callers may also change it and write it again.
        auto z = NewZfa();
        z->nFrames = 3;
        // Three frames of 5 ticks each.
        z->duration = 15;
        z->frames[0].layers[0] = layer;
        // Frames 1 and 2 use other tiles, and frame 2 another layer, so a test can tell which
        // frame was copied, moved or removed.
        z->frames[1].layers[0] = Layer(3, -4, 5);
        z->frames[2].layers[1] = Layer(4, 6, 7);
        WriteBytes(dir / name, ZfaBytes(*z));
        return z;
    }

    TempDir dir, scripts;
};

// Status 0 says the script led the editor to a normal quit. Start-up failures and refused captures
// end with 1, a script that ends while the editor still runs with 124. Many tests rely on this: an
// unexpected "Save Changes?" dialog would swallow the last Esc and show up here.
#define EXPECT_QUIT(r) EXPECT_EQ((r).status, 0) << (r).out << (r).err

TEST_F(EditorTest, BuildsAnAnimationFromNothing) {
    // V at frame 0 with no frames: tile 1 with zoom 1.0 and one frame; at the
    // empty slot V starts from a copy of the layer before.
    RunResult r = Edit(
        "tap V\ntap Right\ntap Enter\n"
        "tap Right\ntap 2\ntap V\ntap Right\ntap Enter\n"
        "tap Down\ntap Down\n"
        "tap F2\ntype built\ntap Enter\n"
        "tap Esc\n");
    EXPECT_QUIT(r);
    auto z = ReadZfa(dir / "built.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->nFrames, 2);
    EXPECT_EQ(z->ticksPerFrame, 5);
    // Two frames of 5 ticks each.
    EXPECT_EQ(z->duration, 10);
    EXPECT_EQ(z->x, 160);
    EXPECT_EQ(z->y, 100);
    const TILE_FRAME& a = z->frames[0].layers[0];
    EXPECT_EQ(a.id, 1);
    EXPECT_EQ(a.zoom, 0x10000);
    EXPECT_EQ(a.x, 1);  // Right moved it after the pick
    const TILE_FRAME& b = z->frames[1].layers[0];
    // The picker opened on the copied tile 1, and one Right moved it to 2.
    EXPECT_EQ(b.id, 2);
    EXPECT_EQ(b.zoom, 0x10000);
    // The x of 1 came along with the copy of frame 0's layer; the y of 2 is from the two Down taps
    // made after the pick.
    EXPECT_EQ(b.x, 1);
    EXPECT_EQ(b.y, 2);
    for (int l = 1; l < kMaxLayers; l++) EXPECT_EQ(z->frames[1].layers[l].id, 0);
}

TEST_F(EditorTest, ANewAnimationIsTheSameBytesEveryTime) {
    // The name comes from the argument, so F2 saves without a dialog, even though nothing was
    // edited.
    EXPECT_QUIT(Edit("tap F2\ntap Esc\n", {"new"}));
    // The full listing also shows that the save left no backup or temporary file behind.
    EXPECT_EQ(ListDir(dir.path()),
              (std::vector<std::string>{"GUI.RFF", "TILES000.ART", "TORVE.RFF", "new.ZFA"}));
    // An animation without frames is 36 bytes long. All bytes not set below must be zero, so stray
    // memory contents in the saved header would fail the test.
    Bytes expected(36, 0);
    // The length is given explicitly because the literal contains a zero byte, where a string
    // function would stop.
    memcpy(expected.data(), "ZFA\x1A\x00\x02", 6);
    // The 5, 160 and 100 are the ticks per frame and the origin that a new animation starts with;
    // each fits in the lowest byte of its field.
    expected[12] = 5;
    expected[20] = 160;
    expected[24] = 100;
    EXPECT_EQ(ReadBytes(dir / "new.ZFA"), expected);
}

TEST_F(EditorTest, NewNameIsCreatedOnTheFirstSave) {
    EXPECT_QUIT(Edit("tap V\ntap Right\ntap Enter\ntap F2\ntap Esc\n", {"new"}));
    auto z = ReadZfa(dir / "new.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->nFrames, 1);
    // A backup is made when a file is replaced, and here there was none before.
    EXPECT_FALSE(FileExists(dir / "new.BAK"));
}

// One layer command on layer 0 of frame 0, saved with F2.
struct LayerCase {
    // It also becomes the last part of the googletest name, so it must be unique in the table and
    // made of letters and digits.
    const char* name;
    TILE_FRAME before;
    // Must end in a newline, because the lines that save and quit are appended directly to it.
    const char* keys;
    // An empty function states that the keys must leave the layer as it was.
    std::function<void(TILE_FRAME&)> change;  // what the keys do to `before`
};
// Googletest finds this through the namespace of LayerCase. Without it a failing case would be
// printed as raw bytes.
void PrintTo(const LayerCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture supplies the folders and `Edit`, the interface supplies `GetParam`.
class LayerCommands : public EditorTest, public testing::WithParamInterface<LayerCase> {};

TEST_P(LayerCommands, ChangeTheLayer) {
    const LayerCase& c = GetParam();
    auto start = WriteStart(c.before);
    // The argument has neither the extension nor the letter case of START.ZFA, and yet must open
    // that file and save back to it.
    EXPECT_QUIT(Edit(std::string(c.keys) + "tap F2\ntap Esc\n", {"start"}));
    auto z = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(z);
    // The expectation starts from the layer before the keys, so the fields that `change` does not
    // touch are checked to be unchanged too.
    TILE_FRAME want = c.before;
    c.change(want);
    const TILE_FRAME& got = z->frames[0].layers[0];
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.zoom, want.zoom);
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.shade, want.shade);
    EXPECT_EQ(got.palookup, want.palookup);
    EXPECT_EQ(got.angle, want.angle);
    // A save of the bytes on disk replaces nothing.
    if (ReadBytes(dir / "START.ZFA") == ZfaBytes(*start))
        EXPECT_FALSE(FileExists(dir / "START.BAK"));
    else
        EXPECT_EQ(ReadBytes(dir / "START.BAK"), ZfaBytes(*start));
}

// Starts from tile 1 at 0, 0 so that a table row names just the fields that matter to its case.
TILE_FRAME With(std::function<void(TILE_FRAME&)> set) {
    TILE_FRAME t = Layer(1, 0, 0);
    set(t);
    return t;
}

// Angles land on multiples of their step within 0 to 2047: going back from 0 gives 2048 - 128 =
// 1920, and with Shift 5 goes on to 8, not 9. Zoom up by both steps gives 0x10000 + 0x1000 + 0x100
// = 0x11100. T goes through three states and leaves other bits alone, so 0x42 is back after three
// taps. A typed palookup of 300 is cut to a byte, 44. Pad+ lowers the shade and Pad- raises it.
// The lowest y is 8 - 100 - 15 = -107, where one row of the 16 is still visible.
INSTANTIATE_TEST_SUITE_P(
    Keys, LayerCommands,
    testing::Values(
        LayerCase{"AngleBackFromZero", Layer(1, 0, 0), "tap ,\n",
                  [](TILE_FRAME& t) { t.angle = 1920; }},
        LayerCase{"AngleOnFrom2047", With([](TILE_FRAME& t) { t.angle = 2047; }), "tap .\n",
                  [](TILE_FRAME& t) { t.angle = 0; }},
        LayerCase{"ShiftAngleOnFrom5", With([](TILE_FRAME& t) { t.angle = 5; }), "tap LShift .\n",
                  [](TILE_FRAME& t) { t.angle = 8; }},
        LayerCase{"ShiftAngleBackFrom8", With([](TILE_FRAME& t) { t.angle = 8; }), "tap RShift ,\n",
                  [](TILE_FRAME& t) { t.angle = 4; }},
        LayerCase{"PalookupWrapsAt15", With([](TILE_FRAME& t) { t.palookup = 14; }), "tap P\n",
                  [](TILE_FRAME& t) { t.palookup = 0; }},
        LayerCase{"PalookupAbove15", With([](TILE_FRAME& t) { t.palookup = 20; }), "tap P\n",
                  [](TILE_FRAME& t) { t.palookup = 21; }},
        LayerCase{"PalookupTyped", With([](TILE_FRAME& t) { t.palookup = 7; }),
                  "tap LAlt P\ntap Backspace\ntype 300\ntap Enter\n",
                  [](TILE_FRAME& t) { t.palookup = uint8_t(300); }},
        LayerCase{"PalookupDialogCancelled", With([](TILE_FRAME& t) { t.palookup = 7; }),
                  "tap LAlt P\ntype 9\ntap Esc\n", [](TILE_FRAME&) {}},
        LayerCase{"ZoomDownStopsAtItsStep", With([](TILE_FRAME& t) { t.zoom = 0x1800; }),
                  "tap Pad*\ntap Pad*\n", [](TILE_FRAME& t) { t.zoom = 0x1000; }},
        LayerCase{"ShiftZoomDown", With([](TILE_FRAME& t) { t.zoom = 0x180; }), "tap LShift Pad*\n",
                  [](TILE_FRAME& t) { t.zoom = 0x100; }},
        LayerCase{"ZoomUp", Layer(1, 0, 0), "tap Pad/\ntap LShift Pad/\n",
                  [](TILE_FRAME& t) { t.zoom = 0x11100; }},
        LayerCase{"TranslucencyCycles", With([](TILE_FRAME& t) { t.flags = 0x42; }),
                  "tap T\ntap T\ntap T\n", [](TILE_FRAME&) {}},
        LayerCase{"TranslucencyFromBit5", With([](TILE_FRAME& t) { t.flags = 0x20; }),
                  "tap T\ntap T\ntap T\n", [](TILE_FRAME& t) { t.flags = 0; }},
        LayerCase{"TranslucencyTwice", Layer(1, 0, 0), "tap T\ntap T\n",
                  [](TILE_FRAME& t) { t.flags = 0x21; }},
        LayerCase{"FlagToggles", Layer(1, 0, 0), "tap R\ntap X\ntap Y\n",
                  [](TILE_FRAME& t) { t.flags = 0x114; }},
        LayerCase{"ShadeSteps", Layer(1, 0, 0), "tap Pad+\ntap Pad+\ntap Pad-\n",
                  [](TILE_FRAME& t) { t.shade = -1; }},
        LayerCase{"ShadeLimitsWithCtrl", Layer(1, 0, 0), "tap LCtrl Pad-\ntap Pad-\n",
                  [](TILE_FRAME& t) { t.shade = 127; }},
        LayerCase{"ShadeLowLimit", Layer(1, 0, 0), "tap RCtrl Pad+\ntap Pad+\n",
                  [](TILE_FRAME& t) { t.shade = -128; }},
        LayerCase{"ShadeReset", With([](TILE_FRAME& t) { t.shade = 40; }), "tap Pad0\n",
                  [](TILE_FRAME& t) { t.shade = 0; }},
        LayerCase{"ArrowsMoveTheLayer", Layer(1, 0, 0), "tap Left\ntap Left\ntap Up\ntap Right\n",
                  [](TILE_FRAME& t) { t.x = -1, t.y = -1; }},
        LayerCase{"Delete", With([](TILE_FRAME& t) { t.shade = 3; }), "tap Del\n",
                  [](TILE_FRAME& t) { t = TILE_FRAME{}; }},
        LayerCase{"PickerEscKeepsTheTile", Layer(2, 0, 0), "tap V\ntap Right\ntap Esc\n",
                  [](TILE_FRAME&) {}},
        LayerCase{"PickerChoosesAnother", Layer(2, 0, 0), "tap V\ntap Right\ntap Enter\n",
                  [](TILE_FRAME& t) { t.id = 3; }},
        LayerCase{"KeptOnTheScreen", Layer(1, 400, -300), "tap Right\n",
                  // tile 1 is 16 x 16 with its hot spot in the middle: x at most 8 - 160 + 319
                  [](TILE_FRAME& t) { t.x = 167, t.y = -107; }}),
    [](const testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.name); });

TEST_F(EditorTest, InsAtTheEmptySlotAppendsACopy) {
    auto start = WriteStart(Layer(1, 0, 0));
    // End goes to the slot after frame 2 and PgUp to layer 1, the layer that frame 2 uses.
    EXPECT_QUIT(Edit("tap End\ntap PgUp\ntap Ins\ntap F2\ntap Esc\n", {"start"}));
    auto z = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(z);
    ASSERT_EQ(z->nFrames, 4);
    // Frame 2's layer 1 was Layer(4, 6, 7), so the new frame 3 must hold tile 4 at x 6, while its
    // layer 0 stays empty.
    EXPECT_EQ(z->frames[3].layers[1].id, 4);
    EXPECT_EQ(z->frames[3].layers[1].x, 6);
    EXPECT_EQ(z->frames[3].layers[0].id, 0);
}

TEST_F(EditorTest, AltInsAtFrameZeroInsertsAnEmptyFrame) {
    auto start = WriteStart(Layer(1, 2, 3));
    EXPECT_QUIT(Edit("tap LAlt Ins\ntap F2\ntap Esc\n", {"start"}));
    auto z = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(z);
    ASSERT_EQ(z->nFrames, 4);
    for (const TILE_FRAME& t : z->frames[0].layers) EXPECT_EQ(t.id, 0);
    // Each old frame must sit one place later with its bytes unchanged: old 0 at 1, old 1 at 2,
    // old 2 at 3.
    for (int f = 0; f < 3; f++)
        EXPECT_EQ(memcmp(&z->frames[f + 1], &start->frames[f], sizeof(FRAME)), 0) << f;
}

TEST_F(EditorTest, AltDelRemovesTheFrameAndDoesNothingAtTheSlot) {
    auto start = WriteStart(Layer(1, 2, 3));
    // No F2 here on purpose: had the command changed anything, Esc would open the save question
    // and the run would not end with status 0.
    EXPECT_QUIT(Edit("tap End\ntap LAlt Del\ntap Esc\n", {"start"}));  // nothing to ask
    EXPECT_FALSE(FileExists(dir / "START.BAK"));
    // Key 2 goes to the second frame, index 1.
    EXPECT_QUIT(Edit("tap 2\ntap RAlt Del\ntap F2\ntap Esc\n", {"start"}));
    auto z = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(z);
    ASSERT_EQ(z->nFrames, 2);
    // With index 1 gone, the old frame 2 has moved down into its place.
    EXPECT_EQ(memcmp(&z->frames[1], &start->frames[2], sizeof(FRAME)), 0);
}

TEST_F(EditorTest, LayerExchangesAndMoves) {
    auto z0 = NewZfa();
    // In the tiles below, x is the frame and y the layer a tile started on, so y tells after the
    // save where it came from. The tile number alone would not do, as it repeats after five
    // layers: layers 0 and 5 both hold tile 1.
    z0->nFrames = 2;
    for (int f = 0; f < 2; f++)
        for (int l = 0; l < kMaxLayers; l++) z0->frames[f].layers[l] = Layer(1 + l % 5, f, l);
    WriteBytes(dir / "LAYERS.ZFA", ZfaBytes(*z0));
    // Shift+PgUp on layer 0 in frame 0 only, Ctrl+Shift+PgUp on layer 1 in
    // every frame, Shift+PgDn back down; then Ctrl+Ins at layer 1 and Ctrl+Del at 5.
    EXPECT_QUIT(
        Edit("tap LShift PgUp\ntap LCtrl LShift PgUp\ntap RShift PgDn\n"
             "tap LCtrl Ins\ntap PgUp\ntap PgUp\ntap PgUp\ntap PgUp\ntap RCtrl Del\n"
             "tap F2\ntap Esc\n",
             {"layers"}));
    // The cursor follows the exchanged layer. The first three layers of frame 0 go 0 1 2, then 1 0
    // 2, then 1 2 0 by the command with Ctrl, and back to 1 0 2. Frame 1 takes part in the Ctrl
    // command alone and ends as 0 2 1.
    auto z = ReadZfa(dir / "LAYERS.ZFA");
    ASSERT_TRUE(z);
    // Frame 0 after the exchanges: 1 0 2 3 4 5 6 7; frame 1: 0 2 1 3 4 5 6 7 (by y).
    const std::vector<std::vector<int>> order = {{1, 0, 2, 3, 4, 5, 6, 7},
                                                 {0, 2, 1, 3, 4, 5, 6, 7}};
    for (int f = 0; f < 2; f++) {
        // Ctrl+Ins at layer 1 (where the PgDn left the cursor): an empty layer 1, 7 lost;
        // then Ctrl+Del at layer 5 pulls 6.. down and clears 7.
        std::vector<int> o = order[size_t(f)];
        // Here -1 stands for an empty layer. Frame 0 becomes 1 -1 0 2 3 4 5 6 after the insertion.
        o.insert(o.begin() + 1, -1);
        o.pop_back();
        // Four PgUp taps took the cursor from layer 1 to 5. In frame 0 that layer now holds the
        // tile from 4, so the result is 1 -1 0 2 3 5 6 -1.
        o.erase(o.begin() + 5);
        o.push_back(-1);
        for (int l = 0; l < kMaxLayers; l++) {
            const TILE_FRAME& t = z->frames[f].layers[l];
            if (o[size_t(l)] < 0) {
                // For an empty layer the tile number 0 is what counts; its position is not
                // compared.
                EXPECT_EQ(t.id, 0) << f << "/" << l;
            } else {
                EXPECT_EQ(t.y, o[size_t(l)]) << f << "/" << l;
                // The tile number must still belong to the y it was written with, which shows that
                // whole layers moved and not single fields.
                EXPECT_EQ(t.id, 1 + o[size_t(l)] % 5) << f << "/" << l;
            }
        }
    }
}

TEST_F(EditorTest, OriginWithCtrlLeavesTheTilesInPlace) {
    WriteStart(Layer(1, 10, 20));
    EXPECT_QUIT(Edit(
        "press O\npress LCtrl\ntap Right\ntap Down\nrelease LCtrl\nrelease O\ntap F2\ntap Esc\n",
        {"start"}));
    auto z = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->x, 161);
    EXPECT_EQ(z->y, 101);
    // On the screen the tile stays where it was: 160 + 10 before, 161 + 9 after.
    EXPECT_EQ(z->frames[0].layers[0].x, 9);
    EXPECT_EQ(z->frames[0].layers[0].y, 19);
    // The compensation reaches the frames that are not being shown as well: 6 becomes 5 in frame
    // 2.
    EXPECT_EQ(z->frames[2].layers[1].x, 5);
}

TEST_F(EditorTest, OriginWithoutCtrlMovesTheTiles) {
    WriteStart(Layer(1, 10, 20));
    EXPECT_QUIT(Edit("press O\ntap Left\nrelease O\ntap F2\ntap Esc\n", {"start"}));
    auto z = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->x, 159);
    // The offset is kept, so the tile goes along with the origin: on the screen from 170 to 169.
    EXPECT_EQ(z->frames[0].layers[0].x, 10);
}

TEST_F(EditorTest, OriginStopsAtTheScreensEdge) {
    auto z0 = NewZfa();
    // 319 and 199 are the last column and row of the 320 x 200 screen.
    z0->x = 319;
    z0->y = 199;
    WriteBytes(dir / "EDGE.ZFA", ZfaBytes(*z0));
    EXPECT_QUIT(Edit("press O\ntap Right\ntap Down\nrelease O\ntap F2\ntap Esc\n", {"edge"}));
    auto z = ReadZfa(dir / "EDGE.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->x, 319);
    EXPECT_EQ(z->y, 199);
}

TEST_F(EditorTest, TriggerDialog) {
    // Cancelled on a frame whose trigger is 0: nothing changes, Esc quits without asking.
    auto start = WriteStart(Layer(1, 0, 0));
    // The first Esc closes the dialog, the second quits. If the cancelled 5 had been stored, the
    // second would ask instead.
    EXPECT_QUIT(Edit("tap F\ntype 5\ntap Esc\ntap Esc\n", {"start"}));
    EXPECT_EQ(ReadBytes(dir / "START.ZFA"), ZfaBytes(*start));
    // From 9 to 0 counts as a change: Esc asks.
    start->frames[1].triggerId = 9;
    WriteBytes(dir / "START.ZFA", ZfaBytes(*start));
    // The dialog opens with the old value in it, so Backspace removes the 9 before the 0 is typed.
    // After Esc, y answers the question and Enter accepts the file name offered.
    EXPECT_QUIT(Edit("tap 2\ntap F\ntap Backspace\ntype 0\ntap Enter\ntap Esc\ntap y\ntap Enter\n",
                     {"start"}));
    auto z = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->frames[1].triggerId, 0);
    // Set at the empty slot: a new frame.
    EXPECT_QUIT(Edit("tap End\ntap F\ntype 7\ntap Enter\ntap F2\ntap Esc\n", {"start"}));
    z = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(z);
    // The three frames of the start file and the one that the trigger created.
    ASSERT_EQ(z->nFrames, 4);
    EXPECT_EQ(z->frames[3].triggerId, 7);
}

// A capture never replaces a file the editor reads, in any letter case.
TEST_F(EditorTest, CaptureRefusesTheFilesBeingRead) {
    WriteStart(Layer(1, 0, 0));
    // Both files are kept as bytes so that each refused capture can be shown to have left them
    // alone.
    const Bytes start = ReadBytes(dir / "START.ZFA"), gui = ReadBytes(dir / "GUI.RFF");
    for (const char* name : {"START.ZFA", "start.zfa", "gui.rff"}) {
        SCOPED_TRACE(name);
        RunResult r = Edit("wait 2\ncapture " + std::string(name) + "\ntap Esc\n", {"start"});
        // A refused capture ends the run with an error before the script reaches its Esc.
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, testing::HasSubstr("cannot save the frame as \"" + std::string(name) +
                                              "\": it is one of this program's inputs"));
        EXPECT_EQ(ReadBytes(dir / "START.ZFA"), start);
        EXPECT_EQ(ReadBytes(dir / "GUI.RFF"), gui);
        EXPECT_FALSE(FileExists(dir / "START.BAK"));
    }
    // Another name is written; the animation saved under its name is still
    // the file being edited.
    RunResult r =
        Edit("tap =\ntap F2\nwait 2\ncapture SHOT.PNG\ncapture start.zfa\ntap Esc\n", {"start"});
    // The last capture still fails the run, but what the lines before it did stays done: the save,
    // the backup and SHOT.PNG.
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, testing::HasSubstr("line 5: cannot save the frame as \"start.zfa\": it is "
                                          "one of this program's inputs"));
    // The save made by F2 moved the old bytes to the backup; the refused capture did not disturb
    // that.
    EXPECT_EQ(ReadBytes(dir / "START.BAK"), start);
    auto saved = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(saved);
    // One tap on = raised it from 5 to 6.
    EXPECT_EQ(saved->ticksPerFrame, 6);
    const Bytes shot = ReadBytes(dir / "SHOT.PNG");
    // The min keeps the range within the data if the capture is shorter than four bytes or empty,
    // so the comparison fails instead of reading past the end.
    EXPECT_EQ(Bytes(shot.begin(), shot.begin() + std::min<size_t>(4, shot.size())),
              (Bytes{0x89, 'P', 'N', 'G'}));
}

TEST_F(EditorTest, TicksPerFrameNotBelowOne) {
    auto z0 = NewZfa();
    z0->ticksPerFrame = 2;
    WriteBytes(dir / "TPF.ZFA", ZfaBytes(*z0));
    // From 2 the three - taps give 1, 1, 1, and = then gives 2. Without the lower limit the result
    // would be 2 - 3 + 1 = 0.
    EXPECT_QUIT(Edit("tap -\ntap -\ntap -\ntap =\ntap F2\ntap Esc\n", {"tpf"}));
    auto z = ReadZfa(dir / "TPF.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->ticksPerFrame, 2);
    EXPECT_EQ(ReadBytes(dir / "TPF.ZFA"), ZfaBytes(*z0));
    EXPECT_FALSE(FileExists(dir / "TPF.BAK"));  // the same bytes: nothing replaced
}

TEST_F(EditorTest, MouseDragMovesTheLayer) {
    WriteStart(Layer(1, 0, 0));
    EXPECT_QUIT(Edit("button left down\nmouse 6 4\nmouse 6 4\nbutton left up\ntap F2\ntap Esc\n",
                     {"start"}));
    auto z = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(z);
    // The exact distance depends on how mouse motion is scaled, so just the direction is checked,
    // and that the larger horizontal motion did not give the smaller step.
    EXPECT_GT(z->frames[0].layers[0].x, 0);
    EXPECT_GT(z->frames[0].layers[0].y, 0);
    EXPECT_GE(z->frames[0].layers[0].x, z->frames[0].layers[0].y);
}

// Keys and drags over origins, positions and zooms at the 32-bit limits, as a
// file may hold them: the values stop at the limits (tile 1 is 16 x 16).
struct LimitCase {
    const char* name;
    // Written straight into the file, since the keys stop the origin at the screen's edge.
    int32_t originX;
    TILE_FRAME layer;
    const char* keys;
    // The y values are not part of these cases; the keys and drags work along x or on the zoom.
    int32_t wantOriginX, wantX, wantZoom;
};
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

// Like Layer(1, 0, 0), but with a zoom that may be anywhere in the 32-bit range, negative values
// included.
TILE_FRAME Zoomed(int32_t zoom) {
    TILE_FRAME t = Layer(1, 0, 0);
    t.zoom = zoom;
    return t;
}

class Limits : public EditorTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(Limits, StopTheValues) {
    const LimitCase& c = GetParam();
    auto z0 = NewZfa();
    z0->nFrames = 1;
    z0->x = c.originX;
    z0->frames[0].layers[0] = c.layer;
    // The extreme values reach the editor by loading the file, so it must accept them there before
    // the keys are applied.
    WriteBytes(dir / "EDGE.ZFA", ZfaBytes(*z0));
    EXPECT_QUIT(Edit(std::string(c.keys) + "tap F2\ntap Esc\n", {"edge"}));
    auto z = ReadZfa(dir / "EDGE.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->x, c.wantOriginX);
    EXPECT_EQ(z->frames[0].layers[0].x, c.wantX);
    EXPECT_EQ(z->frames[0].layers[0].zoom, c.wantZoom);
}

// In the zoom cases a plain step would overflow: 0x7FFFF800 + 0x1000 is above 0x7FFFFFFF. In
// RightFromTheLowestOrigin the first tap brings x to 2147483641, six more reach INT32_MAX =
// 2147483647, and the eighth must stay there. In LeftFromTheHighestOrigin INT32_MIN + 2 has room
// for two taps, and the third must not wrap.
INSTANTIATE_TEST_SUITE_P(
    Keys, Limits,
    testing::Values(
        LimitCase{"ZoomUp", 160, Zoomed(0x7FFFF800), "tap Pad/\n", 160, 0, INT32_MAX},
        LimitCase{"ShiftZoomUp", 160, Zoomed(INT32_MAX - 0x80), "tap LShift Pad/\n", 160, 0,
                  INT32_MAX},
        LimitCase{"ZoomDownFromTheLowest", 160, Zoomed(INT32_MIN), "tap Pad*\n", 160, 0, 0x1000},
        LimitCase{"ShiftZoomDownFromTheLowest", 160, Zoomed(INT32_MIN), "tap LShift Pad*\n", 160, 0,
                  0x100},
        // The lowest origin keeps the layer from 8 + 2^31 - 15 on: 2147483641.
        LimitCase{"RightFromTheLowestOrigin", INT32_MIN, Layer(1, 0, 0),
                  "tap Right\ntap Right\ntap Right\ntap Right\ntap Right\ntap Right\ntap "
                  "Right\ntap Right\n",
                  INT32_MIN, INT32_MAX, 0x10000},
        LimitCase{"LeftFromTheHighestOrigin", INT32_MAX, Layer(1, INT32_MIN + 2, 0),
                  "tap Left\ntap Left\ntap Left\n", INT32_MAX, INT32_MIN, 0x10000},
        LimitCase{"DragFromTheLowestOrigin", INT32_MIN, Layer(1, 0, 0),
                  "button left down\nmouse 60 0\nmouse 60 0\nmouse 60 0\nbutton left up\n",
                  INT32_MIN, INT32_MAX, 0x10000},
        // The origin goes to 319 and takes the tile along: 8 - 319 - 15 = -326.
        LimitCase{"OriginRightFromTheHighest", INT32_MAX, Layer(1, 0, 0),
                  "press O\ntap Right\nrelease O\n", 319, -326, 0x10000},
        // The origin stops at 0; the tile comes along to at most 8 + 319.
        LimitCase{"OriginDragFromTheLowest", INT32_MIN, Layer(1, 0, 0),
                  "press O\nbutton left down\nmouse -60 0\nbutton left up\nrelease O\n", 0, 8 + 319,
                  0x10000}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST_F(EditorTest, HeldButtonAndMotionDuringPlaybackChangeNothing) {
    // A button held without motion, and motion gathered while the animation
    // played: nothing moves, so Esc quits without asking.
    auto start = WriteStart(Layer(1, 0, 0));
    EXPECT_QUIT(Edit(
        "button left down\nwait 3\ntap SpaceBar\nmouse 40 30\nwait 40\nbutton left up\ntap Esc\n",
        {"start"}));
    // The script never saves, so this comparison would hold even if the layer had moved in memory.
    // The quit with status 0 above is what shows that nothing changed.
    EXPECT_EQ(ReadBytes(dir / "START.ZFA"), ZfaBytes(*start));
}

TEST_F(EditorTest, CtrlF2SavesUnderATypedName) {
    auto start = WriteStart(Layer(1, 0, 0), "a.zfa");
    // The dialog offers the current name, and the five Backspaces remove the five characters of
    // a.zfa before b is typed.
    EXPECT_QUIT(
        Edit("tap =\ntap LCtrl F2\ntap Backspace\ntap Backspace\ntap Backspace\ntap Backspace\n"
             "tap Backspace\ntype b\ntap Enter\ntap Esc\n",
             {"a.zfa"}));
    // Saving under another name leaves the old file as it was; the changed ticks are in the new
    // file alone.
    EXPECT_EQ(ReadBytes(dir / "a.zfa"), ZfaBytes(*start));
    auto z = ReadZfa(dir / "b.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->ticksPerFrame, 6);
}

TEST_F(EditorTest, F3LoadsATypedName) {
    auto start = WriteStart(Layer(1, 0, 0));
    // The editor starts without a name, so the dialog is empty and nothing has to be erased. After
    // the load F2 saves to the loaded file without asking.
    EXPECT_QUIT(Edit("tap F3\ntype start\ntap Enter\ntap =\ntap F2\ntap Esc\n"));
    auto z = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->ticksPerFrame, 6);
    EXPECT_EQ(z->nFrames, 3);
    EXPECT_EQ(ReadBytes(dir / "START.BAK"), ZfaBytes(*start));
}

// Five taps, one for each letter of "start", the name the F3 dialog offers when the editor was run
// with that argument.
static const char kEraseStart[] =
    "tap Backspace\ntap Backspace\ntap Backspace\ntap Backspace\ntap Backspace\n";

TEST_F(EditorTest, AFailedLoadLeavesTheAnimation) {
    auto start = WriteStart(Layer(1, 0, 0));
    // The fourth byte is 0 where a valid file has 0x1A, and the data ends after six bytes.
    const Bytes bad = {'Z', 'F', 'A', 0, 1, 2};
    WriteBytes(dir / "BAD.ZFA", bad);
    // The damaged file never becomes the name: F2 writes the animation in
    // memory back to the file it came from.
    EXPECT_QUIT(Edit(
        std::string("tap F3\n") + kEraseStart + "type bad\ntap Enter\ntap =\ntap F2\ntap Esc\n",
        {"start"}));
    EXPECT_EQ(ReadBytes(dir / "BAD.ZFA"), bad);
    EXPECT_FALSE(FileExists(dir / "BAD.BAK"));
    EXPECT_EQ(ReadBytes(dir / "START.BAK"), ZfaBytes(*start));
    auto z = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(z);
    // The = came after the failed load, so the 6 shows that editing went on with the animation in
    // memory.
    EXPECT_EQ(z->ticksPerFrame, 6);
    EXPECT_EQ(z->nFrames, 3);
}

TEST_F(EditorTest, F3OfANameThatDoesNotExistRenamesTheAnimation) {
    auto start = WriteStart(Layer(1, 0, 0));
    EXPECT_QUIT(
        Edit(std::string("tap F3\n") + kEraseStart + "type ghost\ntap Enter\ntap F2\ntap Esc\n",
             {"start"}));
    // F2 writes the file even though the animation itself was not changed: the new name has no
    // file yet.
    EXPECT_EQ(ReadBytes(dir / "ghost.ZFA"), ZfaBytes(*start));
    EXPECT_EQ(ReadBytes(dir / "START.ZFA"), ZfaBytes(*start));
    EXPECT_FALSE(FileExists(dir / "START.BAK"));
}

TEST_F(EditorTest, ABadFileAtStartUpGivesANewAnimation) {
    // It begins with the same six bytes as a good file, but ends after 12 of the 36 bytes that
    // even an animation without frames takes.
    const Bytes bad = {'Z', 'F', 'A', 0x1A, 0, 2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    WriteBytes(dir / "BAD.ZFA", bad);
    EXPECT_QUIT(Edit("tap Esc\n", {"bad"}));
    EXPECT_EQ(ReadBytes(dir / "BAD.ZFA"), bad);
}

// Without a name F2 asks for one: Esc in the dialog saves nothing, a typed
// name gets the new animation.
TEST_F(EditorTest, ABadFileAtStartUpLeavesNoNameToSaveTo) {
    const Bytes bad = {'Z', 'F', 'A', 0x1A, 0, 2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    WriteBytes(dir / "BAD.ZFA", bad);
    // The = gives the new animation a change worth saving, and the second F2 asks again because
    // the cancelled dialog gave it no name.
    EXPECT_QUIT(Edit("tap =\ntap F2\ntap Esc\ntap F2\ntype fresh\ntap Enter\ntap Esc\n", {"bad"}));
    EXPECT_EQ(ReadBytes(dir / "BAD.ZFA"), bad);
    // The listing would also show a BAD.BAK, or a file created by the cancelled dialog.
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"BAD.ZFA", "GUI.RFF", "TILES000.ART",
                                                             "TORVE.RFF", "fresh.ZFA"}));
    auto z = ReadZfa(dir / "fresh.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->nFrames, 0);
    // A new animation's 5 ticks plus the one = tap.
    EXPECT_EQ(z->ticksPerFrame, 6);
}

// Esc with unsaved changes, and the ways to answer "Save Changes?".
struct AnswerCase {
    const char* name;
    // The lines after the question has opened. They must lead to a quit by themselves, as nothing
    // is appended to them.
    const char* answer;
    // Whether START.ZFA ends up replaced, which is seen in its ticks and in the backup.
    bool saved;
};
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveChanges : public EditorTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(SaveChanges, Answered) {
    auto start = WriteStart(Layer(1, 0, 0));
    // The = makes the unsaved change, 5 to 6 ticks, and Esc then opens the question.
    RunResult r = Edit(std::string("tap =\ntap Esc\n") + GetParam().answer, {"start"});
    EXPECT_QUIT(r);
    auto z = ReadZfa(dir / "START.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->ticksPerFrame, GetParam().saved ? 6 : 5);
    EXPECT_EQ(FileExists(dir / "START.BAK"), GetParam().saved);
}

// Yes is the button chosen at first; one Tab leads to No and two to Cancel. Yes goes on to a
// dialog for the file name, hence the second Enter, and Esc in that dialog returns to editing with
// the change still unsaved. After Cancel, F2 saves, so the next Esc quits without a question.
INSTANTIATE_TEST_SUITE_P(
    Answers, SaveChanges,
    testing::Values(AnswerCase{"YesByHotKey", "tap y\ntap Enter\n", true},
                    AnswerCase{"NoByHotKey", "tap n\n", false},
                    // Cancel goes back to editing; the next Esc asks again.
                    AnswerCase{"CancelByHotKey", "tap c\ntap Esc\ntap n\n", false},
                    AnswerCase{"CancelThenSave", "tap c\ntap F2\ntap Esc\n", true},
                    AnswerCase{"NoByTabAndSpace", "tap Tab\ntap SpaceBar\n", false},
                    AnswerCase{"CancelByTabAndSpace",
                               "tap Tab\ntap Tab\ntap SpaceBar\ntap F2\ntap Esc\n", true},
                    AnswerCase{"YesByEnter", "tap Enter\ntap Enter\n", true},
                    AnswerCase{"EscCancels", "tap Esc\ntap F2\ntap Esc\n", true},
                    AnswerCase{"YesThenNameCancelled", "tap y\ntap Esc\ntap Esc\ntap n\n", false}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(EditorTest, AFailedSaveKeepsTheEditorAndTheChanges) {
    auto start = WriteStart(Layer(1, 0, 0));
    // A folder that does not exist: the save fails, Esc still asks; Cancel, then
    // Ctrl+F2 to a name that works.
    std::string erase;
    // Enough to clear the seven characters of nodir/x from the dialog; further taps do no harm.
    for (int i = 0; i < 10; i++) erase += "tap Backspace\n";
    RunResult r = Edit(
        "tap =\ntap LCtrl F2\ntype nodir/x\ntap Enter\ntap F2\n"
        "tap Esc\ntap c\ntap LCtrl F2\n" +
            erase + "type x\ntap Enter\ntap Esc\n",
        {});
    EXPECT_QUIT(r);
    // A save does not create the folders missing from the name.
    EXPECT_FALSE(FileExists(dir / "nodir"));
    auto z = ReadZfa(dir / "x.ZFA");
    ASSERT_TRUE(z);
    // The change made before the failed save is still there and reaches the new file.
    EXPECT_EQ(z->ticksPerFrame, 6);
}

TEST_F(EditorTest, AFullAnimationDoesNotGrow) {
    auto z0 = NewZfa();
    // The greatest number of frames an animation can hold, so the slot after the last one has no
    // room.
    z0->nFrames = kMaxFrames;
    for (int f = 0; f < kMaxFrames; f++) z0->frames[f].layers[0] = Layer(1, 0, 0);
    WriteBytes(dir / "FULL.ZFA", ZfaBytes(*z0));
    // At the empty slot Alt+Ins, Ins, V and F are refused; nothing changed, so Esc quits.
    EXPECT_QUIT(Edit("tap End\ntap LAlt Ins\ntap Ins\ntap V\ntap F\ntap Esc\n", {"full"}));
    // V and F must not even open their dialogs: the script has a single Esc, which would close a
    // dialog instead of quitting and leave the run to end with 124.
    EXPECT_EQ(ReadBytes(dir / "FULL.ZFA"), ZfaBytes(*z0));
    // Alt+Ins anywhere is refused too.
    EXPECT_QUIT(Edit("tap LAlt Ins\ntap Esc\n", {"full"}));
    EXPECT_EQ(ReadBytes(dir / "FULL.ZFA"), ZfaBytes(*z0));
}

// Installed game data is read-only for the users who edit with it.
TEST_F(EditorTest, ReadOnlyTileArtIsEnough) {
    const Bytes art = ReadBytes(dir / "TILES000.ART");
    ASSERT_EQ(chmod((dir / "TILES000.ART").c_str(), 0444), 0);
    // The unprivileged run must be able to create ro.ZFA in this folder, while the script folder
    // below need only be readable.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(scripts.path().c_str(), 0755), 0);
    // `Edit` runs the program with the rights of the test, so the script is written here by hand
    // and passed to RunUnprivileged.
    WriteText(scripts / "input.txt",
              "tap V\ntap Right\ntap Enter\ntap F2\ntype ro\ntap Enter\ntap Esc\n");
    RunResult r =
        RunUnprivileged(ZFAEDIT_PATH, {}, dir.path(),
                        {{"TORVE_DISPLAY", "null"}, {"TORVE_SCRIPT", scripts / "input.txt"}});
    EXPECT_QUIT(r);
    auto z = ReadZfa(dir / "ro.ZFA");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->frames[0].layers[0].id, 1);
    EXPECT_EQ(ReadBytes(dir / "TILES000.ART"), art);
}

TEST_F(EditorTest, StartUpFailuresRestoreTextMode) {
    // Replaces the art with a bare 16-byte header whose tile range the loader refuses.
    WriteBytes(dir / "TILES000.ART", {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0});
    RunResult r = Edit("tap Esc\n", {"a"});
    EXPECT_EQ(r.status, 1);
    // MatchesRegex has to match the whole output, so the leading group takes whatever was printed
    // before, and the message must be the last thing there.
    EXPECT_THAT(r.out,
                testing::MatchesRegex(
                    "(.|\n)*src\\\\tile \\([0-9]+\\): Invalid tile range in TILES000.ART\n"));
    EXPECT_THAT(r.err, testing::Not(testing::HasSubstr("Script")));

    // The refused art is still in place, so this message shows that the mouse is checked before
    // the tiles are loaded.
    r = Edit("tap Esc\n", {"a"}, {{"TORVE_MOUSE", "none"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, testing::EndsWith("Mouse not detected"));
}

// Before anything is read the data files are looked for as their readers open
// them, without regard to case; the first that cannot be opened is named with
// the folder.
TEST_F(EditorTest, AMissingDataFileIsNamedWithItsFolder) {
    namespace fs = std::filesystem;
    const std::string hint = ": run zfaedit in the game's data folder\n";
    struct {
        const char* file;
        std::string message;  // empty: found as it stands
    } cases[] = {
        {"TORVE.RFF", "TORVE.RFF not found in " + dir.path() + hint},
        {"GUI.RFF", "GUI.RFF not found in " + dir.path() + hint},
        {"TILES000.ART", "ART files not found (no TILES000.ART in " + dir.path() + ")\n"},
        {"torve.rff", ""},
        {"gui.rff", ""},
        {"tiles000.art", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The data is stored under upper-case names, so a lower-case row must move the same
        // original away as its upper-case twin.
        std::string upper = c.file;
        for (char& ch : upper) ch = char(toupper(ch));
        // Outside the data folder, where the editor's search cannot find it. The rename needs both
        // temporary folders to be on one file system.
        const std::string kept = scripts / "kept";
        fs::rename(dir / upper, kept);
        // The lower-case rows leave the file present under the other spelling alone.
        if (c.message.empty()) fs::copy_file(kept, dir / c.file);
        RunResult r = Edit("tap Esc\n", {"a"});
        if (c.message.empty()) {
            EXPECT_QUIT(r);
            // The copy goes before the original comes back, so the next row starts with the
            // upper-case files and nothing else.
            fs::remove(dir / c.file);
        } else {
            EXPECT_EQ(r.status, 1);
            // The "): " closes the source position that the editor prints before an error message.
            EXPECT_THAT(r.out, testing::EndsWith("): " + c.message));
        }
        fs::rename(kept, dir / upper);
    }

    // Tiles the user may not read.
    ASSERT_EQ(chmod((dir / "TILES000.ART").c_str(), 0), 0);
    // The user of the unprivileged run can enter the folder, so what stops the editor is the mode
    // 0 of the art file.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const RunResult r = RunUnprivileged(ZFAEDIT_PATH, {"a"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, testing::EndsWith("): ART files not found (cannot open TILES000.ART in " +
                                         dir.path() + ": Permission denied)\n"));
}

TEST_F(EditorTest, QuitShutsDownInOrder) {
    // Kept out of the data folder; the DEBUG variable names it to the editor.
    const std::string trace = scripts / "trace.txt";
    EXPECT_QUIT(Edit("tap Esc\n", {}, {{"DEBUG", trace}}));
    const std::string text = ReadText(trace);  // written in text mode
    const size_t timer = text.find("Removing timer\r\n"), engine = text.find("uninitengine()\r\n"),
                 done = text.find("All subsystems shut down.  Processing exit functions\r\n");
    // These must come before the comparisons: npos is the largest size_t, so a missing last
    // message would pass as coming after the others.
    ASSERT_NE(timer, std::string::npos) << text;
    ASSERT_NE(engine, std::string::npos) << text;
    ASSERT_NE(done, std::string::npos) << text;
    EXPECT_LT(timer, engine);
    EXPECT_LT(engine, done);
}

TEST_F(EditorTest, AScriptThatDoesNotQuitIsStopped) {
    // The = makes a change, so Esc opens the question instead of quitting, and no line is left to
    // answer it.
    RunResult r = Edit("tap =\ntap Esc\n");  // the dialog stays open
    EXPECT_EQ(r.status, 124);
    EXPECT_THAT(r.err, testing::HasSubstr("still runs 1200 frames after the last line"));
    // The editor ended itself; it was not killed by the time limit of `Edit`.
    EXPECT_FALSE(r.timedOut);
}

// The editor copied into a folder bin/ of its own, with its window module
// beside it, where it is installed, or nowhere, and an X display named that no
// server answers.
struct ModuleCase {
    const char* name;
    const char* place;    // the module's folder relative to bin/, or null for none
    const char* display;  // TORVE_DISPLAY, "" unset
    bool named;           // DISPLAY names a display
    bool script;          // quits by a script
    std::vector<std::string> args;
    int status;
    // Just the beginning of the reason, as the test looks for it inside the error output.
    const char* why;  // why no window opens, "" when none is needed
};

// Ends at the bracket because the text after it comes from the failed load and varies.
constexpr char kNoModule[] = "the window module does not load (";
constexpr char kNoAnswer[] = "the display :97 does not answer";
constexpr char kNoDisplay[] = "no display (DISPLAY is not set)";

// Reaching kNoAnswer proves that the module was loaded, since without it the reason would be
// kNoModule. NeededButMissing and MissingFallsBackToNoWindow differ in the script alone: with one
// the editor can run unseen, without one it must stop. The last two rows have no module either,
// yet must not complain about it.
const ModuleCase kModuleCases[] = {
    {"WantedButMissing", nullptr, "window", true, false, {}, 1, kNoModule},
    {"NeededButMissing", nullptr, "", true, false, {}, 1, kNoModule},
    {"MissingFallsBackToNoWindow", nullptr, "", true, true, {}, 0, ""},
    {"FoundWhereInstalled", WINDOW_MODULE_DIR, "window", true, false, {}, 1, kNoAnswer},
    {"FoundBesideTheProgram", ".", "window", true, false, {}, 1, kNoAnswer},
    {"NotLookedForWithoutADisplay", nullptr, "window", false, false, {}, 1, kNoDisplay},
    {"NotLookedForByAConversion", nullptr, "window", true, false, {"-c", "*.zfa"}, 0, ""},
};

class WindowModuleTest : public EditorTest, public testing::WithParamInterface<ModuleCase> {};

INSTANTIATE_TEST_SUITE_P(Places, WindowModuleTest, testing::ValuesIn(kModuleCases),
                         [](const testing::TestParamInfo<ModuleCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(WindowModuleTest, IsLoadedOnlyForAWindowAndAMissingOneIsReported) {
    namespace fs = std::filesystem;
    const ModuleCase& c = GetParam();
    TempDir root;
    // The program is copied because it looks for the module relative to its own place, which the
    // test must control.
    const fs::path bin = fs::path(root.path()) / "bin";
    fs::create_directories(bin);
    fs::copy_file(ZFAEDIT_PATH, bin / "zfaedit");
    const std::string module = fs::path(TORVE_WINDOW_PATH).filename();
    // With a null place nothing is copied, and the module is missing for this program.
    if (c.place) {
        fs::create_directories(bin / c.place);
        fs::copy_file(TORVE_WINDOW_PATH, bin / c.place / module);
    }
    WriteText(scripts / "input.txt", "tap Esc\n");
    // The working folder is the data folder, not bin/, so a module found in "." was found beside
    // the program and not in the working folder.
    const RunResult r = RunProgram(bin / "zfaedit", c.args, dir.path(),
                                   {{"TORVE_DISPLAY", c.display},
                                    {"DISPLAY", c.named ? ":97" : ""},
                                    {"WAYLAND_DISPLAY", ""},
                                    {"SDL_VIDEODRIVER", "x11"},
                                    {"TORVE_SCRIPT", c.script ? scripts / "input.txt" : ""}},
                                   "", 60);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (*c.why) {
        EXPECT_THAT(r.err,
                    testing::HasSubstr(std::string("zfaedit: cannot open a window: ") + c.why));
        EXPECT_THAT(r.err, testing::HasSubstr("; TORVE_DISPLAY=null runs without one\n"));
        // The search starts one character after the first "cannot open", so it finds a second
        // report and not the first one again.
        EXPECT_EQ(r.err.find("cannot open a window", r.err.find("cannot open") + 1),
                  std::string::npos)
            << "told once";
    } else {
        EXPECT_EQ(r.err.find("cannot open a window"), std::string::npos) << r.err;
    }
    // When the module is the reason, the message must also name its file.
    if (std::string(c.why).find("module") != std::string::npos) {
        EXPECT_THAT(r.err, testing::HasSubstr(module));
    }
}

// A local X server that takes connections and never answers them: a socket of
// the abstract namespace, where Xlib looks first, that nobody accepts on.
class SilentServer {
public:
    // The process id keeps test processes that run side by side apart: 12345 gives display 22345.
    // The result lies between 20000 and 29999, far above usual display numbers.
    SilentServer() : number_(20000 + getpid() % 10000) {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number_);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The first byte of sun_path stays zero from the initialization, which is what puts the
        // name in the abstract namespace. No file appears under /tmp, so there is none to delete.
        std::memcpy(address.sun_path + 1, path.data(), path.size());
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        // The address length counts the zero byte and the name exactly, because in an abstract
        // name further bytes would be part of it. After listen the kernel completes connections by
        // itself, so a client gets through and then waits for a reply.
        if (fd_ < 0 ||
            bind(fd_, reinterpret_cast<const sockaddr*>(&address),
                 socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size())) != 0 ||
            listen(fd_, 4) != 0)
            number_ = -1;
    }
    // Tests fd_ and not number_, so a socket that was opened but could not be bound is closed too.
    // Closing also frees the abstract name.
    ~SilentServer() {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same descriptor a second time.
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    // Meaningful only while ok() is true; after a failure the number is -1.
    std::string display() const { return ":" + std::to_string(number_); }
    bool ok() const { return number_ >= 0; }

private:
    int number_;
    int fd_ = -1;
};

// Without a window and without a script the editor says why and stops at
// once, instead of running where nobody sees it; a conversion needs no display.
TEST_F(EditorTest, WithoutAWindowStopsAtOnce) {
    // Must live until the loop is over, since the name disappears with the socket.
    const SilentServer silent;
    ASSERT_TRUE(silent.ok());
    const std::string tail = "; TORVE_DISPLAY=null runs without one\n";
    const struct {
        std::string display;  // DISPLAY, "" unset
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {"", {"new"}, 1, "zfaedit: cannot open a window: no display (DISPLAY is not set)" + tail},
        {":99",
         {"new"},
         1,
         "zfaedit: cannot open a window: the display :99 does not answer" + tail},
        {silent.display(),
         {"new"},
         1,
         "zfaedit: cannot open a window: the display " + silent.display() + " does not answer" +
             tail},
        {"", {"-c", "*.zfa"}, 0, ""},
    };
    // With a real server there the second case would open a window instead of failing.
    if (FileExists("/tmp/.X11-unix/X99")) GTEST_SKIP() << "a server runs on :99";
    // No session bus either: libdbus, asked by SDL, would keep memory that the
    // leak checker reports.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        // The 5 s limit is what "at once" means here. The silent server needs it most: the
        // connection succeeds, so the editor must give up waiting for the reply by itself.
        const RunResult r = RunProgram(ZFAEDIT_PATH, c.args, dir.path(),
                                       {{"TORVE_DISPLAY", ""},
                                        {"TORVE_SCRIPT", ""},
                                        {"DISPLAY", c.display},
                                        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
                                        {"WAYLAND_DISPLAY", ""}},
                                       "", 5);
        EXPECT_FALSE(r.timedOut) << "within 5 s";
        EXPECT_EQ(r.status, c.status) << r.err;
        if (!c.message.empty()) {
            EXPECT_THAT(r.err, testing::EndsWith(c.message));
        } else {
            // The conversion prints no error at all, not even a remark about the display.
            EXPECT_EQ(r.err, "");
        }
        EXPECT_FALSE(FileExists(dir / "new.zfa") || FileExists(dir / "NEW.ZFA"));
    }
}

}  // namespace

namespace {

TEST(ProgramRunner, StopsAProgramThatHangs) {
    TempDir dir;
    // The program would sleep for 30 s, but the limit is 1 s.
    RunResult r = RunProgram("/bin/sleep", {"30"}, dir.path(), {}, "", 1);
    EXPECT_TRUE(r.timedOut);
    // 128 plus the signal number, as shells report it: 9 is SIGKILL, which a program cannot catch
    // or ignore.
    EXPECT_EQ(r.status, 128 + 9);
}

}  // namespace
