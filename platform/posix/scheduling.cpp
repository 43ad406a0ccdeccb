// scheduling.cpp - the time-critical rule of scheduling.h over Linux's
// scheduler calls.
//
// Over: pthread_getschedparam/pthread_setschedparam (SCHED_RR), getrlimit
// (RLIMIT_NICE), getpriority/setpriority by kernel thread id (on Linux a nice
// value belongs to one thread), gettid.
// Depends on: POSIX threads and Linux's scheduler calls; nothing of SDL.
#include "platform/posix/scheduling.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

ThreadScheduling RaiseToTimeCritical(pthread_t handle, pid_t kernelId) {
    ThreadScheduling before{};
    pthread_getschedparam(handle, &before.policy, &before.param);
    errno = 0;
    before.nice = getpriority(PRIO_PROCESS, (id_t)kernelId);
    bool niceKnown = errno == 0;
    sched_param realTime{};
    realTime.sched_priority = sched_get_priority_min(SCHED_RR);
    if (pthread_setschedparam(handle, SCHED_RR, &realTime) == 0) {
        before.raised = true;
        return before;
    }
    // RLIMIT_NICE allows nice values down to 20 - limit.
    rlimit limit{};
    int lowest = 0;
    if (getrlimit(RLIMIT_NICE, &limit) == 0)
        lowest = limit.rlim_cur >= 40 ? -20 : 20 - (int)limit.rlim_cur;
    if (niceKnown && lowest < before.nice && setpriority(PRIO_PROCESS, (id_t)kernelId, lowest) == 0)
        before.raised = true;
    return before;
}

void RestoreScheduling(pthread_t handle, pid_t kernelId, const ThreadScheduling& before) {
    if (!before.raised) return;
    pthread_setschedparam(handle, before.policy, &before.param);
    setpriority(PRIO_PROCESS, (id_t)kernelId, before.nice);
}

pid_t CallingThreadKernelId() {
    return (pid_t)syscall(SYS_gettid);
}
