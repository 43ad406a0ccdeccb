// standins_scene_clock.cpp - the scene clock record alone, for scene tests.
// The scheduler's own unit also holds the scene table, which would bring
// every scene and the player into a test of one scene; the tests set the
// clock's fields by hand instead.
#include "scenes/scheduler.h"

SceneClockRecord SceneClock;
