// thread.cpp - threads created suspended, raised to time-critical priority as
// far as the system allows, resumed, and waited for with a time limit.
//
// POSIX threads: the new thread records its kernel id and then waits for the
// start signal before it runs its function. Time-critical is the rule of
// scheduling.h (SCHED_RR 1, else the lowest nice value allowed, else as it
// is). Shared by both backends: no device needed.
//
// Over: pthread_create, pthread_join and pthread_detach; RaiseToTimeCritical
// (scheduling.h) on the thread's handle and kernel id; a mutex and a
// condition variable for the kernel id's report, the start signal and the
// timed wait.
// Limitations: a thread that does not end within the wait keeps running; it is
// not killed (the process ends soon after).
// Depends on: POSIX threads and Linux's scheduler calls; nothing of SDL.
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/platform.h"
#include "platform/posix/scheduling.h"

// One thread and its hand-shakes with the creator.
struct PlatformThread {
    pthread_t handle;                // the POSIX thread
    ThreadFunction function;         // what the thread runs once resumed
    void* argument;                  // its argument
    std::mutex mutex;                // guards the fields below
    std::condition_variable changed; // signalled when any of them changes
    pid_t kernelId;                  // the thread's id for setpriority; 0 until it runs
    bool resumed;                    // the start signal
    bool finished;                   // the function has returned
    bool released;                   // joined or detached: the handle is no longer ours
    uint32_t result;                 // what the function returned
};

// The thread's body: report in, wait for the start signal, run, report the end.
static void* RunThread(void* argument) {
    PlatformThread* thread = (PlatformThread*)argument;
    {
        std::unique_lock<std::mutex> lock(thread->mutex);
        thread->kernelId = CallingThreadKernelId();
        thread->changed.notify_all();
        thread->changed.wait(lock, [thread] { return thread->resumed; });
    }
    uint32_t result = thread->function(thread->argument);
    std::lock_guard<std::mutex> lock(thread->mutex);
    thread->result = result;
    thread->finished = true;
    thread->changed.notify_all();
    return nullptr;
}

// Creates the thread and waits until it stands at its start signal.
PlatformThread* CreateSuspendedThread(ThreadFunction function, void* argument) {
    PlatformThread* thread = new (std::nothrow) PlatformThread();
    if (!thread) return nullptr;
    thread->function = function;
    thread->argument = argument;
    if (pthread_create(&thread->handle, nullptr, RunThread, thread) != 0) {
        delete thread;
        return nullptr;
    }
    std::unique_lock<std::mutex> lock(thread->mutex);
    thread->changed.wait(lock, [thread] { return thread->kernelId != 0; });
    return thread;
}

// The rule of scheduling.h; the thread keeps it for its whole life.
void SetThreadTimeCritical(PlatformThread* thread) {
    RaiseToTimeCritical(thread->handle, thread->kernelId);
}

// Gives the start signal.
void ResumeSuspendedThread(PlatformThread* thread) {
    std::lock_guard<std::mutex> lock(thread->mutex);
    thread->resumed = true;
    thread->changed.notify_all();
}

// Waits at most the given time; a thread still running then is detached.
bool WaitForThread(PlatformThread* thread, uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(thread->mutex);
    bool ended = thread->changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                          [thread] { return thread->finished; });
    if (!thread->released) {
        // The function has returned, so the join only waits for the thread's exit.
        if (ended)
            pthread_join(thread->handle, nullptr);
        else
            pthread_detach(thread->handle);
        thread->released = true;
    }
    return ended;
}
