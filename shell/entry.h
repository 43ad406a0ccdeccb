// entry.h - the program's spine: start-up in its fixed order, the main loop,
// the shutdown. The process-wide values the shell writes (the run flag, the
// window, its size and position) are declared in common/shared_values.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/shared_values.h"
#include "platform/platform.h"

// Runs the whole program: start-up, main loop, shutdown. Returns the process
// exit status: 0 after a normal end, non-zero when start-up failed.
int RunMusicDisc();

// Removes and dispatches every message waiting for the main window.
void PumpMessages();

// The graphics set-up of the start-up sequence.
void InitGraphics();
