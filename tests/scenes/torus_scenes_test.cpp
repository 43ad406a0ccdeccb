// torus_scenes_test.cpp - the ring stack's hoops in silence and with single
// band levels, the nested rings' spins, the outward faces of both, and their
// draws.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/levels.h"
#include "harness/gl_recorder.h"
#include "harness/scene_fixture.h"
#include "platform/gl.h"
#include "scenes/scheduler.h"
#include "scenes/torus_scenes.h"

namespace {

// The major radius of hoop k: its first vertex lies at (0, R + r, z0).
float HoopRadius(int k, float minorRadius) {
    // Taking the tube radius off leaves R, so the caller must pass the tube radius in force for
    // the current fade-out: 0.25 at full fade-out, 0.125 at one half.
    return RingStackVertices[RING_STACK_TORUS_VERTICES * k].y - minorRadius;
}

// The direction away from a torus's centre circle of radius major at height z.
Vec3 AwayFromCircle(Vec3 c, double major, double z) {
    // The nearest point of the centre circle is c's x and y stretched to length major, at height
    // z; the result runs from there to c. It divides by the distance from the z axis, so c must
    // not lie on that axis.
    const double radial = std::sqrt(c.x * c.x + c.y * c.y);
    return {c.x - major * c.x / radial, c.y - major * c.y / radial, c.z - z};
}

TEST(RingStack, SilenceGivesEqualHoopsUpTheColumn) {
    ClearLevelHistory();
    RingStackSetUp();
    // The last argument is the fade-out. At one half it halves the tube radius from 0.25 to 0.125
    // but leaves the hoop radius and the spacing alone.
    SetSceneClock(1.0f, 0.02f, 1.0f, 0.5f);
    UpdateRingStack();
    for (int k = 0; k < RING_STACK_RINGS; k++) {
        SCOPED_TRACE(k);
        const SceneVertex& v = RingStackVertices[RING_STACK_TORUS_VERTICES * k];
        EXPECT_FLOAT_EQ(v.y, 0.275f + 0.125f);
        // Hoop 5 sits at height 0 and its neighbours 0.5 apart, so hoop 0 is at -2.5.
        EXPECT_FLOAT_EQ(v.z, (k - 5) * 0.5f);
    }
}

TEST(RingStack, EachHoopShowsItsTwoBands) {
    struct Case {
        int rowsBack, band;
        int hoop;   // the hoop that widens, -1: none
        int weight; // the level's weight in that hoop's sum
    };
    // Hoop k listens to bands 2k and 2k + 1. Both weigh 4 in the newest row; the even band weighs
    // 3 one row back, the odd band 3 two rows back. The -1 cases pin the rows and the band that
    // must have no effect.
    const Case cases[] = {
        {0, 0, 0, 4},   {1, 0, 0, 3},   {2, 0, -1, 0},  {0, 1, 0, 4},
        {2, 1, 0, 3},   {1, 1, -1, 0},  {0, 21, 10, 4}, {2, 21, 10, 3},
        {1, 21, -1, 0}, {1, 20, 10, 3}, {0, 22, -1, 0},
    };
    RingStackSetUp();
    SetSceneClock(1.0f, 0.02f, 1.0f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.band);
        SCOPED_TRACE(c.rowsBack);
        ClearLevelHistory();
        LevelHistory.newestRow.store(62); // rows 62, 63, 0: the wrap is taken
        SetHistoryLevel(c.rowsBack, c.band, 16384);
        UpdateRingStack();
        for (int k = 0; k < RING_STACK_RINGS; k++) {
            // 16384 / 229376 is 1/14, so weight 4 widens the hoop to about 0.5607 and weight 3 to
            // about 0.4893. The other hoops must keep the silent radius, which shows that no level
            // leaks into them.
            const float expected = k == c.hoop ? 0.275f + c.weight * 16384 / 229376.0f : 0.275f;
            EXPECT_NEAR(HoopRadius(k, 0.25f), expected, 1e-6) << "hoop " << k;
        }
    }
}

