// geometry_test.cpp - the inverse square root and normaliser, the closed
// grid of quads, the torus, the lathe index list, the easing and the weight
// tables.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "harness/scene_fixture.h"
#include "scenes/geometry.h"

namespace {

// The bounds are relative, so they hold across magnitudes: the result for 1.0 is pinned between
// 0.99830 and 0.99831, about 0.17 percent low, and the sweep allows 0.18 percent.
TEST(FastInverseSqrt, WithinATenthOfAPercent) {
    EXPECT_NEAR(FastInverseSqrt(4.0f), 0.5f, 0.5f * 0.002f);
    EXPECT_GE(FastInverseSqrt(1.0f), 0.99830f); // 0.99830...
    EXPECT_LT(FastInverseSqrt(1.0f), 0.99831f);
    // Multiplying by 1.37 spreads the samples evenly over the exponents, about seven to a decade;
    // a fixed step would hardly touch the small values.
    for (double x = 1e-6; x < 1e7; x *= 1.37) {
        const double exact = 1.0 / std::sqrt(x);
        EXPECT_NEAR(FastInverseSqrt(static_cast<float>(x)) / exact, 1.0, 0.00180) << x;
    }
}

TEST(SetVectorLength, ScalesToTheLengthKeepingTheDirection) {
    // Length 5 scaled to 10 doubles each component. The 0.02 slack leaves room for the approximate
    // inverse root: 0.18 percent of 8 is about 0.014.
    float v[3] = {3.0f, -4.0f, 0.0f};
    SetVectorLength(v, 10.0f);
    EXPECT_NEAR(v[0], 6.0f, 0.02f);
    EXPECT_NEAR(v[1], -8.0f, 0.02f);
    EXPECT_EQ(v[2], 0.0f);
    float w[3] = {1e-3f, 2e-3f, 2e-3f};
    SetVectorLength(w, 1.0f);
    EXPECT_NEAR(std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]), 1.0, 0.002);
}

TEST(BuildTubeQuadIndices, TwoRingsOfThreePoints) {
    uint32_t out[24];
    BuildTubeQuadIndices(out, 2, 3, 0);
    // Point p of ring r has index 3r + p. Each quad runs next ring p - 1, next ring p, this ring
    // p, this ring p - 1, both wrapping: ring 0, point 0 gives 5, 3, 0, 2, and ring 1 joins back
    // to ring 0 with 2, 0, 3, 5.
    const uint32_t expected[24] = {5, 3, 0, 2, 3, 4, 1, 0, 4, 5, 2, 1,
                                   2, 0, 3, 5, 0, 1, 4, 3, 1, 2, 5, 4};
    for (int i = 0; i < 24; i++) EXPECT_EQ(out[i], expected[i]) << i;
    BuildTubeQuadIndices(out, 2, 3, 100);
    for (int i = 0; i < 24; i++) EXPECT_EQ(out[i], expected[i] + 100) << i;
}

// Every directed edge of a closed, consistently wound surface appears once
// and its reverse once.
template <typename Index>
void ExpectClosedAndConsistent(const Index* indices, int count, int corners) {
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    for (int f = 0; f < count; f += corners) {
        for (int c = 0; c < corners; c++) {
            edges[{indices[f + c], indices[f + (c + 1) % corners]}]++;
        }
    }
    int bad = 0;
    for (const auto& [edge, uses] : edges) {
        const auto reverse = edges.find({edge.second, edge.first});
        // A repeated edge means two faces wound against each other or a duplicate face; a missing
        // reverse means a hole.
        if (uses != 1 || reverse == edges.end() || reverse->second != 1) bad++;
    }
    EXPECT_EQ(bad, 0);
}

TEST(BuildTorusVertices, FirstVertexUnitNormalsAndOutwardQuads) {
    constexpr int RINGS = 47, POINTS = 13;
    static SceneVertex torus[RINGS * POINTS];
    static uint32_t quads[4 * RINGS * POINTS];
    BuildTorusVertices(torus, RINGS, POINTS, 2.25f, 0.375f, 0.0f);
    EXPECT_FLOAT_EQ(torus[0].nx, 0.0f);
    EXPECT_FLOAT_EQ(torus[0].ny, 1.0f);
    EXPECT_FLOAT_EQ(torus[0].nz, 0.0f);
    EXPECT_FLOAT_EQ(torus[0].x, 0.0f);
    EXPECT_FLOAT_EQ(torus[0].y, 2.625f);
    EXPECT_FLOAT_EQ(torus[0].z, 0.0f);
    for (const SceneVertex& v : torus) {
        EXPECT_NEAR(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz, 1.0, 1e-5);
    }

    BuildTubeQuadIndices(quads, RINGS, POINTS, 0);
    ExpectClosedAndConsistent(quads, 4 * RINGS * POINTS, 4);
    const FaceOrientation o =
        CheckFaceOrientation(torus, quads, 4 * RINGS * POINTS, 4, [](Vec3 c, uint32_t) {
            const double radial = std::sqrt(c.x * c.x + c.y * c.y);
            // Outward is the offset from the nearest point of the tube's centre circle, radius
            // 2.25 in the z = 0 plane: (0, 2.625, 0) gives (0, 0.375, 0). The tube stays well
            // clear of the axis, so radial is never zero.
            return Vec3{c.x - 2.25 * c.x / radial, c.y - 2.25 * c.y / radial, c.z};
        });
    EXPECT_EQ(o.faces, RINGS * POINTS);
    EXPECT_EQ(o.degenerate, 0);
    EXPECT_EQ(o.againstOutward, 0);
    EXPECT_EQ(o.againstNormals, 0);
}

