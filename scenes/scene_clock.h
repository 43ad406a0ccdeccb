// scene_clock.h - the scene clock: the show's time, frame delta, the current
// and next scene and their fades. The scheduler (scheduler.cpp) writes it
// once per loop turn; the scenes read its time and visibility as they draw.
#pragma once

#include <cstdint>

// The scene time, fades and schedule; main thread only.
struct SceneClockRecord {
    uint32_t startTick;      // tick time counts from: the end of start-up, moved on at times
    float time;              // seconds since startTick; starts again from 0 after hours
    float controlTime;       // copy of time for the control colour animation
    float frameDelta;        // time minus its previous value
    int32_t showActive;      // 1 while the schedule runs
    uint32_t sceneCount;     // table rows counted at start-up (12)
    int32_t currentScene;    // row drawn now
    int32_t nextScene;       // row that follows; already chosen
    uint32_t lastSwitchTick; // tick at which the current scene was due to start
    uint32_t nextSwitchTick; // tick of the next switch; 0xFFFFFFFF: held
    float fadeIn;            // 0..1
    float fadeOut;           // 0..1
    float visibility;        // min(fadeIn, fadeOut)
};
extern SceneClockRecord SceneClock;
