// doubles_scheduler.h - counts of the scene schedule's starts and stops.
#pragma once

#include <cstdint>

// How often the player started and stopped the scene schedule.
struct ScheduleCalls {
    int32_t starts; // StartSceneSchedule calls
    int32_t stops;  // StopSceneSchedule calls
};
extern ScheduleCalls StandinSchedule;