TEST(LatheIndices, CoverTheMeshAndCloseIt) {
    BuildLatheIndices();
    // The set drops repeats, so a size equal to the vertex count means no vertex is left out.
    std::set<uint32_t> used(LatheIndices, LatheIndices + LATHE_INDEX_COUNT);
    EXPECT_EQ(used.size(), static_cast<size_t>(LATHE_VERTEX_COUNT));
    EXPECT_EQ(*used.begin(), 0u);
    EXPECT_EQ(*used.rbegin(), 1592u);
    EXPECT_EQ(LatheIndices[0], 0u);
    EXPECT_EQ(LatheIndices[1], 2u);
    EXPECT_EQ(LatheIndices[2], 1u);
    // 1591 and 1555 are 36 apart, the two ends of a 37-point ring, so this last triangle closes
    // the ring around vertex 1592.
    EXPECT_EQ(LatheIndices[LATHE_INDEX_COUNT - 3], 1592u);
    EXPECT_EQ(LatheIndices[LATHE_INDEX_COUNT - 2], 1591u);
    EXPECT_EQ(LatheIndices[LATHE_INDEX_COUNT - 1], 1555u);
    ExpectClosedAndConsistent(LatheIndices, LATHE_INDEX_COUNT, 3);
}

TEST(LatheAngles, HalfPointStepsTurningBackwards) {
    BuildLatheAngles();
    EXPECT_EQ(LatheAngles[0].sine, 0.0f);
    EXPECT_EQ(LatheAngles[0].cosine, 1.0f);
    // Entry 37 is half a turn, as one step is 1/74 of a turn, half the spacing of 37 points.
    EXPECT_NEAR(LatheAngles[37].sine, 0.0f, 1e-6);
    EXPECT_NEAR(LatheAngles[37].cosine, -1.0f, 1e-6);
    EXPECT_NEAR(LatheAngles[1].sine, -std::sin(2 * M_PI / 74), 1e-7);
    // Point p of ring q: ring 0 uses pairs 42..114, ring 42 pairs 0..72.
    EXPECT_EQ(&LathePointAngle(0, 0), &LatheAngles[42]);
    // Both rings fit pair 42 - q + 2p: 42 + 72 = 114 here, 0 + 72 = 72 below. Addresses are
    // compared because entries 74 apart stand for the same angle.
    EXPECT_EQ(&LathePointAngle(0, 36), &LatheAngles[114]);
    EXPECT_EQ(&LathePointAngle(42, 36), &LatheAngles[72]);
}

TEST(EaseCubic, EndsAndMiddle) {
    // The values follow 1 - (1 - t)^3: 0.5 gives 1 - 0.125 = 0.875.
    const float cases[][2] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {0.5f, 0.875f}, {0.25f, 0.578125f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(EaseCubic(c[0]), c[1]) << c[0];
}

TEST(BandWeights, FollowTheirShapes) {
    for (int b = 0; b < 32; b++) {
        SCOPED_TRACE(b);
        // Falls from 441 at band 0 to 1 at band 20.
        EXPECT_EQ(LowBandWeights[b], b <= 20 ? (21 - b) * (21 - b) : 0);
        const double s = std::sin(M_PI * b / 22);
        // A sine-squared hump, cut to whole numbers: 64 at band 11, 1 at band 21.
        EXPECT_EQ(HighBandWeights[b], b <= 21 ? static_cast<int32_t>(64 * s * s) : 0);
        EXPECT_GE(MidBandWeights[b], 0);
        if (b >= 15) {
            EXPECT_EQ(MidBandWeights[b], 0);
        }
    }
    EXPECT_EQ(MidBandWeights[4], 146);
    EXPECT_EQ(TimeWeights421[3], 0);
    EXPECT_EQ(TimeWeights4321[4], 0);
    EXPECT_EQ(TimeWeights21[2], 0);
}

} // namespace
