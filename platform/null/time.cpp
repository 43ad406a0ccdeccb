// time.cpp - the null backend's tick: the real monotonic clock, or a value a
// test has frozen, which each sleep then advances by the time slept.
//
// Depends on: clock_gettime (POSIX) or the Windows tick, nothing else.
#include <atomic>
#include <ctime>

#include "platform/null/null_window.h"
#include "platform/platform.h"

// The frozen tick; used while TickFrozen is set.
static std::atomic<uint32_t> FrozenTick{0};
static std::atomic<bool> TickFrozen{false};

void NullSetTick(uint32_t tick) {
    FrozenTick.store(tick);
    TickFrozen.store(true);
}

void NullUseRealTick() {
    TickFrozen.store(false);
}

uint32_t GetTickCount32() {
    if (TickFrozen.load()) return FrozenTick.load();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint32_t)((uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u);
}

// Really sleeps, so threads keep their pace; a frozen tick moves on by the time slept.
void SleepMilliseconds(uint32_t milliseconds) {
    if (TickFrozen.load()) FrozenTick.fetch_add(milliseconds);
    timespec wait = {(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
    }
}
