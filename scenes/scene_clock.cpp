// scene_clock.cpp - the one scene clock (scene_clock.h), zero until the
// shell sets its start tick and the scheduler runs it.
#include "scenes/scene_clock.h"

SceneClockRecord SceneClock;
