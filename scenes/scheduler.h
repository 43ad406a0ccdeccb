// scheduler.h - the scene table, the scene-order random generator and what
// runs the scene clock (scene_clock.h): a random scene every 20 seconds with
// its cross-fade.
#pragma once

#include <cstdint>

#include "scenes/scene_clock.h"

// One row of the scene table.
struct SceneEntry {
    void (*setUp)(); // builds the scene's static geometry; once at start-up; null ends the table
    void (*draw)();  // draws the scene for the current frame
    float reflex;    // reflection strength given to the shader while the scene is drawn
};

constexpr int SCENE_COUNT = 12;
// The twelve scenes followed by a terminating row of nulls.
extern const SceneEntry SceneTable[SCENE_COUNT + 1];

// The set-up of a scene that needs none.
void EmptySetUp();

// The taus88 generator's state.
struct RandomStateRecord {
    uint32_t s1; // first component
    uint32_t s2; // second component (seeded 0, stays 0)
    uint32_t s3; // third component
};
extern RandomStateRecord RandomState;

// Seeds the generator from startTick and discards one output.
void SeedRandom();
// One step of the generator.
uint32_t NextRandom();
// Starts the show with a fresh random scene and its fade-in.
void StartSceneSchedule();
// Stops the show; the fades fall to 0.
void StopSceneSchedule();
// The current scene fades out over 1.5 s, then the next one comes; ends a hold.
void SkipToNextScene();
// Keeps the current scene until skipped or the show restarts.
void HoldScene();
// Brings time, fades and the current scene up to date; once per loop turn.
void UpdateSceneClock();
