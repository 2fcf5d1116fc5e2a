// Scripted input played through the display, the keyboard module, the mouse
// driver and the timer on the virtual clock.
#include "pc/script.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/display.h"
#include "pc/int386.h"
#include "pc/pit.h"
#include "pc/ports.h"
#include "testutil.h"
#include "toolkit/key.h"
#include "toolkit/timer.h"

namespace {

// Plays short scripts through the display and checks what a program polling the keyboard, mouse
// and clock would see after each frame. Play stores the script, names it in TORVE_SCRIPT, opens
// the display over a counting back-end and, after each frame presented, takes a snapshot that the
// tests compare by frame index. The environment variable, key states, timer and clock count are
// process-wide, so the fixture sets them up and undoes them around each test. Scripts that must
// end the process run in death tests, which keeps the exit in a child process.
int gClock;
void Tick() {
    gClock++;
}

// Counts what reaches the back-end under the script.
class CountingBackend final : public DisplayBackend {
public:
    // The counter belongs to the caller and must outlive the back-end.
    explicit CountingBackend(int* frames) : frames_(frames) {}
    void Open(int, int) override {}
    void Close() override {}
    void Present(const DisplayFrame&) override { ++*frames_; }

private:
    int* frames_;
};

// What the program sees after each frame.
struct Seen {
    std::vector<uint8_t> keys;
    bool lctrl, lshift;
    int16_t mx, my;
    uint8_t buttons;
    int clock;
};

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        pitUseVirtualClock();
        keyInstall();
        keyFlushStream();
        std::memset(keystatus, 0, sizeof keystatus);
        timerRegisterClient(Tick, 120);
        timerInstall();
        // Zeroed here so that the count after frame i can be expected to be exactly i + 1.
        gClock = 0;
        // Reading the motion counters also clears them, which drops motion left over from an
        // earlier test.
        Mouse33(0x0B);
    }
    void TearDown() override {
        displayClose();
        displaySetBackend(nullptr);
        timerRemove();
        timerRemoveClient(Tick);
        keyRemove();
        // Without this the variable would stay set for later tests in the same process.
        unsetenv("TORVE_SCRIPT");
    }

    static REGS Mouse33(uint16_t function) {
        REGS regs{};
        regs.w.ax = function;
        int386(0x33, &regs, &regs);
        return regs;
    }

    // Plays `script` for `frames` frames of a 4 x 2 picture; the program takes
    // at most `keysPerFrame` codes from the key queue after each frame.
    std::vector<Seen> Play(const std::string& script, int frames, int keysPerFrame = 256) {
        WriteText(dir_ / "input.txt", script);
        setenv("TORVE_SCRIPT", (dir_ / "input.txt").c_str(), 1);
        // The script is read inside scriptBackend, so the file and the variable must both be in
        // place before this call.
        displaySetBackend(scriptBackend(new CountingBackend(&presented_)));
        displayOpen(4, 2);
        std::vector<Seen> seen;
        const uint8_t pixels[8] = {1, 1, 2, 2, 1, 1, 2, 2};
        for (int i = 0; i < frames; i++) {
            displayPresent(pixels, 4);
            Seen s{};
            // A code of 0 means the queue is empty. Codes beyond the limit stay queued for the
            // next frame, which is how a slow reader is imitated.
            for (int k = 0; k < keysPerFrame; k++) {
                const uint8_t code = keyGet();
                if (!code) break;
                s.keys.push_back(code);
            }
            s.lctrl = keystatus[0x1D];
            s.lshift = keystatus[0x2A];
            // The counters restart at each read, so a snapshot holds one frame's motion; the casts
            // below bring back the sign, as 0xFFFC becomes -4.
            const REGS motion = Mouse33(0x0B);
            s.mx = int16_t(motion.w.cx);
            s.my = int16_t(motion.w.dx);
            s.buttons = uint8_t(Mouse33(0x03).w.bx);
            s.clock = gClock;
            seen.push_back(s);
        }
        return seen;
    }

    TempDir dir_;
    int presented_ = 0;
};

