// thread.cpp (Win32) - threads created suspended (CreateThread with
// CREATE_SUSPENDED), THREAD_PRIORITY_TIME_CRITICAL, ResumeThread, and
// WaitForSingleObject with a time limit.
//
// Limitations: a thread that does not end within the wait keeps running.
// Depends on: kernel32.
#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <new>

// One thread: its handle and what it runs.
struct PlatformThread {
    HANDLE handle;           // the Win32 thread handle
    ThreadFunction function; // what the thread runs once resumed
    void* argument;          // its argument
};

// The thread's body: runs the function and returns its result as exit code.
static DWORD WINAPI RunThread(LPVOID argument) {
    PlatformThread* thread = (PlatformThread*)argument;
    return thread->function(thread->argument);
}

// CreateThread with CREATE_SUSPENDED.
PlatformThread* CreateSuspendedThread(ThreadFunction function, void* argument) {
    PlatformThread* thread = new (std::nothrow) PlatformThread{nullptr, function, argument};
    if (!thread) return nullptr;
    thread->handle = CreateThread(nullptr, 0, RunThread, thread, CREATE_SUSPENDED, nullptr);
    if (!thread->handle) {
        delete thread;
        return nullptr;
    }
    return thread;
}

// SetThreadPriority with THREAD_PRIORITY_TIME_CRITICAL.
void SetThreadTimeCritical(PlatformThread* thread) {
    SetThreadPriority(thread->handle, THREAD_PRIORITY_TIME_CRITICAL);
}

// ResumeThread.
void ResumeSuspendedThread(PlatformThread* thread) {
    ResumeThread(thread->handle);
}

// The record and handle stay: the thread may still be running after a timeout.
bool WaitForThread(PlatformThread* thread, uint32_t milliseconds) {
    return WaitForSingleObject(thread->handle, milliseconds) == WAIT_OBJECT_0;
}
