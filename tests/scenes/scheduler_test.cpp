// scheduler_test.cpp - the scene table, the scene order for a start tick, the
// fade cycle, skipping, holding, the fades while quitting or stopped, and the
// schedule across a wrap of the tick counter.
#include <gtest/gtest.h>

#include "audio/sound.h"
#include "harness/scene_fixture.h"
#include "platform/null/null_window.h"
#include "player/player.h"
#include "scenes/knot_tube.h"
#include "scenes/lathe_scenes.h"
#include "scenes/scheduler.h"
#include "scenes/torus_scenes.h"

namespace {

// Start-up as the program does it, at the given tick, playing at full volume.
void StartShowAt(uint32_t tick) {
    SceneClock = SceneClockRecord{};
    SceneClock.sceneCount = SCENE_COUNT;
    SceneClock.startTick = tick;
    NullSetTick(tick);
    PlayerState = PS_PLAYING;
    FadeRamp.level.store(65536);
    SeedRandom();
    StartSceneSchedule();
}

// One main-loop turn at the given tick.
void UpdateAt(uint32_t tick) {
    NullSetTick(tick);
    UpdateSceneClock();
}

TEST(SceneTable, TwelveRowsWithTheirReflexThenTheEnd) {
    struct Row {
        void (*setUp)();
        void (*draw)();
        float reflex;
    };
    const Row expected[SCENE_COUNT] = {
        {KnotTubeSetUp, KnotTubeDraw, 0.18f},
        {RingStackSetUp, RingStackDraw, 0.18f},
        {NestedRingsSetUp, NestedRingsDraw, 0.18f},
        {EmptySetUp, SpectrumLensDraw, 0.08f},
        {nullptr, nullptr, 0.16f}, // other unit's scene: only its reflex is checked
        {nullptr, nullptr, 0.12f},
        {EmptySetUp, BassHistorySphereDraw, 0.18f},
        {nullptr, nullptr, 0.04f},
        {nullptr, nullptr, 0.03f},
        {nullptr, nullptr, 0.05f},
        {SpectrumSphereSetUp, SpectrumSphereDraw, 0.18f},
        {SpectrumSpindleSetUp, SpectrumSpindleDraw, 0.18f},
    };
    int counted = 0;
    while (SceneTable[counted].setUp != nullptr) counted++;
    EXPECT_EQ(counted, SCENE_COUNT);
    for (int row = 0; row < SCENE_COUNT; row++) {
        SCOPED_TRACE(row);
        EXPECT_NE(SceneTable[row].draw, nullptr);
        EXPECT_EQ(SceneTable[row].reflex, expected[row].reflex);
        if (expected[row].setUp != nullptr) {
            EXPECT_EQ(SceneTable[row].setUp, expected[row].setUp);
            EXPECT_EQ(SceneTable[row].draw, expected[row].draw);
        }
    }
    EXPECT_EQ(SceneTable[SCENE_COUNT].draw, nullptr);
    EXPECT_EQ(SceneTable[SCENE_COUNT].reflex, 0.0f);
    EXPECT_EQ(static_cast<double>(SceneTable[0].reflex), 0.18000000715255737);
}

TEST(SceneOrder, FollowsFromTheStartTick) {
    // The first scenes for a start tick, worked out by hand from taus88 with
    // s1 = tick, s2 = 0, s3 = ~tick and the first output discarded.
    struct Case {
        uint32_t tick;
        int32_t scenes[6];
    };
    const Case cases[] = {
        {0x00000000, {7, 8, 0, 2, 8, 6}},
        {0x00000001, {7, 8, 0, 2, 8, 6}}, // the lowest bit of s1 never matters
        {0x0001E240, {11, 0, 5, 8, 0, 11}},
        {0x80000000, {7, 8, 0, 7, 9, 11}},
        {0xDEADBEEF, {8, 9, 11, 7, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tick);
        StartShowAt(c.tick);
        uint32_t now = c.tick;
        for (int k = 0; k < 6; k++) {
            UpdateAt(now);
            EXPECT_EQ(SceneClock.currentScene, c.scenes[k]) << "scene " << k;
            now += 20000;
        }
        EXPECT_EQ(RandomState.s2, 0u);
    }
}

TEST(SceneOrder, NeverTheSameSceneTwiceInARowAndEveryRowComes) {
    StartShowAt(987654321);
    uint32_t now = 987654321;
    UpdateAt(now);
    int32_t previous = SceneClock.currentScene;
    int seen[SCENE_COUNT] = {};
    for (int k = 0; k < 500; k++) {
        now += 20000;
        UpdateAt(now);
        const int32_t scene = SceneClock.currentScene;
        ASSERT_GE(scene, 0);
        ASSERT_LT(scene, SCENE_COUNT);
        ASSERT_NE(scene, previous) << "switch " << k;
        ASSERT_NE(SceneClock.nextScene, scene);
        seen[scene]++;
        previous = scene;
    }
    for (int row = 0; row < SCENE_COUNT; row++) EXPECT_GT(seen[row], 0) << row;
}

TEST(SceneClock, FadeCycleOfOneScene) {
    const uint32_t t0 = 50000;
    StartShowAt(t0);
    UpdateAt(t0);
    EXPECT_EQ(SceneClock.lastSwitchTick, t0);
    EXPECT_EQ(SceneClock.nextSwitchTick, t0 + 20000);
    const int32_t first = SceneClock.currentScene;

    struct Case {
        uint32_t after;
        float fadeIn, fadeOut, visibility;
    };
    const Case cases[] = {
        {0, 0.0f, 1.0f, 0.0f},
        {1250, 0.5f, 1.0f, 0.5f},
        {2500, 1.0f, 1.0f, 1.0f},
        {10000, 1.0f, 1.0f, 1.0f},
        {18500, 1.0f, 1.0f, 1.0f},
        {19250, 1.0f, 0.5f, 0.5f},
        {19999, 1.0f, 1.0f / 1500.0f, 1.0f / 1500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        UpdateAt(t0 + c.after);
        EXPECT_NEAR(SceneClock.fadeIn, c.fadeIn, 1e-5);
        EXPECT_NEAR(SceneClock.fadeOut, c.fadeOut, 1e-5);
        EXPECT_NEAR(SceneClock.visibility, c.visibility, 1e-5);
        EXPECT_LE(SceneClock.fadeIn, 1.0f);
        EXPECT_LE(SceneClock.fadeOut, 1.0f);
        EXPECT_EQ(SceneClock.currentScene, first);
    }

    // The switch comes on the first turn at or after its tick; the fade-in
    // counts from the due tick, the next switch from the turn.
    UpdateAt(t0 + 20037);
    EXPECT_NE(SceneClock.currentScene, first);
    EXPECT_EQ(SceneClock.lastSwitchTick, t0 + 20000);
    EXPECT_EQ(SceneClock.nextSwitchTick, t0 + 40037);
    EXPECT_NEAR(SceneClock.fadeIn, 37 * 0.0004f, 1e-6);
    EXPECT_NEAR(SceneClock.time, (20037 * 0.001f), 1e-4);
}

TEST(SceneClock, TimeAndFrameDelta) {
    StartShowAt(1000);
    UpdateAt(1000);
    EXPECT_EQ(SceneClock.time, 0.0f);
    UpdateAt(1040);
    EXPECT_NEAR(SceneClock.time, 0.04f, 1e-6);
    EXPECT_NEAR(SceneClock.frameDelta, 0.04f, 1e-6);
    EXPECT_EQ(SceneClock.controlTime, SceneClock.time);
    UpdateAt(1040);
    EXPECT_EQ(SceneClock.frameDelta, 0.0f);
}

TEST(SceneClock, SkipFadesOutThenSwitches) {
    const uint32_t t0 = 7000;
    StartShowAt(t0);
    UpdateAt(t0);
    UpdateAt(t0 + 5000);
    const int32_t first = SceneClock.currentScene;
    SkipToNextScene(); // N pressed 5 s into the scene
    UpdateAt(t0 + 5000);
    EXPECT_FLOAT_EQ(SceneClock.fadeOut, 1.0f);
    UpdateAt(t0 + 5750);
    EXPECT_NEAR(SceneClock.fadeOut, 0.5f, 1e-5);
    UpdateAt(t0 + 6499);
    EXPECT_EQ(SceneClock.currentScene, first);
    EXPECT_NEAR(SceneClock.fadeOut, 1.0f / 1500.0f, 1e-6);
    UpdateAt(t0 + 6520);
    EXPECT_NE(SceneClock.currentScene, first);
    EXPECT_EQ(SceneClock.lastSwitchTick, t0 + 6500);
    UpdateAt(t0 + 6500 + 2499);
    EXPECT_LT(SceneClock.fadeIn, 1.0f);
    UpdateAt(t0 + 6500 + 2500);
    EXPECT_EQ(SceneClock.fadeIn, 1.0f);
}

TEST(SceneClock, HoldKeepsTheSceneAtFullUntilSkipped) {
    const uint32_t t0 = 3000;
    StartShowAt(t0);
    UpdateAt(t0);
    const int32_t first = SceneClock.currentScene;
    UpdateAt(t0 + 19000); // fading out
    EXPECT_LT(SceneClock.fadeOut, 1.0f);
    HoldScene();
    UpdateAt(t0 + 19001);
    EXPECT_EQ(SceneClock.fadeOut, 1.0f);
    for (uint32_t later : {20000u, 60000u, 10000000u}) {
        UpdateAt(t0 + later);
        EXPECT_EQ(SceneClock.currentScene, first);
        EXPECT_EQ(SceneClock.visibility, 1.0f);
    }
    // Near the end of the tick range a held scene still stays.
    UpdateAt(0xFFFFFFFF);
    EXPECT_EQ(SceneClock.currentScene, first);
    UpdateAt(t0 + 10000000);
    SkipToNextScene();
    UpdateAt(t0 + 10001500);
    EXPECT_NE(SceneClock.currentScene, first);
}

TEST(SceneClock, FadesFollowTheRampWhileQuittingOrStopped) {
    struct Case {
        int32_t state;
        uint32_t after; // ticks into the scene
        int32_t level;
        float fadeOut, visibility;
    };
    const Case cases[] = {
        {PS_QUITTING, 5000, 65536, 1.0f, 1.0f},   {PS_QUITTING, 5000, 32768, 0.5f, 0.5f},
        {PS_QUITTING, 5000, 0, 0.0f, 0.0f},       {PS_QUITTING, 500, 65536, 1.0f, 0.2f},
        {PS_STOPPED, 5000, 16384, 0.25f, 0.25f},  {PS_STOPPED, 5000, -3000, 0.0f, 0.0f},
        {PS_STOPPED, 19600, 49152, 0.75f, 0.75f}, // the ramp, not the switch fade-out
        {PS_PAUSED, 19250, 0, 0.5f, 0.5f},        // other states: the switch fade-out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        SCOPED_TRACE(c.state);
        StartShowAt(100);
        UpdateAt(100);
        PlayerState = c.state;
        FadeRamp.level.store(c.level);
        UpdateAt(100 + c.after);
        EXPECT_NEAR(SceneClock.fadeOut, c.fadeOut, 1e-5);
        EXPECT_NEAR(SceneClock.visibility, c.visibility, 1e-5);
    }
    PlayerState = PS_PLAYING;
}

TEST(SceneClock, StoppedShowHasNoFadesButTimeRuns) {
    StartShowAt(500);
    UpdateAt(500);
    UpdateAt(8000);
    StopSceneSchedule();
    UpdateAt(8100);
    EXPECT_EQ(SceneClock.showActive, 0);
    EXPECT_EQ(SceneClock.fadeIn, 0.0f);
    EXPECT_EQ(SceneClock.fadeOut, 0.0f);
    EXPECT_EQ(SceneClock.visibility, 0.0f);
    EXPECT_NEAR(SceneClock.frameDelta, 0.1f, 1e-5);
    UpdateAt(30000);
    EXPECT_EQ(SceneClock.visibility, 0.0f);

    // Play while stopped: a fresh scene, faded in from the start.
    NullSetTick(31000);
    StartSceneSchedule();
    EXPECT_EQ(SceneClock.showActive, 1);
    UpdateAt(31010);
    EXPECT_EQ(SceneClock.lastSwitchTick, 31000u);
    EXPECT_NEAR(SceneClock.fadeIn, 10 * 0.0004f, 1e-6);
    EXPECT_NE(SceneClock.nextScene, SceneClock.currentScene);
}

TEST(SceneClock, KeepsItsRhythmWhenTheTickWraps) {
    const uint32_t t0 = 0xFFFF0000; // 65.5 s before the counter wraps
    StartShowAt(t0);
    UpdateAt(t0);
    uint32_t due = t0 + 20000;
    int32_t previous = SceneClock.currentScene;
    for (int k = 0; k < 8; k++) {
        UpdateAt(due - 1);
        EXPECT_EQ(SceneClock.currentScene, previous) << k;
        EXPECT_GT(SceneClock.fadeOut, 0.0f);
        EXPECT_LE(SceneClock.fadeOut, 1.0f);
        UpdateAt(due);
        EXPECT_NE(SceneClock.currentScene, previous) << k;
        EXPECT_EQ(SceneClock.fadeIn, 0.0f);
        UpdateAt(due + 5000);
        EXPECT_EQ(SceneClock.visibility, 1.0f) << k;
        EXPECT_NEAR(SceneClock.time, (due + 5000 - t0) * 0.001f, 1e-3);
        previous = SceneClock.currentScene;
        due += 20000;
    }
}

// A year of play, a main-loop turn every 7 s, across the wrap of the tick
// counter (49.7 days) and beyond: the time never loses its milliseconds to
// the float's growing steps, falls back to 0 only at a scene switch, where no
// scene is seen, and the frame delta is the time that passed.
TEST(SceneClock, TimeStaysFineThroughAYearOfPlay) {
    const uint32_t t0 = 0xFFFF0000u - 40u * 24 * 3600 * 1000; // 40 days before the wrap
    const uint32_t step = 7000;
    StartShowAt(t0);
    UpdateAt(t0);
    uint32_t now = t0;
    float previousTime = SceneClock.time;
    int32_t previousScene = SceneClock.currentScene;
    int fallsBack = 0;
    for (uint64_t elapsed = step; elapsed <= 365ull * 24 * 3600 * 1000; elapsed += step) {
        now += step;
        UpdateAt(now);
        ASSERT_NEAR(SceneClock.frameDelta, 7.0f, 0.004f) << elapsed;
        ASSERT_LT(SceneClock.time, 8.0f * 3600 + 20) << elapsed;
        ASSERT_NEAR(SceneClock.time, (double)(now - SceneClock.startTick) * 0.001, 0.002)
            << elapsed;
        if (SceneClock.time < previousTime) {
            fallsBack++;
            ASSERT_NE(SceneClock.currentScene, previousScene) << "fell back without a switch";
        }
        previousTime = SceneClock.time;
        previousScene = SceneClock.currentScene;
    }
    EXPECT_GE(fallsBack, 365 * 24 / 5); // about every four hours
}

// A scene held for longer than the tick counter's wrap stays fully faded in.
TEST(SceneClock, HeldSceneStaysFadedInAcrossTheTickWrap) {
    const uint32_t t0 = 1000;
    StartShowAt(t0);
    UpdateAt(t0);
    const int32_t first = SceneClock.currentScene;
    HoldScene();
    // A turn a minute for 49 days, then a turn a second past the wrap.
    uint64_t elapsed = 0;
    while (elapsed < (1ull << 32) + 60000) {
        elapsed += elapsed < 49ull * 24 * 3600 * 1000 ? 60000 : 1000;
        UpdateAt((uint32_t)(t0 + elapsed));
        ASSERT_EQ(SceneClock.currentScene, first) << elapsed;
        ASSERT_EQ(SceneClock.visibility, 1.0f) << elapsed;
    }
}

} // namespace
