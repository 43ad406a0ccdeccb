// doubles_scheduler.cpp - doubles of the scene schedule's start and stop
// that only count their calls.
#include "tests/support/doubles_scheduler.h"

#include "scenes/scheduler.h"

ScheduleCalls StandinSchedule;

// Counts a start.
void StartSceneSchedule() {
    StandinSchedule.starts++;
}

// Counts a stop.
void StopSceneSchedule() {
    StandinSchedule.stops++;
}
