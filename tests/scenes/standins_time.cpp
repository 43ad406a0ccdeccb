// standins_time.cpp - a millisecond tick the scene tests set by hand.
#include "platform/platform.h"
#include "tests/scenes/scene_test_support.h"

uint32_t StandInTick;

// The tick the test has set.
uint32_t GetTickCount32() {
    return StandInTick;
}