TEST_F(ScriptTest, KeysTakeOneFrameEachAndTapsLetGoAtTheNext) {
    // The comment and the empty line use no frame: the four commands fall on frames 0 to 3, and
    // frame 4 shows the last tap let go.
    const auto seen = Play("# a comment\n\ntap LCtrl F2\npress a\nrelease A\ntap Up\n", 5);
    EXPECT_EQ(presented_, 5);
    EXPECT_EQ(seen[0].keys, (std::vector<uint8_t>{0x1D, 0x3C}));
    EXPECT_TRUE(seen[0].lctrl) << "the combination is held while the program reads the key";
    EXPECT_EQ(seen[1].keys, (std::vector<uint8_t>{0x1E}));
    EXPECT_FALSE(seen[1].lctrl);
    EXPECT_EQ(keystatus[0x3C], 0);
    EXPECT_TRUE(seen[2].keys.empty());
    EXPECT_EQ(seen[3].keys, (std::vector<uint8_t>{0xC8}));
    EXPECT_TRUE(seen[4].keys.empty());
    EXPECT_EQ(keystatus[0xC8], 0);
    EXPECT_EQ(keystatus[0x1E], 0);
}

TEST_F(ScriptTest, ATapIsHeldUntilTheProgramTakesItsCodes) {
    // With one code read per frame, each two-code combination lasts two frames: Ctrl and F2 on 0
    // and 1, Shift and A on 2 and 3, then b on 4.
    const auto seen = Play("tap LCtrl F2\ntype A\ntap b\n", 6, 1);
    EXPECT_EQ(seen[0].keys, (std::vector<uint8_t>{0x1D}));
    EXPECT_EQ(seen[1].keys, (std::vector<uint8_t>{0x3C}));
    EXPECT_TRUE(seen[1].lctrl) << "Ctrl is still down when F2 is read";
    EXPECT_EQ(seen[2].keys, (std::vector<uint8_t>{0x2A}));
    EXPECT_FALSE(seen[2].lctrl);
    EXPECT_EQ(seen[3].keys, (std::vector<uint8_t>{0x1E}));
    EXPECT_TRUE(seen[3].lshift) << "Shift is still down when the letter is read";
    EXPECT_EQ(seen[4].keys, (std::vector<uint8_t>{0x30}));
    EXPECT_FALSE(seen[4].lshift);
    EXPECT_TRUE(seen[5].keys.empty());
}

TEST_F(ScriptTest, ATapIsLetGoWhenTheProgramNeverReads) {
    // Nothing is read, so the queue never empties and only the frame limit can release the key;
    // 125 frames run just past it.
    const auto seen = Play("tap a\n", 125, 0);
    EXPECT_TRUE(seen[118].keys.empty());
    EXPECT_EQ(keystatus[0x1E], 0) << "let go after 120 frames";
}

TEST_F(ScriptTest, ARunGoingOnAfterTheLastLineIsStopped) {
    EXPECT_EXIT(Play("tap a\n", 1300), testing::ExitedWithCode(124),
                "input.txt: the program still runs 1200 frames after the last line");
}

TEST_F(ScriptTest, TypeUsesShiftForShiftedCharacters) {
    const auto seen = Play("type aB =\n", 5);
    EXPECT_EQ(seen[0].keys, (std::vector<uint8_t>{0x1E}));
    EXPECT_EQ(seen[1].keys, (std::vector<uint8_t>{0x2A, 0x30}));
    EXPECT_TRUE(seen[1].lshift);
    EXPECT_EQ(seen[2].keys, (std::vector<uint8_t>{0x39}));
    EXPECT_FALSE(seen[2].lshift);
    // 0x0D is the scan code of the = key, not a carriage return.
    EXPECT_EQ(seen[3].keys, (std::vector<uint8_t>{0x0D}));
    EXPECT_TRUE(seen[4].keys.empty());
}

TEST_F(ScriptTest, WaitsAndTheClockTickOncePerFrame) {
    // The wait covers frames 0 to 2, Esc comes on 3, and since wait 0 uses no frame Enter follows
    // on 4.
    const auto seen = Play("wait 3\ntap Esc\nwait 0\ntap Enter\n", 7);
    for (int i = 0; i < 3; i++) EXPECT_TRUE(seen[size_t(i)].keys.empty()) << i;
    EXPECT_EQ(seen[3].keys, (std::vector<uint8_t>{0x01}));
    EXPECT_EQ(seen[4].keys, (std::vector<uint8_t>{0x1C}));
    for (int i = 0; i < 7; i++) EXPECT_EQ(seen[size_t(i)].clock, i + 1);
}

