// lathe_scenes_test.cpp - the spindle, the spectrum sphere, the bass history
// sphere and the lens: their shapes in silence, single bands and past frames
// showing on the right rings, outward faces, and the draws.
#include <gtest/gtest.h>

#include <cmath>

#include "harness/gl_recorder.h"
#include "harness/scene_fixture.h"
#include "platform/gl.h"
#include "scenes/lathe_scenes.h"
#include "scenes/scheduler.h"

namespace {

// The tables every lathe scene draws with, built as at start-up.
void SetUpLathe() {
    SpectrumSpindleSetUp();
    SpectrumSphereSetUp();
    EmptySetUp();
    // Every call goes back to silence, so a loop that runs several cases starts each one without
    // the levels of the case before.
    ClearLevelHistory();
    // Both fades are set to 1 here, so a test that needs other fades or levels must set them after
    // this call, or they are overwritten.
    SetSceneClock(1.0f, 0.02f, 1.0f, 1.0f);
}

// Vertex p of lathe ring q.
const SceneVertex& Ring(int q, int p) {
    // Vertex 0 is one end point and vertex 1592 the other, with the rings between them: ring 42
    // ends at 1 + 37 * 42 + 36 = 1591.
    return LatheMesh[1 + 37 * q + p];
}

// Distance of ring q's first point from the x axis.
double SpindleRadius(int q) {
    // The spindle runs along x, so its radius is measured in y and z alone.
    return std::hypot(Ring(q, 0).y, Ring(q, 0).z);
}

// Distance of ring q's first point from the centre.
double SphereRadius(int q) {
    const SceneVertex& v = Ring(q, 0);
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Checks the mesh's front faces against the given outward direction and,
// unless the profile has a sharp step (where the normals, taken over two ring
// steps, rightly lean past the faces beside the step), the vertex normals.
template <typename Outward> void ExpectOutwardFaces(Outward outward, bool smooth = true) {
    const FaceOrientation o =
        CheckFaceOrientation(LatheMesh, LatheIndices, LATHE_INDEX_COUNT, 3, outward);
    // The face count is checked first, because zero bad faces would prove nothing if the helper
    // had looked at fewer triangles than the mesh holds.
    EXPECT_EQ(o.faces, LATHE_INDEX_COUNT / 3);
    EXPECT_EQ(o.degenerate, 0);
    EXPECT_EQ(o.againstOutward, 0);
    if (smooth) {
        EXPECT_EQ(o.againstNormals, 0);
    }
}

TEST(SpectrumSpindle, SilenceIsALineWithRadialNormals) {
    SetUpLathe();
    UpdateSpectrumSpindle();
    for (int q = 0; q < LATHE_RINGS; q++) {
        EXPECT_EQ(SpindleRadius(q), 0.0) << q;
        // Equal neighbours: the normal is (0, S, C), of unit length.
        const SceneVertex& v = Ring(q, 3);
        EXPECT_NEAR(v.nx, 0.0f, 1e-7);
        EXPECT_NEAR(v.ny * v.ny + v.nz * v.nz, 1.0, 0.004);
    }
    // The tips at -8 and 8 are 44 steps of 16 / 44 = 0.3636 apart. The first and last rings lie
    // one step inside them, at -7.636 and 7.636.
    EXPECT_FLOAT_EQ(Ring(0, 0).x, -7.6363635f);
    EXPECT_NEAR(Ring(42, 0).x, 7.6363635f, 1e-5);
    EXPECT_EQ(LatheMesh[0].x, -8.0f);
    EXPECT_EQ(LatheMesh[1592].x, 8.0f);
}

TEST(SpectrumSpindle, EachBandShowsOnItsMirroredRings) {
    struct Case {
        int band;
        int rings[2]; // the rings that bulge (the same twice for band 0)
    };
    // Band b belongs on rings 21 - b and 21 + b. Band 21 therefore reaches the outermost rings 0
    // and 42, and band 22 would fall off both ends. Its -1 matches no ring, so the whole spindle
    // must stay flat.
    const Case cases[] = {{0, {21, 21}}, {1, {20, 22}}, {21, {0, 42}}, {22, {-1, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.band);
        SetUpLathe();
        SetHistoryLevel(0, c.band, 32767);
        SetHistoryLevel(1, (c.band + 5) % 32, 32767); // an older row is not shown
        UpdateSpectrumSpindle();
        for (int q = 0; q < LATHE_RINGS; q++) {
            const bool bulges = q == c.rings[0] || q == c.rings[1];
            // A full level of 32767 gives a radius just under 3, and the rings beside the bulge
            // must stay at exactly no radius, so a band may not bleed into its neighbours.
            EXPECT_NEAR(SpindleRadius(q), bulges ? 32767 * 3.0 / 32768 : 0.0, 1e-5) << q;
        }
    }
}

TEST(SpectrumSpindle, FrontFacesFaceOutwards) {
    SetUpLathe();
    // The levels rise from 8000 to 29000, so neighbouring rings differ in radius and the faces
    // slope along the axis instead of lying parallel to it.
    for (int b = 0; b < 22; b++) SetHistoryLevel(0, b, 8000 + 1000 * b);
    UpdateSpectrumSpindle();
    ExpectOutwardFaces([](Vec3 c, uint32_t first) {
        // The end fans point along the axis, the rest away from it.
        if (first == 0) return Vec3{-1, 0, 0};
        if (first == 1592) return Vec3{1, 0, 0};
        // The x part is dropped because the sides slope: a centre far along the axis would
        // otherwise swamp the direction away from it.
        return Vec3{0, c.y, c.z};
    });
}

TEST(SpectrumSpindle, DrawStretchesWithFadeInAndThinsWithFadeOut) {
    SetUpLathe();
    SetSceneClock(1.0f, 0.02f, 0.5f, 0.5f);
    ResetGl();
    SpectrumSpindleDraw();
    const GlLogEntry* scale = GlFindCall("glScalef");
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->args[0], 0.5f);
    // Across the axis the fade is multiplied by a fixed 0.875, giving 0.4375, while the length
    // takes the plain 0.5.
    EXPECT_EQ(scale->args[1], 0.5f * 0.875f);
    EXPECT_EQ(scale->args[2], 0.5f * 0.875f);
    const GlLogEntry* draw = GlFindCall("glDrawElements");
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->args[0], GL_TRIANGLES);
    EXPECT_EQ(draw->args[1], LATHE_INDEX_COUNT);
    EXPECT_EQ(draw->args[2], GL_UNSIGNED_INT);
    EXPECT_EQ(draw->pointer, LatheIndices);
    EXPECT_EQ(GlFindCall("glInterleavedArrays")->pointer, LatheMesh);
    EXPECT_EQ(GlRecorder.depth, 0);
}

TEST(SpectrumSphere, SilenceIsTheUnitSphere) {
    SetUpLathe();
    UpdateSpectrumSphere();
    for (int q = 0; q < LATHE_RINGS; q++) {
        for (int p = 0; p < LATHE_POINTS; p += 6) {
            const SceneVertex& v = Ring(q, p);
            EXPECT_NEAR(SphereRadius(q), 1.0, 1e-6);
            // The normal of a sphere is its position.
            EXPECT_NEAR(v.nx, v.x, 0.003);
            EXPECT_NEAR(v.ny, v.y, 0.003);
            EXPECT_NEAR(v.nz, v.z, 0.003);
        }
    }
    // Rings are pi / 44 of latitude apart and ring 21 is the equator, so ring 0 lies 21 steps
    // south, at z of about -0.997.
    EXPECT_NEAR(Ring(0, 0).z, -std::sin(21 * M_PI / 44), 1e-6); // south
    ExpectOutwardFaces([](Vec3 c, uint32_t) { return c; });
}

TEST(SpectrumSphere, BandZeroSwellsTheEquatorBandTwentyOneThePoles) {
    struct Case {
        int band;
        int rings[2];
    };
    // The rings are again 21 - band and 21 + band, so band 10 swells rings 11 and 31.
    const Case cases[] = {{0, {21, 21}}, {21, {0, 42}}, {10, {11, 31}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.band);
        SetUpLathe();
        SetHistoryLevel(0, c.band, 16384);
        UpdateSpectrumSphere();
        for (int q = 0; q < LATHE_RINGS; q++) {
            const bool swells = q == c.rings[0] || q == c.rings[1];
            // Half of full scale adds 1.5 to the unit radius, hence 2.5.
            EXPECT_NEAR(SphereRadius(q), swells ? 2.5 : 1.0, 1e-5) << q;
        }
        // The pole is a single vertex outside the rings and keeps its distance of 1 even when band
        // 21 swells the ring next to it.
        EXPECT_EQ(LatheMesh[1592].z, 1.0f);
        ExpectOutwardFaces([](Vec3 c, uint32_t) { return c; });
    }
}

TEST(BassHistorySphere, APastHitShowsOnItsRing) {
    struct Case {
        int rowsBack;
        int ring; // 43 - rowsBack: the frame one back shows at the top ring
    };
    // Each row spreads over ring 43 - rowsBack and the ring above it. Row 1 loses its second ring
    // past the top, row 44 reaches ring 0 with the lighter weight alone, and row 50 is too old to
    // show.
    const Case cases[] = {{1, 42}, {2, 41}, {20, 23}, {43, 0}, {44, -1}, {50, -10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowsBack);
        SetUpLathe();
        for (int b = 0; b < 32; b++) SetHistoryLevel(c.rowsBack, b, 32767);
        UpdateBassHistorySphere();
        for (int q = 0; q < LATHE_RINGS; q++) {
            const double r = SphereRadius(q);
            if (q == c.ring) {
                // A full level counts as 1023 / 1024 here, so the heavier ring reaches about 2.665
                // and the lighter one about 1.833.
                EXPECT_NEAR(r, 1.0 + 2.5 * 2.0 / 3.0 * 1023 / 1024, 1e-5) << q; // weight 2 of 3
            } else if (q == c.ring + 1) {
                EXPECT_NEAR(r, 1.0 + 2.5 / 3.0 * 1023 / 1024, 1e-5) << q; // weight 1 of 3
            } else {
                EXPECT_NEAR(r, 1.0, 1e-6) << q;
            }
        }
        // The radius jumps from 1 to about 2.67 between neighbouring rings, so the vertex normals
        // are left out of the check.
        ExpectOutwardFaces([](Vec3 c, uint32_t) { return c; }, false);
    }
}

TEST(BassHistorySphere, OnlyTheLowBandsCount) {
    SetUpLathe();
    // Row 5 would show on rings 38 and 39 if these bands counted, so an untouched sphere proves
    // that bands 21 and up are ignored.
    for (int b = 21; b < 32; b++) SetHistoryLevel(5, b, 32767);
    UpdateBassHistorySphere();
    for (int q = 0; q < LATHE_RINGS; q++) EXPECT_NEAR(SphereRadius(q), 1.0, 1e-6) << q;
}

TEST(LatheSpheres, DrawScalesByVisibility) {
    void (*draws[])() = {SpectrumSphereDraw, BassHistorySphereDraw};
    for (auto draw : draws) {
        SetUpLathe();
        SetSceneClock(1.0f, 0.02f, 1.0f, 0.25f);
        ResetGl();
        draw();
        const GlLogEntry* scale = GlFindCall("glScalef");
        ASSERT_NE(scale, nullptr);
        EXPECT_EQ(scale->args[0], 0.25f);
        EXPECT_EQ(scale->args[2], 0.25f);
        const GlLogEntry* elements = GlFindCall("glDrawElements");
        ASSERT_NE(elements, nullptr);
        EXPECT_EQ(elements->args[1], LATHE_INDEX_COUNT);
        EXPECT_EQ(elements->args[0], GL_TRIANGLES);
        EXPECT_EQ(GlRecorder.depth, 0);
        // The vertices stay at radius 1 although visibility is 0.25: the fade is applied by
        // glScalef alone, not a second time in the mesh.
        EXPECT_NEAR(SphereRadius(10), 1.0, 1e-6);
    }
}

TEST(SpectrumLens, SilenceIsADoubleCone) {
    SetUpLathe();
    UpdateSpectrumLens();
    EXPECT_FLOAT_EQ(LatheMesh[0].z, -0.203125f);
    EXPECT_FLOAT_EQ(LatheMesh[1592].z, 0.203125f);
    for (int p = 0; p < LATHE_POINTS; p++) {
        const SceneVertex& rim = Ring(21, p);
        EXPECT_NEAR(std::hypot(rim.x, rim.y), 3.0, 1e-5);
        // The rim is shared by both faces and lies exactly at z = 0. It does not follow the slope
        // of the rings below it, which would end at -0.03125.
        EXPECT_EQ(rim.z, 0.0f);
    }
    for (int q = 0; q < 21; q++) {
        const SceneVertex& lower = Ring(q, 4);
        // Ring 42 - q mirrors ring q about the rim, and point 32 mirrors point 4 because the two
        // add up to 36, one full turn.
        const SceneVertex& upper = Ring(42 - q, 32);
        EXPECT_NEAR(std::hypot(lower.x, lower.y), (q + 1) * 3.0 / 22, 1e-5);
        EXPECT_FLOAT_EQ(lower.z, -0.203125f + 0.0078125f * (q + 1));
        EXPECT_LT(lower.nz, 0.0f);
        EXPECT_EQ(upper.x, lower.x); // the upper face is the lower one turned about x
        EXPECT_EQ(upper.y, -lower.y);
        EXPECT_EQ(upper.z, -lower.z);
        EXPECT_GT(upper.nz, 0.0f);
    }
    ExpectOutwardFaces([](Vec3 c, uint32_t) { return c; });
}

TEST(SpectrumLens, BandZeroDeepensOnlyTheCentres) {
    SetUpLathe();
    UpdateSpectrumLens();
    SceneVertex before[LATHE_VERTEX_COUNT];
    // The mesh is copied because the next update rewrites it in place.
    for (int i = 0; i < LATHE_VERTEX_COUNT; i++) before[i] = LatheMesh[i];
    SetHistoryLevel(0, 0, 16384);
    UpdateSpectrumLens();
    // Half of full scale moves each tip out by 1.0.
    EXPECT_FLOAT_EQ(LatheMesh[0].z, -0.203125f - 1.0f);
    EXPECT_FLOAT_EQ(LatheMesh[1592].z, 0.203125f + 1.0f);
    // The loop skips the first and last vertex, the two tips, and compares the rest exactly: band
    // 0 may not move them at all.
    for (int i = 1; i < LATHE_VERTEX_COUNT - 1; i++) {
        EXPECT_EQ(LatheMesh[i].x, before[i].x) << i;
        EXPECT_EQ(LatheMesh[i].y, before[i].y) << i;
        EXPECT_EQ(LatheMesh[i].z, before[i].z) << i;
    }
    ExpectOutwardFaces([](Vec3 c, uint32_t) { return c; }, false);

    // Deepening follows visibility.
    SetSceneClock(1.0f, 0.02f, 1.0f, 0.5f);
    UpdateSpectrumLens();
    EXPECT_FLOAT_EQ(LatheMesh[0].z, -0.203125f - 0.5f);
}

TEST(SpectrumLens, DrawWidensWithFadeIn) {
    SetUpLathe();
    SetSceneClock(1.0f, 0.02f, 0.5f, 1.0f); // visibility 0.5
    ResetGl();
    SpectrumLensDraw();
    const GlLogEntry* scale = GlFindCall("glScalef");
    ASSERT_NE(scale, nullptr);
    // The width is halved twice, 0.5 * 0.5 = 0.25, while the depth is halved once.
    EXPECT_EQ(scale->args[0], 0.25f);
    EXPECT_EQ(scale->args[1], 0.25f);
    EXPECT_EQ(scale->args[2], 0.5f);
    EXPECT_EQ(GlFindCall("glDrawElements")->args[1], LATHE_INDEX_COUNT);
    EXPECT_EQ(GlRecorder.depth, 0);
}

TEST(LatheScenes, NoFadeDrawsWithoutArithmeticFaults) {
    void (*draws[])() = {SpectrumSpindleDraw, SpectrumSphereDraw, BassHistorySphereDraw,
                         SpectrumLensDraw};
    for (int32_t level : {0, 32767}) {
        for (auto draw : draws) {
            SetUpLathe();
            // The levels are filled after the set-up, which would clear them again.
            FillLevelHistory(level);
            SetSceneClock(1.0f, 0.0f, 0.0f, 0.0f);
            // Traps are on around the draw alone, so a fault in it stops the test at once and the
            // checks afterwards run untrapped.
            TrapFloatingPointFaults(true);
            draw();
            TrapFloatingPointFaults(false);
            EXPECT_TRUE(AllFinite(LatheMesh, LATHE_VERTEX_COUNT));
        }
    }
}

} // namespace
