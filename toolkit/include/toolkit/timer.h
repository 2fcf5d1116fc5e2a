// Timer: takes over interrupt 08h, runs the interval timer at the fastest
// client's rate and calls each client at its own rate, while the BIOS clock
// keeps its ticks at the standard rate of about 18.2 a second.
#pragma once
#include <cstdint>

using TIMER_CLIENT = void (*)();

struct CLIENT_INFO {
    TIMER_CLIENT function;
    int32_t count;
    int32_t rate;
};

inline constexpr int kMaxClients = 16;

void timerRegisterClient(TIMER_CLIENT function, int32_t rate);  // a 17th is ignored
void timerRemoveClient(TIMER_CLIENT function);
void timerSetClientRate(TIMER_CLIENT function, int32_t rate);
void timerInstall();  // once; a second call does nothing
void timerRemove();   // does nothing when not installed
void timerSetRate(int32_t rate);