TEST_F(ScriptTest, MouseMotionAndButtons) {
    const auto seen = Play("mouse 10 -4\nbutton right down\nclick left\nbutton right up\n", 5);
    EXPECT_EQ(seen[0].mx, 10);
    EXPECT_EQ(seen[0].my, -4);
    EXPECT_EQ(seen[1].mx, 0);
    EXPECT_EQ(seen[1].buttons, 2);
    // Left is bit 0 and right is bit 1, so a left click with the right button held gives 1 + 2 =
    // 3.
    EXPECT_EQ(seen[2].buttons, 3);
    EXPECT_EQ(seen[3].buttons, 0);
    EXPECT_EQ(seen[4].buttons, 0);
}

TEST_F(ScriptTest, CaptureSavesTheFrameShown) {
    pcOutp(0x3C8, 1);
    // The palette index moves on after three writes, so these values fill colours 1 and 2.
    // Components have 6 bits: 63 is saved as 255, and 32 as 32 * 4 + 32 / 16 = 130.
    for (uint8_t v : {63, 0, 0, 0, 32, 63}) pcOutp(0x3C9, v);
    const std::string png = dir_ / "shot.png";
    Play("capture " + png + "\n", 1);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
    // The format is chosen after the header is read and before PNG_IMAGE_SIZE, which computes the
    // buffer from it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.height, 2u);
    // Twelve bytes are the top row: two pixels of colour 1, then two of colour 2.
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 12),
              (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 0, 130, 255, 0, 130, 255}));
}

struct BadScript {
    const char* name;
    const char* text;
    const char* message;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadScript.
void PrintTo(const BadScript& c, std::ostream* os) {
    *os << c.name;
}

class ScriptErrors : public ScriptTest, public ::testing::WithParamInterface<BadScript> {};

TEST_P(ScriptErrors, ReportedWithTheLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Play(GetParam().text, 1), ::testing::ExitedWithCode(1), GetParam().message);
}

// The name of each case becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptErrors,
    ::testing::Values(BadScript{"UnknownKey", "tap a\ntap Foo\n", "line 2: unknown key \"Foo\""},
                      BadScript{"UnknownCommand", "jump\n", "line 1: unknown command \"jump\""},
                      BadScript{"KeyMissing", "press\n", "line 1: press needs a key"},
                      BadScript{"BadWait", "wait -1\n", "line 1: wait needs a number of ticks"},
                      BadScript{"BadMouse", "mouse 1\n", "line 1: mouse needs two motions"},
                      BadScript{"BadButton", "button left sideways\n", "line 1: button needs"},
                      BadScript{"Untypable", "type \xC4\n", "line 1: cannot type"},
                      BadScript{"CaptureFails", "capture /nonexistent/dir/x.png\n",
                                "line 1: cannot save the frame"}),
    [](const ::testing::TestParamInfo<BadScript>& info) { return std::string(info.param.name); });

TEST_F(ScriptTest, MissingScriptIsAnError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("TORVE_SCRIPT", (dir_ / "none.txt").c_str(), 1);
    EXPECT_EXIT(displaySetBackend(scriptBackend(new CountingBackend(&presented_))),
                ::testing::ExitedWithCode(1), "none.txt: No such file");
}

// The keyboard module hands its key names over when it is installed, not
// before main: a fresh process knows no key name until then.
TEST(ScriptKeyNames, KnownOnceTheKeyboardIsInstalled) {
    // This style starts the test program anew for the child. A plain fork would inherit key names
    // already handed over by an earlier test's keyInstall.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    WriteText(dir / "input.txt", "tap F2\n");
    setenv("TORVE_SCRIPT", (dir / "input.txt").c_str(), 1);
    EXPECT_EXIT(
        {
            delete scriptBackend(nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "line 1: unknown key \"F2\"");
    // The same script is now accepted; keyInstall runs only in the child, so there is nothing to
    // remove here.
    EXPECT_EXIT(
        {
            keyInstall();
            delete scriptBackend(nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("TORVE_SCRIPT");
}

}  // namespace
