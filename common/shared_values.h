// shared_values.h - the process-wide values that several subsystems read:
// the run flag, the main window and its size and position, and the player's
// state. They are declared here, below every reader, so that the sound path
// and the player need not reach up into the shell, and defined beside them
// (shared_values.cpp); the shell writes the window values and the run flag,
// the player its state.
//
// Threads: KeepRunning is read by both threads and written by the main thread
// only (a relaxed atomic: once cleared it is never set again). Every other
// value here belongs to the main thread.
#pragma once

#include <atomic>
#include <cstdint>

struct PlatformWindow;                // opaque: the one main window (platform/)
using WindowHandle = PlatformWindow*; // null when there is no window

// The run flag: the main loop and the streaming thread run while it is
// non-zero. Starts at 1; once cleared it is never set again.
extern std::atomic<int32_t> KeepRunning;

// The main window, the owner of every message box; null before it exists.
extern WindowHandle MainWindow;

// 1 for the 500 x 500 window, 2 for the double-size 1000 x 1000 window.
extern int32_t SizeFactor;

// The client area's position on the screen as last reported by WM_MOVE.
extern int16_t WindowX;
extern int16_t WindowY;

// Player states.
enum : int32_t {
    PS_STARTING = 0, // a restart has been handed over; waiting for the sound to run
    PS_RESUMING = 1, // a resume with a 10-frame fade-in has been handed over
    PS_PLAYING = 2,  // the sound runs
    PS_PAUSED = 3,   // faded out; the shown position is frozen
    PS_JUMPING = 4,  // fading out before a restart at a section's first frame
    PS_SEEKING = 5,  // fading out before a restart at a seek point
    PS_QUITTING = 6, // fading out before the program ends
    PS_STOPPED = 7,  // faded out; scenes off; shown position at frame 0
};

// The player's state number (PS_*); written by the player, main thread only.
extern int32_t PlayerState;
