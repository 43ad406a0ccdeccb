// time.cpp (Win32) - the millisecond tick (timeGetTime) and the sleep (Sleep).
//
// The system timer's period is set to 1 ms once, so that Sleep(10) sleeps
// about 10 ms and the tick moves in 1 ms steps instead of the default 15.6.
//
// Over: timeBeginPeriod, timeGetTime, Sleep.
// Limitations: the tick wraps after 49.7 days.
// Depends on: winmm, kernel32.
#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <mmsystem.h>

// Sets the 1 ms timer period on the first use of the tick or the sleep.
static void UseFineTimer() {
    static const bool set = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)set;
}

// timeGetTime: milliseconds since Windows started, wrapping at 2^32.
uint32_t GetTickCount32() {
    UseFineTimer();
    return timeGetTime();
}

// Sleep.
void SleepMilliseconds(uint32_t milliseconds) {
    UseFineTimer();
    Sleep(milliseconds);
}
