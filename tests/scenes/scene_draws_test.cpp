// scene_draws_test.cpp - every scene of the scene table drawn over the GL
// recorder at every fade and at silence and full level: the draws allocate
// nothing, leave the matrix stack as they found it, hand GL only finite
// numbers in the formats it takes, and keep their vertex arrays finite with
// floating-point traps on. A visible scene draws; some hidden ones draw at
// zero scale.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/levels.h"
#include "harness/allocation_count.h"
#include "harness/gl_recorder.h"
#include "harness/scene_fixture.h"
#include "scenes/geometry.h"
#include "scenes/knot_tube.h"
#include "scenes/lattice_scenes.h"
#include "scenes/scheduler.h"
#include "scenes/six_sided_scenes.h"
#include "scenes/torus_scenes.h"

namespace {

// One row of the scene table and the vertex array its draw fills.
struct SceneCase {
    const char* name;        // the scene
    int row;                 // row of the scene table
    const SceneVertex* mesh; // the scene's vertex array
    int vertices;            // its length
    bool zeroScaleHidden;    // a scene that is not visible is drawn at zero scale
};

// clang-format off
const SceneCase SceneCases[SCENE_COUNT] = {
    {"knot tube",            0, KnotTubeVertices,    KNOT_VERTEX_COUNT,          false},
    {"ring stack",           1, RingStackVertices,   RING_STACK_VERTEX_COUNT,    false},
    {"nested rings",         2, NestedRingsVertices, NESTED_RINGS_VERTEX_COUNT,  false},
    {"spectrum lens",        3, LatheMesh,           LATHE_VERTEX_COUNT,         false},
    {"curling star",         4, StarArm,             STAR_VERTEX_COUNT,          true},
    {"twisted bar",          5, TwistedBarVertices,  BAR_VERTEX_COUNT,           false},
    {"bass history sphere",  6, LatheMesh,           LATHE_VERTEX_COUNT,         false},
    {"honeycomb",            7, HoneycombVertices,   HONEYCOMB_VERTEX_COUNT,     false},
    {"speaker cube",         8, SpeakerPanel,        SPEAKER_PANEL_VERTEX_COUNT, true},
    {"cube lattice",         9, BevelledCube,        LATTICE_CUBE_VERTEX_COUNT,  false},
    {"spectrum sphere",     10, LatheMesh,           LATHE_VERTEX_COUNT,         false},
    {"spectrum spindle",    11, LatheMesh,           LATHE_VERTEX_COUNT,         false},
};
// clang-format on

// The fades and the level every band of every history row carries.
struct FadeCase {
    float fadeIn, fadeOut; // the clock's fades
    int32_t level;         // every band of every history row
};
const FadeCase FadeCases[] = {{0, 0, 0},     {0, 0, 32767},    {0, 1, 32767},
                              {1, 0, 32767}, {0.5f, 1, 20000}, {1, 1, 0}};

class SceneDraws : public ::testing::Test {
  protected:
    // Every scene's set-up in table order, as the program's start-up runs them.
    static void SetUpTestSuite() {
        for (int row = 0; row < SCENE_COUNT; row++) SceneTable[row].setUp();
    }
};

TEST_F(SceneDraws, TheTableIsCoveredRowByRow) {
    for (int row = 0; row < SCENE_COUNT; row++) {
        EXPECT_EQ(SceneCases[row].row, row) << SceneCases[row].name;
        ASSERT_NE(SceneTable[row].draw, nullptr) << row;
    }
    EXPECT_EQ(SceneTable[SCENE_COUNT].draw, nullptr);
}

TEST_F(SceneDraws, StayFiniteBalancedAndAllocateNothing) {
    int32_t wave[WAVEFORM_POINTS];
    for (int k = 0; k < WAVEFORM_POINTS; k++) wave[k] = (k % 2 ? 1 : -1) * 30000;
    SetWaveform(wave);
    for (const SceneCase& c : SceneCases) {
        for (const FadeCase& f : FadeCases) {
            for (float frameDelta : {0.0f, 0.02f}) {
                SCOPED_TRACE(testing::Message()
                             << c.name << " fadeIn " << f.fadeIn << " fadeOut " << f.fadeOut
                             << " level " << f.level << " frame delta " << frameDelta);
                FillLevelHistory(f.level);
                ResetGl();
                const int64_t before = AllocationCount();
                TrapFloatingPointFaults(true);
                for (int frame = 0; frame < 3; frame++) {
                    SetSceneClock(7.5f + frame * frameDelta, frameDelta, f.fadeIn, f.fadeOut);
                    SceneTable[c.row].draw();
                }
                TrapFloatingPointFaults(false);
                EXPECT_EQ(AllocationCount(), before);
                EXPECT_TRUE(GlMatrixIsIdentity()); // the modelview is left as it was found
                EXPECT_EQ(GlRecorder.lowestDepth, 0);
                EXPECT_EQ(GlRecorder.nonFinite, 0);
                EXPECT_EQ(GlRecorder.badFormats, 0);
                if (f.fadeIn > 0 && f.fadeOut > 0) {
                    EXPECT_GT(GlRecorder.drawCount, 0); // a visible scene draws
                }
                for (int v = 0; v < c.vertices; v++) {
                    const float* p = &c.mesh[v].nx;
                    for (int k = 0; k < 6; k++) ASSERT_TRUE(std::isfinite(p[k])) << "vertex " << v;
                }
                if (c.zeroScaleHidden && (f.fadeIn == 0 || f.fadeOut == 0)) {
                    EXPECT_EQ(GlRecorder.draws[0].scale[0], 0.0f);
                }
            }
        }
    }
}

} // namespace
