// scheduling.h - making a thread time-critical on Linux, and giving it back
// its scheduling: the one rule for the streaming thread (thread.cpp) and for
// the threads SDL's audio start creates (sdl/sound.cpp). Internal to
// platform/; the system sees only platform.h.
#pragma once

#include <pthread.h>
#include <sched.h>
#include <sys/types.h>

// How a thread was scheduled: restored by RestoreScheduling.
struct ThreadScheduling {
    int policy;        // its policy
    sched_param param; // its parameters
    int nice;          // its nice value
    bool raised;       // true when RaiseToTimeCritical changed something
};

// Time-critical: the lowest real-time priority (SCHED_RR 1), above every
// ordinary thread and below the sound server's own real-time threads; without
// the right to real-time scheduling, the lowest nice value RLIMIT_NICE allows
// when it is below the thread's own; else the thread stays as it is. handle
// and kernelId name the same thread. Returns how it was scheduled before.
ThreadScheduling RaiseToTimeCritical(pthread_t handle, pid_t kernelId);

// Gives the thread the scheduling it had before RaiseToTimeCritical.
void RestoreScheduling(pthread_t handle, pid_t kernelId, const ThreadScheduling& before);

// The kernel id of the calling thread.
pid_t CallingThreadKernelId();
