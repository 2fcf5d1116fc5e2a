// Mouse module driven through the mouse driver's counters.
#include "toolkit/mouse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>
#include <vector>

#include "pc/int386.h"
#include "pc/mouse33.h"

namespace {

// Checks how mickeys from the mouse driver, host pointer places and button states become pointer
// position and motion. The fixture's Read adds mickeys to the driver's counters and then lets
// Mouse::Read consume them; the host tests set a place or buttons and call Mouse::Read directly. A
// position is a whole pixel plus a fraction in 1/65536 (X with dfX, Y with dfY), so the expected
// motion is mickeys x speed x range / 65536. Mouse's state is static and outlives a test, so the
// fixture saves it, clears the driver first and restores the state afterwards.
class MouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = std::make_tuple(Mouse::X, Mouse::Y, Mouse::dfX, Mouse::dfY, Mouse::rangeX,
                                 Mouse::rangeY, Mouse::speedX, Mouse::speedY, Mouse::acceleration);
        // Mickeys or buttons left over from an earlier test would otherwise show up in the first
        // Read of this one.
        REGS regs{};
        regs.w.ax = 0x0B;  // empties the driver's counters
        int386(0x33, &regs, &regs);
        mouseDriverButtons(0);
    }
    void TearDown() override {
        std::tie(Mouse::X, Mouse::Y, Mouse::dfX, Mouse::dfY, Mouse::rangeX, Mouse::rangeY,
                 Mouse::speedX, Mouse::speedY, Mouse::acceleration) = saved_;
    }
    void Read(int32_t ticks, int32_t mx, int32_t my = 0) {
        mouseDriverMove(mx, my);
        Mouse::Read(ticks);
    }

private:
    std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, double>
        saved_;
};

TEST_F(MouseTest, StartsInTheMiddleAndFollowsTheRange) {
    EXPECT_EQ(Mouse::rangeX, 320);
    EXPECT_EQ(Mouse::rangeY, 200);
    EXPECT_EQ(Mouse::X, 160);
    EXPECT_EQ(Mouse::Y, 100);
    Mouse::SetRange(640, 480);
    EXPECT_EQ(Mouse::X, 320);
    EXPECT_EQ(Mouse::Y, 240);
    EXPECT_EQ(Mouse::rangeX, 640);
    EXPECT_EQ(Mouse::rangeY, 480);
}

// The position is scaled together with its fraction: 3.5 x 640 / 320 is exactly 7, so the half
// pixel moves into X and dfX returns to 0.
TEST_F(MouseTest, SetRangeKeepsTheFraction) {
    Mouse::X = 3;
    Mouse::dfX = 0x8000;  // 3.5
    Mouse::SetRange(640, 200);
    EXPECT_EQ(Mouse::X, 7);
    EXPECT_EQ(Mouse::dfX, 0);
    Mouse::X = 5;
    Mouse::dfX = 0;
    Mouse::SetRange(1280, 200);  // 5 * 2 = 10
    EXPECT_EQ(Mouse::X, 10);
    Mouse::SetRange(960, 200);  // 10 * 3 / 4 = 7.5
    EXPECT_EQ(Mouse::X, 7);
    EXPECT_EQ(Mouse::dfX, 0x8000);
}

TEST_F(MouseTest, ClipsAtTheEdgesButReportsTheWholeMotion) {
    // With 0 ticks there is no acceleration, so 5000 mickeys count as 5000. dX2 holds the motion
    // before clipping, dX the way really travelled, here from 160 to the last pixel, 319.
    Read(0, 5000, -5000);  // 5000 * 80 * 320 / 65536 = 1953 pixels across
    EXPECT_EQ(Mouse::dX2, 1953);
    EXPECT_EQ(Mouse::X, 319);
    EXPECT_EQ(Mouse::dX, 319 - 160);
    EXPECT_EQ(Mouse::dY2, -2442);  // 5000 * 160 * 200 / 65536, rounded down
    EXPECT_EQ(Mouse::Y, 0);
    EXPECT_EQ(Mouse::dY, -100);
    Read(0, -5000, 5000);
    EXPECT_EQ(Mouse::X, 0);
    EXPECT_EQ(Mouse::dX, -319);
    EXPECT_EQ(Mouse::Y, 199);
    EXPECT_EQ(Mouse::dY, 199);
}

