// entry.h - the program's spine: start-up in its fixed order, the main loop,
// the shutdown, and the process-wide values of the shell.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

// The run flag: the main loop and the streaming thread run while it is
// non-zero. Starts at 1; once cleared it is never set again. Written by the
// main thread, read by both threads.
extern std::atomic<int32_t> KeepRunning;

// 1 for the 500 x 500 window, 2 for the double-size 1000 x 1000 window.
extern int32_t SizeFactor;

// The client area's position on the screen as last reported by WM_MOVE.
extern int16_t WindowX;
extern int16_t WindowY;

// The main window, the owner of every message box; null before it exists.
extern WindowHandle MainWindow;

// Runs the whole program: start-up, main loop, shutdown. Returns the process
// exit status: 0 after a normal end, non-zero when start-up failed.
int RunMusicDisc();

// Removes and dispatches every message waiting for the main window.
void PumpMessages();

// The graphics set-up of the start-up sequence.
void InitGraphics();

// Switches between the 500 x 500 and the 1000 x 1000 window, keeping its centre.
void ToggleDoubleSize();