TEST(RingStack, NoFadeOutLeavesCirclesAndFrontFacesFaceOutwards) {
    ClearLevelHistory();
    // Rising levels give each hoop its own radius; band 21 gets 31500, still within the 32767 used
    // as full level.
    for (int b = 0; b < 22; b++) SetHistoryLevel(0, b, 1500 * b);
    RingStackSetUp();
    SetSceneClock(1.0f, 0.02f, 1.0f, 1.0f);
    UpdateRingStack();
    for (int k = 0; k < RING_STACK_RINGS; k++) {
        SCOPED_TRACE(k);
        const SceneVertex* hoop = RingStackVertices + RING_STACK_TORUS_VERTICES * k;
        const double major = HoopRadius(k, 0.25f);
        const double z = (k - 5) * 0.5;
        const FaceOrientation o = CheckFaceOrientation(
            RingStackVertices, RingStackIndices + RING_STACK_TORUS_INDICES * k,
            RING_STACK_TORUS_INDICES, 4, [&](Vec3 c, uint32_t first) {
                // The indices count from the start of the shared vertex array, not from the hoop,
                // so the hoop's offset is the lower bound.
                EXPECT_GE(first, static_cast<uint32_t>(hoop - RingStackVertices));
                return AwayFromCircle(c, major, z);
            });
        EXPECT_EQ(o.degenerate, 0);
        EXPECT_EQ(o.againstOutward, 0);
        EXPECT_EQ(o.againstNormals, 0);
    }

    SceneClock.fadeOut = 0.0f;
    UpdateRingStack();
    for (int k = 0; k < RING_STACK_RINGS; k++) {
        const SceneVertex* hoop = RingStackVertices + RING_STACK_TORUS_VERTICES * k;
        // With no tube radius every vertex falls onto the centre circle, so the first vertex's y
        // is the hoop radius itself.
        const float radius = hoop[0].y;
        for (int i = 0; i < RING_STACK_TORUS_VERTICES; i++) {
            EXPECT_NEAR(std::hypot(hoop[i].x, hoop[i].y), radius, 1e-5);
            EXPECT_EQ(hoop[i].z, (k - 5) * 0.5f);
        }
    }
}

TEST(RingStack, DrawGrowsFasterInWidthThanHeight) {
    ClearLevelHistory();
    RingStackSetUp();
    SetSceneClock(1.0f, 0.02f, 0.5f, 1.0f);
    ResetGl();
    RingStackDraw();
    const GlLogEntry* scale = GlFindCall("glScalef");
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->args[0], 0.5f);
    EXPECT_EQ(scale->args[1], 0.5f);
    // Height takes the square of the fade-in: 0.5 * 0.5 = 0.25.
    EXPECT_EQ(scale->args[2], 0.25f);
    const GlLogEntry* draw = GlFindCall("glDrawElements");
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->args[0], GL_QUADS);
    EXPECT_EQ(draw->args[1], RING_STACK_INDEX_COUNT);
    EXPECT_EQ(draw->pointer, RingStackIndices);
    EXPECT_EQ(GlFindCall("glInterleavedArrays")->pointer, RingStackVertices);
    EXPECT_EQ(GlRecorder.depth, 0);
}

TEST(NestedRings, FixedToriFaceOutwards) {
    NestedRingsSetUp();
    struct Ring {
        const uint32_t* indices;
        int count;
        double major;
        uint32_t firstVertex, lastVertex;
    };
    // The three rings share one vertex array, so each index list must stay inside its own vertex
    // range.
    const Ring rings[] = {
        {NestedOuterIndices, NESTED_OUTER_INDEX_COUNT, 2.25, 0, 610},
        {NestedMiddleIndices, NESTED_MIDDLE_INDEX_COUNT, 1.5, 611, 1054},
        {NestedInnerIndices, NESTED_INNER_INDEX_COUNT, 0.8125, 1055, 1351},
    };
    for (const Ring& r : rings) {
        SCOPED_TRACE(r.major);
        for (int i = 0; i < r.count; i++) {
            ASSERT_GE(r.indices[i], r.firstVertex);
            ASSERT_LE(r.indices[i], r.lastVertex);
        }
        const FaceOrientation o =
            CheckFaceOrientation(NestedRingsVertices, r.indices, r.count, 4,
                                 [&](Vec3 c, uint32_t) { return AwayFromCircle(c, r.major, 0); });
        EXPECT_EQ(o.faces, r.count / 4);
        EXPECT_EQ(o.degenerate, 0);
        EXPECT_EQ(o.againstOutward, 0);
        EXPECT_EQ(o.againstNormals, 0);
    }
    EXPECT_FLOAT_EQ(NestedRingsVertices[611].y, 1.5f + 0.34375f);
    // The inner ring reaches out to 1.125 and the middle ring's hole is 1.5 - 0.34375 = 1.15625
    // wide in radius, so at full scale the inner one can turn freely inside it.
    EXPECT_FLOAT_EQ(NestedRingsVertices[1055].y, 0.8125f + 0.3125f);
}