struct Acceleration {
    int32_t ticks, mickeys, expected;
};
void PrintTo(const Acceleration& a, std::ostream* os) {
    *os << a.ticks << " ticks, " << a.mickeys << " mickeys";
}

class MouseAccelerationTest : public MouseTest,
                              public ::testing::WithParamInterface<Acceleration> {};

TEST_P(MouseAccelerationTest, Motion) {
    // With speed x range = 65536 a pixel is a mickey, so dX2 is the accelerated motion.
    Mouse::rangeX = 256;
    Mouse::speedX = 256;
    // A fraction left from before could carry into dX2 and shift the expected value by one.
    Mouse::dfX = 0;
    Read(GetParam().ticks, GetParam().mickeys);
    EXPECT_EQ(Mouse::dX2, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Curve, MouseAccelerationTest,
    ::testing::Values(Acceleration{1, 1, 1},      // 1^1.12
                      Acceleration{1, 10, 13},    // trunc(13.18)
                      Acceleration{1, -10, -13},  // toward zero
                      Acceleration{2, 10, 12},    // trunc(2 x 5^1.12) = trunc(12.13)
                      Acceleration{1, 0, 0}, Acceleration{0, 10, 10},  // no ticks: as it is
                      Acceleration{-1, 10, 10}));

// One mickey in one tick is 80 x 320 = 25600 / 65536, or 0.39 pixel. The first whole pixel comes
// at read 3 (76800), and later ones 2 or 3 reads apart, since 65536 / 25600 is 2.56.
TEST_F(MouseTest, FractionsAccumulate) {
    int moves = 0, lastMove = 0;
    for (int read = 1; read <= 256; read++) {
        Read(1, 1);
        ASSERT_GE(Mouse::dX, 0);
        ASSERT_LE(Mouse::dX, 1);
        if (Mouse::dX) {
            if (moves) {
                EXPECT_TRUE(read - lastMove == 2 || read - lastMove == 3) << "read " << read;
            }
            moves++;
            lastMove = read;
        }
    }
    EXPECT_EQ(moves, 100);  // 256 x 80 x 320 / 65536
    EXPECT_EQ(Mouse::X, 260);
    EXPECT_EQ(Mouse::dfX, 0);
}

// Rounding down keeps the fraction from going negative: -25600 / 65536 becomes -1 pixel plus 39936
// / 65536. The mickey back adds 25600, which makes exactly one pixel and returns to the start.
TEST_F(MouseTest, NegativeMotionRoundsDown) {
    Read(0, -1);
    EXPECT_EQ(Mouse::dX2, -1);
    EXPECT_EQ(Mouse::X, 159);
    EXPECT_EQ(Mouse::dfX, 65536 - 25600);
    Read(0, 1);
    EXPECT_EQ(Mouse::dX2, 1);
    EXPECT_EQ(Mouse::X, 160);
    EXPECT_EQ(Mouse::dfX, 0);
}

TEST_F(MouseTest, HugeMotionDoesNotOverflow) {
    Mouse::SetRange(640, 480);
    // 32767^1.12 is about 114,000, and times 80 x 640 that is some 5.8 billion, more than 32 bits
    // hold. A wrapped product could show in the sign of the motion.
    Read(1, 32767, -32768);
    EXPECT_GT(Mouse::dX2, 0);
    EXPECT_LT(Mouse::dY2, 0);
    EXPECT_EQ(Mouse::X, 639);
    EXPECT_EQ(Mouse::Y, 0);
}

TEST_F(MouseTest, ButtonsComeFromTheDriver) {
    mouseDriverButtons(5);
    Read(1, 0);
    EXPECT_EQ(Mouse::buttons, 5);
    mouseDriverButtons(2);
    Read(1, 0);
    EXPECT_EQ(Mouse::buttons, 2);
}

// The host pointer: where it stands, to the range's pixel, with the motion
// the pointer made, unaccelerated whatever the ticks; mickeys take over again.
TEST_F(MouseTest, FollowsTheHostPointer) {
    Mouse::SetRange(640, 400);
    // The x steps lie on both sides of a pixel's edge: 102 x 640 = 65280 stays below 65536, while
    // 103 x 640 = 65920 reaches pixel 321.
    const struct {
        int32_t x, y;  // in 1/65536 of the picture
        int32_t ticks;
        int32_t X, Y;  // expected
    } places[] = {
        {0x8000, 0x8000, 1, 320, 200},
        {0x8000 + 102, 0x8000, 1, 320, 200},
        {0x8000 + 103, 0x8000 + 164, 3, 321, 201},
        {0, 0xFFFF, 1, 0, 399},
        {0xFFFF, 0, 20, 639, 0},
        {0x4000, 0xC000, 1, 160, 300},
    };
    for (const auto& p : places) {
        const int32_t oldX = Mouse::X, oldY = Mouse::Y;
        mouseDriverHostPlace(p.x, p.y);
        Mouse::Read(p.ticks);
        EXPECT_EQ(Mouse::X, p.X) << p.x;
        EXPECT_EQ(Mouse::Y, p.Y) << p.y;
        EXPECT_EQ(Mouse::dX2, p.X - oldX);
        EXPECT_EQ(Mouse::dY2, p.Y - oldY);
        EXPECT_EQ(Mouse::dX, Mouse::dX2);
    }
    // Slow steps of a fraction of a pixel each add up, nothing lost between reads.
    int32_t moved = 0;
    // Each step is 41 x 640 / 65536 = 0.4 pixel; 100 of them make 40.04, so the motions must add
    // up to 40.
    const int32_t start = Mouse::X;
    for (int i = 1; i <= 100; i++) {
        mouseDriverHostPlace(0x4000 + i * 41, 0xC000);
        Mouse::Read(1);
        moved += Mouse::dX2;
    }
    EXPECT_EQ(moved, int32_t(int64_t(0x4000 + 100 * 41) * 640 >> 16) - start);
    Read(1, 10);
    EXPECT_EQ(Mouse::dX2, int32_t(13 * 80 * 640 >> 16)) << "mickeys, accelerated, after the host";
}

// Button changes of the host are each seen by one read, so that a click
// shorter than a frame, or two, still counts.
TEST_F(MouseTest, HostButtonChangesBetweenReadsAreEachSeen) {
    // Each read takes one waiting change; once none is left, the last state stays, as "held" shows
    // with 2 read twice.
    const struct {
        const char* name;
        std::vector<uint8_t> changes;  // before the first read
        std::vector<uint8_t> reads;    // the buttons at each read
    } cases[] = {
        {"click", {1, 0}, {1, 0, 0}}, {"double click", {1, 0, 1, 0}, {1, 0, 1, 0, 0}},
        {"held", {2}, {2, 2}},        {"both, one after the other", {1, 3, 2, 0}, {1, 3, 2, 0}},
        {"no change", {0}, {0, 0}},
    };
    for (const auto& c : cases) {
        for (uint8_t b : c.changes) mouseDriverHostButtons(b);
        for (size_t i = 0; i < c.reads.size(); i++) {
            Mouse::Read(1);
            EXPECT_EQ(Mouse::buttons, c.reads[i]) << c.name << ", read " << i;
        }
    }
    mouseDriverHostButtons(1);
    mouseDriverButtons(0);  // a state set outright leaves nothing unread
    Mouse::Read(1);
    EXPECT_EQ(Mouse::buttons, 0);
}

// Both limits belong to the range, so a value equal to one comes back unchanged.
TEST(ClipRange, Limits) {
    EXPECT_EQ(ClipRange(5, 0, 10), 5);
    EXPECT_EQ(ClipRange(-1, 0, 10), 0);
    EXPECT_EQ(ClipRange(11, 0, 10), 10);
    EXPECT_EQ(ClipRange(10, 0, 10), 10);
    EXPECT_EQ(ClipRange(0, 0, 10), 0);
}

}  // namespace
