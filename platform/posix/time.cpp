// time.cpp - the millisecond tick and the sleep, over the POSIX monotonic clock
// (usable from any thread, before or without SDL).
//
// Over: clock_gettime(CLOCK_MONOTONIC), nanosleep.
// Limitations: the tick wraps after 49.7 days, as the desktop's does.
// Depends on: POSIX only.
#include <ctime>

#include "platform/platform.h"

uint32_t GetTickCount32() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t milliseconds = (uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u;
    return (uint32_t)milliseconds;
}

void SleepMilliseconds(uint32_t milliseconds) {
    timespec wait = {(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
    }
}