TEST(NestedRings, SpinWithTheirBandsAndStopInSilence) {
    NestedRingsSetUp();
    // The spin angles are global and add up from frame to frame, so they start from zero here to
    // make the sums below exact.
    NestedRingSpin = NestedRingSpinRecord{};
    FillLevelHistory(16384); // every query reads 0.5
    SetSceneClock(2.0f, 0.1f, 1.0f, 1.0f);
    ResetGl();
    NestedRingsDraw();
    // In a step of 0.1 at level 0.5 the rings turn 18, 36 and 54 degrees, a ratio of 1 : 2 : 3.
    EXPECT_NEAR(NestedRingSpin.outer, 18.0f, 1e-4);
    EXPECT_NEAR(NestedRingSpin.middle, 36.0f, 1e-4);
    EXPECT_NEAR(NestedRingSpin.inner, 54.0f, 1e-4);
    EXPECT_EQ(GlFindCall("glRotatef", 3)->args[0], NestedRingSpin.middle);

    // Many frames keep the angles within a turn.
    for (int i = 0; i < 100; i++) NestedRingsDraw();
    // The inner ring is the fastest: 101 frames of 54 degrees make 5454, which must have been
    // wrapped to stay below a turn.
    EXPECT_LT(std::fabs(NestedRingSpin.inner), 360.0f);

    // Silence: the spins stand still, the tumble goes on.
    ClearLevelHistory();
    const NestedRingSpinRecord before = NestedRingSpin;
    // The time step stays at 0.1, so spins that stand still must owe it to the silence.
    SetSceneClock(3.0f, 0.1f, 1.0f, 1.0f);
    ResetGl();
    NestedRingsDraw();
    EXPECT_EQ(NestedRingSpin.outer, before.outer);
    EXPECT_EQ(NestedRingSpin.middle, before.middle);
    EXPECT_EQ(NestedRingSpin.inner, before.inner);
    // The tumble comes from the scene time, not from a running sum: 3.4 * 3 + 87.3 = 97.5 degrees.
    EXPECT_FLOAT_EQ(GlFindCall("glRotatef", 0)->args[0], 3.4f * 3.0f + 87.3f);
}

TEST(NestedRings, DrawNestsTheScalesAndTheThreeLists) {
    NestedRingsSetUp();
    ClearLevelHistory();
    SetSceneClock(1.0f, 0.02f, 0.5f, 1.0f);
    ResetGl();
    NestedRingsDraw();
    EXPECT_EQ(GlFindCall("glInterleavedArrays")->pointer, NestedRingsVertices);
    const uint32_t* lists[3] = {NestedOuterIndices, NestedMiddleIndices, NestedInnerIndices};
    const int counts[3] = {NESTED_OUTER_INDEX_COUNT, NESTED_MIDDLE_INDEX_COUNT,
                           NESTED_INNER_INDEX_COUNT};
    for (int i = 0; i < 3; i++) {
        const GlLogEntry* scale = GlFindCall("glScalef", i);
        ASSERT_NE(scale, nullptr);
        EXPECT_EQ(scale->args[0], 0.5f); // applied three times: V, V^2, V^3
        const GlLogEntry* draw = GlFindCall("glDrawElements", i);
        ASSERT_NE(draw, nullptr);
        EXPECT_EQ(draw->pointer, lists[i]);
        EXPECT_EQ(draw->args[1], counts[i]);
        EXPECT_EQ(draw->args[0], GL_QUADS);
    }
    EXPECT_EQ(GlRecorder.depth, 0);
    // A final depth of 0 alone would miss a pop made before its push; the lowest depth catches
    // that.
    EXPECT_EQ(GlRecorder.lowestDepth, 0);
}

TEST(TorusScenes, NoFadeDrawsWithoutArithmeticFaults) {
    RingStackSetUp();
    NestedRingsSetUp();
    FillLevelHistory(32767);
    SetSceneClock(1.0f, 0.0f, 0.0f, 0.0f);
    ResetGl();
    // Trapping covers the two draws alone and is switched off before the checks, so a fault can
    // only come from scene code.
    TrapFloatingPointFaults(true);
    RingStackDraw();
    NestedRingsDraw();
    TrapFloatingPointFaults(false);
    EXPECT_TRUE(AllFinite(RingStackVertices, RING_STACK_VERTEX_COUNT));
    // A zero fade-in still reaches GL as a zero scale; the draw is not skipped.
    EXPECT_EQ(GlFindCall("glScalef")->args[0], 0.0f);
}

} // namespace
