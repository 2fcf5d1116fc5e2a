// Timer module on the virtual clock, through the interval timer and vector 08h.
#include "toolkit/timer.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/dpmi.h"
#include "pc/irq.h"
#include "pc/memory.h"
#include "pc/pit.h"
#include "pc/ports.h"

namespace {

int gCallsA, gCallsB;
std::vector<int> gBAtA;  // calls of A so far whenever B is called

void ClientA() {
    gCallsA++;
}
void ClientB() {
    gCallsB++;
    // Recording how far A has got shows both how often B runs and that A runs before it.
    gBAtA.push_back(gCallsA);
}

uint32_t BiosTicks() {
    return pcPeek32(kBdaTickCount);
}

void AdvanceSeconds(int seconds) {
    pitAdvance(uint64_t(seconds) * kPitClock);
}

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pitUseVirtualClock();
        // The standard rate, counting from now.
        pcOutp(0x43, 0x36);
        // The divisor is written low byte first, and 0 stands for 65,536, the slowest rate.
        pcOutp(0x40, 0);
        pcOutp(0x40, 0);
        gCallsA = gCallsB = 0;
        gBAtA.clear();
    }
    void TearDown() override {
        timerRemove();
        // timerRemove leaves the client table as it is, so the clients are taken out separately,
        // once for each slot, since one test fills them all with ClientA.
        for (int i = 0; i < kMaxClients; i++) {
            timerRemoveClient(ClientA);
            timerRemoveClient(ClientB);
        }
    }
};

TEST_F(TimerTest, Client120WhileBiosKeepsItsRate) {
    timerRegisterClient(ClientA, 120);
    EXPECT_EQ(pitDivisor(), 0x10000u) << "the rate waits for installation";
    timerInstall();
    // kPitClock / 120 with the fraction dropped.
    EXPECT_EQ(pitDivisor(), 9943u);
    const uint32_t ticks = BiosTicks();
    AdvanceSeconds(10);
    EXPECT_EQ(gCallsA, 1200);
    EXPECT_NEAR(double(BiosTicks() - ticks), 182.0, 1.0);  // 18.2 a second
}

TEST_F(TimerTest, Clients120And60) {
    timerRegisterClient(ClientA, 120);
    timerRegisterClient(ClientB, 60);
    timerInstall();
    EXPECT_EQ(pitDivisor(), 9943u);
    // Exactly ten interrupts. B, at half the rate, runs on the first and then on every second one,
    // after A.
    pitAdvance(10 * 9943);
    EXPECT_EQ(gCallsA, 10);
    EXPECT_EQ(gBAtA, (std::vector<int>{1, 3, 5, 7, 9}));
}

TEST_F(TimerTest, SlowClientKeepsTheStandardRate) {
    // 18 a second would need a divisor above 65,536, the most the timer can count. The client
    // therefore runs at the standard 18.2 a second: 182 calls in ten seconds, not 180.
    timerRegisterClient(ClientA, 18);
    timerInstall();
    EXPECT_EQ(pitDivisor(), 0x10000u);
    const uint32_t ticks = BiosTicks();
    AdvanceSeconds(10);
    EXPECT_EQ(gCallsA, 182) << "called on every interrupt";
    EXPECT_EQ(BiosTicks() - ticks, 182u);
}

TEST_F(TimerTest, SeventeenthRegistrationIgnored) {
    for (int i = 0; i < kMaxClients; i++) timerRegisterClient(ClientA, 30);
    // All 16 slots are taken. Had this client got in, the divisor would have dropped to 9943.
    timerRegisterClient(ClientB, 120);
    timerInstall();
    EXPECT_EQ(pitDivisor(), kPitClock / 30);
    AdvanceSeconds(1);
    EXPECT_EQ(gCallsB, 0);
    EXPECT_EQ(gCallsA, 16 * 30);
}

TEST_F(TimerTest, RegisteringWhileActiveRaisesTheRate) {
    timerInstall();
    EXPECT_EQ(pitDivisor(), 0x10000u);
    timerRegisterClient(ClientA, 60);
    EXPECT_EQ(pitDivisor(), kPitClock / 60);
    timerRegisterClient(ClientB, 120);
    EXPECT_EQ(pitDivisor(), 9943u);
    // The rate follows the fastest client left: with B at 40, A's 60 decides, and with A gone B's
    // 40 does.
    timerSetClientRate(ClientB, 40);
    EXPECT_EQ(pitDivisor(), kPitClock / 60);
    timerRemoveClient(ClientA);
    EXPECT_EQ(pitDivisor(), kPitClock / 40);
    timerRemoveClient(ClientB);
    EXPECT_EQ(pitDivisor(), 0x10000u);
}

// Global so that the trace callback needs no captures.
std::vector<std::pair<uint16_t, uint8_t>> gWrites;

TEST_F(TimerTest, RemoveRestoresOnceThenDoesNothing) {
    const PcInterruptHandler bios = pcGetVect(0x08);
    // Locks are compared with the count from before, which need not be 0.
    const int locked = dpmiLockedCount();
    timerRegisterClient(ClientA, 120);
    timerInstall();
    EXPECT_NE(pcGetVect(0x08), bios);
    EXPECT_EQ(dpmiLockedCount(), locked + 7);
    timerInstall();  // once only
    EXPECT_EQ(dpmiLockedCount(), locked + 7);

    gWrites.clear();
    pcSetPortTrace([](bool write, uint16_t port, uint8_t value) {
        if (write) gWrites.push_back({port, value});
    });
    timerRemove();
    // Removal writes the standard rate and nothing else; the second call must leave the ports
    // alone.
    EXPECT_EQ(gWrites,
              (std::vector<std::pair<uint16_t, uint8_t>>{{0x43, 0x36}, {0x40, 0}, {0x40, 0}}));
    gWrites.clear();
    timerRemove();
    pcSetPortTrace(nullptr);
    EXPECT_TRUE(gWrites.empty());
    EXPECT_EQ(pcGetVect(0x08), bios);
    EXPECT_EQ(pitDivisor(), 0x10000u);
    EXPECT_EQ(dpmiLockedCount(), locked);

    const int calls = gCallsA;
    AdvanceSeconds(1);
    EXPECT_EQ(gCallsA, calls) << "no client runs once removed";
}

TEST_F(TimerTest, RemoveReturnsToTheStandardRateForGood) {
    timerRegisterClient(ClientA, 120);
    timerInstall();
    timerRemove();
    timerRemoveClient(ClientA);
    timerRegisterClient(ClientB, 18);
    timerInstall();
    // ClientB needs no more than the standard rate, so a 9943 left over from ClientA would show
    // here.
    EXPECT_EQ(pitDivisor(), 0x10000u);
    const uint32_t ticks = BiosTicks();
    AdvanceSeconds(10);
    EXPECT_EQ(gCallsB, 182);
    EXPECT_EQ(BiosTicks() - ticks, 182u) << "the BIOS clock keeps its rate";
}

TEST_F(TimerTest, ReinstallKeepsTheClients) {
    timerRegisterClient(ClientA, 120);
    timerInstall();
    timerRemove();
    // The registration of ClientA has survived the removal, so installing again brings back its
    // rate without another call.
    timerInstall();
    EXPECT_EQ(pitDivisor(), 9943u);
    AdvanceSeconds(1);
    EXPECT_EQ(gCallsA, 120);
}

}  // namespace
