// scheduler.h - the scene table, the scene-order random generator and the
// scene clock: a random scene every 20 seconds with its cross-fade.
#pragma once

#include <cstdint>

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

// The scene time, fades and schedule; main thread only.
struct SceneClockRecord {
    uint32_t startTick;      // tick at the end of start-up
    float time;              // seconds since startTick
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
