// scheduler.cpp - the scene table, the taus88 generator that picks the scene
// order, and the scene clock: time, frame delta, the 2.5 s fade-in and 1.5 s
// fade-out around each 20 s scene, skipping and holding.
//
// The clock runs on the 32-bit millisecond tick. Switch times are compared
// by their signed distance from now, so the schedule keeps its 20 s rhythm
// when the tick counter wraps (every 49.7 days); HELD_TICK is never reached.
// The time is a float, whose steps grow with it (2 s after a year), and
// counted from startTick it would fall back to 0 at the tick's wrap: so it
// starts again from 0 once it has passed four hours, at the next scene
// switch, where no scene is seen (or at once while the show is off; a scene
// held for another four hours takes the cut). frameDelta is counted as if the
// time had gone on. A fade-in's start is kept at
// most its length behind now, so a scene held for weeks stays faded in.
#include "scenes/scheduler.h"

#include "audio/sound.h"
#include "common/shared_values.h"
#include "platform/platform.h"
#include "scenes/knot_tube.h"
#include "scenes/lathe_scenes.h"
#include "scenes/lattice_scenes.h"
#include "scenes/six_sided_scenes.h"
#include "scenes/torus_scenes.h"

namespace {

constexpr uint32_t HELD_TICK = 0xFFFFFFFF;      // nextSwitchTick of a held scene
constexpr uint32_t SCENE_TICKS = 20000;         // a scene's length
constexpr uint32_t SKIP_TICKS = 1500;           // fade-out after a skip
constexpr float TICK_SECONDS = 0.001f;          // seconds per tick
constexpr float FADE_IN_RATE = 0.0004f;         // 1 / 2500 ms
constexpr float FADE_OUT_RATE = 0.00066666666f; // 1 / 1500 ms
constexpr uint32_t FADE_IN_TICKS = 2500;        // a fade-in's length
// The time starts again from 0 at the first switch past this many ticks, or
// past the second limit in any case.
constexpr uint32_t TIME_SOFT_LIMIT_TICKS = 4 * 3600 * 1000;
constexpr uint32_t TIME_HARD_LIMIT_TICKS = 8 * 3600 * 1000;

// A switch tick some ticks from now that never reads as held.
uint32_t SwitchTickAfter(uint32_t now, uint32_t ticks) {
    const uint32_t tick = now + ticks;
    return tick == HELD_TICK ? 0 : tick;
}

// Limits a fade value to 0..1.
float ClampFade(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// A scene index from one generator output; row 0 while no rows are counted.
int32_t RandomScene() {
    const uint32_t r = NextRandom();
    return SceneClock.sceneCount == 0 ? 0 : static_cast<int32_t>((r >> 10) % SceneClock.sceneCount);
}

} // namespace

// >> Scene table

// clang-format off
const SceneEntry SceneTable[SCENE_COUNT + 1] = {
    // setUp                 draw                   reflex
    {KnotTubeSetUp,          KnotTubeDraw,          0.18f}, //  0 knot tube
    {RingStackSetUp,         RingStackDraw,         0.18f}, //  1 ring stack
    {NestedRingsSetUp,       NestedRingsDraw,       0.18f}, //  2 nested rings
    {EmptySetUp,             SpectrumLensDraw,      0.08f}, //  3 spectrum lens
    {CurlingStarSetUp,       CurlingStarDraw,       0.16f}, //  4 curling star
    {TwistedBarSetUp,        TwistedBarDraw,        0.12f}, //  5 twisted bar
    {EmptySetUp,             BassHistorySphereDraw, 0.18f}, //  6 bass history sphere
    {HoneycombSetUp,         HoneycombDraw,         0.04f}, //  7 honeycomb
    {SpeakerCubeSetUp,       SpeakerCubeDraw,       0.03f}, //  8 speaker cube
    {CubeLatticeSetUp,       CubeLatticeDraw,       0.05f}, //  9 cube lattice
    {SpectrumSphereSetUp,    SpectrumSphereDraw,    0.18f}, // 10 spectrum sphere
    {SpectrumSpindleSetUp,   SpectrumSpindleDraw,   0.18f}, // 11 spectrum spindle
    {nullptr,                nullptr,               0.0f},  // end of the table
};
// clang-format on

// Rows 3 and 6 draw from tables other rows build.
void EmptySetUp() {}

// >> Random scene order

RandomStateRecord RandomState;

// s2 is seeded 0 and stays 0; the first output is thrown away.
void SeedRandom() {
    RandomState.s1 = SceneClock.startTick;
    RandomState.s2 = 0;
    RandomState.s3 = ~SceneClock.startTick;
    NextRandom();
}

// One step of the combined Tausworthe generator taus88.
uint32_t NextRandom() {
    RandomStateRecord& r = RandomState;
    r.s1 = ((r.s1 & 0xFFFFFFFEu) << 12) ^ (((r.s1 << 13) ^ r.s1) >> 19);
    r.s2 = ((r.s2 & 0xFFFFFFF8u) << 4) ^ (((r.s2 << 2) ^ r.s2) >> 25);
    r.s3 = ((r.s3 & 0xFFFFFFF0u) << 17) ^ (((r.s3 << 3) ^ r.s3) >> 11);
    return r.s1 ^ r.s2 ^ r.s3;
}

// >> Schedule

// Due now, so the next clock update switches to the chosen scene and fades it
// in.
void StartSceneSchedule() {
    SceneClock.showActive = 1;
    SceneClock.nextSwitchTick = SwitchTickAfter(GetTickCount32(), 0);
    const int32_t scene = RandomScene();
    SceneClock.nextScene = scene;
    SceneClock.currentScene = scene;
}

// The fades fall to 0 at the next update; nothing else changes.
void StopSceneSchedule() {
    SceneClock.showActive = 0;
}

// Fade out over 1.5 s from now, then switch.
void SkipToNextScene() {
    SceneClock.nextSwitchTick = SwitchTickAfter(GetTickCount32(), SKIP_TICKS);
}

// Never switch; the fade-out returns to full.
void HoldScene() {
    SceneClock.nextSwitchTick = HELD_TICK;
}

// >> Clock

// Time and frame delta, then the switch and the three fade values.
void UpdateSceneClock() {
    SceneClockRecord& c = SceneClock;
    const uint32_t now = GetTickCount32();
    const float oldTime = c.time;
    const uint32_t sinceStart = now - c.startTick;
    const float unmovedTime = static_cast<float>(static_cast<double>(sinceStart) * TICK_SECONDS);
    const bool due =
        c.nextSwitchTick != HELD_TICK && static_cast<int32_t>(now - c.nextSwitchTick) >= 0;
    if (sinceStart >= TIME_HARD_LIMIT_TICKS ||
        (sinceStart >= TIME_SOFT_LIMIT_TICKS && (c.showActive == 0 || due)))
        c.startTick = now;
    c.time = static_cast<float>(static_cast<double>(now - c.startTick) * TICK_SECONDS);
    c.controlTime = c.time;
    c.frameDelta = unmovedTime - oldTime; // as if the time had not started again

    if (c.showActive == 0) {
        c.fadeOut = 0.0f;
        c.fadeIn = 0.0f;
        c.visibility = 0.0f;
        return;
    }

    const bool held = c.nextSwitchTick == HELD_TICK;
    if (due) {
        c.lastSwitchTick = c.nextSwitchTick;
        c.nextSwitchTick = SwitchTickAfter(now, SCENE_TICKS);
        c.currentScene = c.nextScene;
        if (c.sceneCount > 1) {
            do {
                c.nextScene = RandomScene();
            } while (c.nextScene == c.currentScene);
        }
    }

    if (now - c.lastSwitchTick > FADE_IN_TICKS) c.lastSwitchTick = now - FADE_IN_TICKS;
    c.fadeIn =
        ClampFade(static_cast<float>(static_cast<double>(now - c.lastSwitchTick) * FADE_IN_RATE));

    if (PlayerState == PS_QUITTING || PlayerState == PS_STOPPED) {
        const int32_t level = FadeRamp.level.load(std::memory_order_relaxed);
        c.fadeOut = ClampFade(static_cast<float>(level * (1.0 / 65536.0)));
    } else if (held) {
        c.fadeOut = 1.0f;
    } else {
        c.fadeOut = ClampFade(
            static_cast<float>(static_cast<double>(c.nextSwitchTick - now) * FADE_OUT_RATE));
    }

    c.visibility = c.fadeIn < c.fadeOut ? c.fadeIn : c.fadeOut;
}
