// knot_tube_test.cpp - the knot tube: its frames, the thin tube of silence,
// the emitters laying the level into the field, its outward faces and its
// draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "harness/gl_recorder.h"
#include "harness/scene_fixture.h"
#include "platform/gl.h"
#include "scenes/knot_tube.h"
#include "scenes/scheduler.h"

namespace {

// A fresh tube: set-up again, no music, frames of 25 ms.
void FreshTube() {
    ClearLevelHistory();
    KnotTubeSetUp();
    SetSceneClock(1.0f, 0.025f, 1.0f, 1.0f);
}

// The smallest and largest ring radius.
std::pair<float, float> RadiusRange() {
    float low = KnotRing[0].radius, high = low;
    for (const KnotRingRecord& ring : KnotRing) {
        low = std::min(low, ring.radius);
        high = std::max(high, ring.radius);
    }
    return {low, high};
}

// Draws frames of 25 ms from the given time on.
void RunFrames(int frames, float& time) {
    for (int i = 0; i < frames; i++) {
        time += 0.025f;
        SceneClock.time = time;
        UpdateKnotTube();
    }
}

TEST(KnotTube, FramesAreUnitLengthAndFinite) {
    FreshTube();
    for (int n = 0; n < KNOT_RINGS; n++) {
        SCOPED_TRACE(n);
        const KnotRingRecord& r = KnotRing[n];
        const Vec3 t{r.tangent[0], r.tangent[1], r.tangent[2]};
        const Vec3 nn{r.normal[0], r.normal[1], r.normal[2]};
        EXPECT_NEAR(Dot(t, t), 1.0, 0.004);
        EXPECT_NEAR(Dot(nn, nn), 1.0, 0.004);
        EXPECT_NEAR(Dot(t, nn), 0.0, 0.05); // the bend is across the curve
        float p[3];
        KnotCurve(static_cast<float>(n) * 0.024640625f, p);
        EXPECT_EQ(r.point[0], p[0]);
    }
    // The seam: the first quad joins ring 255 to ring 0.
    EXPECT_EQ(KnotTubeIndices[0], 255u * 13 + 12);
    EXPECT_EQ(KnotTubeIndices[2], 0u);
}

TEST(KnotTube, SilenceDecaysToAThinUniformTube) {
    FreshTube();
    SceneClock.fadeOut = 0.8f;
    float time = 1.0f;
    RunFrames(1, time);
    EXPECT_GT(RadiusRange().second, 0.1f + 0.125f * 0.8f); // the seed bulge
    RunFrames(2100, time);
    const auto [low, high] = RadiusRange();
    EXPECT_FLOAT_EQ(low, 0.125f * 0.8f);
    EXPECT_FLOAT_EQ(high, 0.125f * 0.8f);
    for (float cell : SwellField.cells[SwellField.current]) EXPECT_EQ(cell, 0.0f);
}

TEST(KnotTube, FullLevelSaturatesTheTrails) {
    FreshTube();
    FillLevelHistory(32767);
    float time = 1.0f;
    RunFrames(400, time);
    const auto [low, high] = RadiusRange();
    EXPECT_LE(high, 0.75f + 1e-6f);
    EXPECT_GT(high, 0.74f);
    EXPECT_GT(low, 0.125f);
    EXPECT_TRUE(AllFinite(KnotTubeVertices, KNOT_VERTEX_COUNT));
}

TEST(KnotTube, EmitterBetweenTheLastAndFirstCellSplitsItsLevel) {
    FreshTube();
    // With no frame time the field only takes the emitters' writes.
    for (float& cell : SwellField.cells[SwellField.current]) cell = 0.0f;
    FillLevelHistory(32767);
    SetSceneClock(255.5f / 32.0f, 0.0f, 1.0f, 1.0f);
    UpdateKnotTube();
    const float* field = SwellField.cells[SwellField.current];
    EXPECT_FLOAT_EQ(field[255], 0.5f);
    EXPECT_FLOAT_EQ(field[0], 0.5f);
    EXPECT_EQ(field[1], 0.0f);
    EXPECT_EQ(field[254], 0.0f);
    int touched = 0;
    for (int m = 0; m < KNOT_RINGS; m++) touched += field[m] > 0.0f;
    EXPECT_EQ(touched, 24); // twelve emitters, two cells each
}

TEST(KnotTube, FrontFacesFaceOutwardsAndNormalsLeanWithTheSlope) {
    FreshTube();
    FillLevelHistory(20000);
    float time = 3.0f;
    RunFrames(30, time); // bulges along the trails
    const auto [low, high] = RadiusRange();
    ASSERT_GT(high - low, 0.05f);
    // The first 13 quads close the seam: ring 255 lies a hair past the full
    // turn, so they are slivers turned back on themselves, never seen.
    constexpr int SEAM = 4 * KNOT_POINTS;
    const auto away = [](Vec3 c, uint32_t first) {
        const float* p = KnotRing[first / KNOT_POINTS].point;
        return Vec3{c.x - p[0], c.y - p[1], c.z - p[2]};
    };
    const FaceOrientation o = CheckFaceOrientation(KnotTubeVertices, KnotTubeIndices + SEAM,
                                                   KNOT_INDEX_COUNT - SEAM, 4, away);
    EXPECT_EQ(o.faces, KNOT_VERTEX_COUNT - KNOT_POINTS);
    EXPECT_EQ(o.degenerate, 0);
    EXPECT_EQ(o.againstOutward, 0);
    EXPECT_EQ(o.againstNormals, 0);
    const KnotRingRecord& last = KnotRing[255];
    const Vec3 step{KnotRing[0].point[0] - last.point[0], KnotRing[0].point[1] - last.point[1],
                    KnotRing[0].point[2] - last.point[2]};
    const double along = Dot(step, Vec3{last.tangent[0], last.tangent[1], last.tangent[2]});
    EXPECT_LT(along, 0.0);
    EXPECT_GT(along, -0.002);

    for (int m = 0; m < KNOT_RINGS; m++) {
        const float dr = KnotRing[(m + 1) & 255].radius - KnotRing[(m - 1) & 255].radius;
        if (std::fabs(dr) < 1e-3f) continue;
        const SceneVertex& v = KnotTubeVertices[13 * m];
        const Vec3 t{KnotRing[m].tangent[0], KnotRing[m].tangent[1], KnotRing[m].tangent[2]};
        EXPECT_LT(Dot(NormalOf(v), t) * dr, 0.0) << m; // leans back where the tube widens
    }
}

TEST(KnotTube, DrawScalesByFadeInAndFadeOutLeavesTheCentreLine) {
    FreshTube();
    SetSceneClock(2.0f, 0.02f, 0.0f, 0.0f);
    ResetGl();
    TrapFloatingPointFaults(true);
    KnotTubeDraw();
    TrapFloatingPointFaults(false);
    EXPECT_TRUE(AllFinite(KnotTubeVertices, KNOT_VERTEX_COUNT));
    for (int m = 0; m < KNOT_RINGS; m++) {
        EXPECT_EQ(KnotTubeVertices[13 * m + 5].x, KnotRing[m].point[0]);
        EXPECT_EQ(KnotTubeVertices[13 * m + 5].z, KnotRing[m].point[2]);
    }
    const GlLogEntry* scale = GlFindCall("glScalef");
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->args[0], 0.0f);
    EXPECT_EQ(scale->args[2], 0.0f);
    const GlLogEntry* rotate = GlFindCall("glRotatef", 2);
    ASSERT_NE(rotate, nullptr);
    EXPECT_FLOAT_EQ(rotate->args[0], 2.9f * 2.0f + 92.45f);
    EXPECT_EQ(rotate->args[3], 1.0f);
    const GlLogEntry* arrays = GlFindCall("glInterleavedArrays");
    ASSERT_NE(arrays, nullptr);
    EXPECT_EQ(arrays->args[0], GL_N3F_V3F);
    EXPECT_EQ(arrays->pointer, KnotTubeVertices);
    const GlLogEntry* draw = GlFindCall("glDrawElements");
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->args[0], GL_QUADS);
    EXPECT_EQ(draw->args[1], KNOT_INDEX_COUNT);
    EXPECT_EQ(draw->args[2], GL_UNSIGNED_INT);
    EXPECT_EQ(draw->pointer, KnotTubeIndices);
    EXPECT_EQ(GlRecorder.depth, 0);
    EXPECT_EQ(GlRecorder.lowestDepth, 0);
}

TEST(KnotTube, BackwardsFrameDeltaLeavesTheFieldBounded) {
    FreshTube();
    FillLevelHistory(32767);
    SetSceneClock(5.0f, -4000.0f, 1.0f, 1.0f); // the clock wrapped
    for (int i = 0; i < 50; i++) UpdateKnotTube();
    EXPECT_TRUE(AllFinite(KnotTubeVertices, KNOT_VERTEX_COUNT));
    EXPECT_LE(RadiusRange().second, 0.75f + 1e-6f);
}

} // namespace
