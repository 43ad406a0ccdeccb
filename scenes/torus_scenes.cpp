// torus_scenes.cpp - two scenes made of tori. The ring stack is a column of
// eleven thin hoops whose diameters show bands 0..21 from bottom to top,
// rebuilt every frame. The nested rings are three fixed rings inside each
// other like a gimbal, spun by the low, mid and high bands while the set
// tumbles.
#include "scenes/torus_scenes.h"

#include <cmath>

#include "audio/levels.h"
#include "platform/gl.h"
#include "scenes/scene_clock.h"

SceneVertex RingStackVertices[RING_STACK_VERTEX_COUNT];
uint32_t RingStackIndices[RING_STACK_INDEX_COUNT];

SceneVertex NestedRingsVertices[NESTED_RINGS_VERTEX_COUNT];
uint32_t NestedOuterIndices[NESTED_OUTER_INDEX_COUNT];
uint32_t NestedMiddleIndices[NESTED_MIDDLE_INDEX_COUNT];
uint32_t NestedInnerIndices[NESTED_INNER_INDEX_COUNT];
NestedRingSpinRecord NestedRingSpin;

namespace {

constexpr int STACK_TORUS_RINGS = 27;  // rings of each hoop's torus
constexpr int STACK_TORUS_POINTS = 11; // points around each of them

// The history row t frames older than the newest row n.
const std::atomic<int32_t>* HistoryRow(int32_t n, int32_t t) {
    return LevelHistory.rows[(n + t) & (LEVEL_ROWS - 1)];
}

// A spin angle advanced by turns per second at the query's level.
float AdvanceSpin(float angle, float degreesPerSecond, float level) {
    return static_cast<float>(
        std::fmod(angle + degreesPerSecond * SceneClock.frameDelta * level, 360.0f));
}

} // namespace

// >> Ring stack

// The eleven tori's quads, each over its own 297 vertices.
void RingStackSetUp() {
    for (int k = 0; k < RING_STACK_RINGS; k++) {
        BuildTubeQuadIndices(RingStackIndices + RING_STACK_TORUS_INDICES * k, STACK_TORUS_RINGS,
                             STACK_TORUS_POINTS, RING_STACK_TORUS_VERTICES * k);
    }
}

// Hoop k's major radius follows bands 2k and 2k + 1 of the newest three rows.
void UpdateRingStack() {
    const float minorRadius = 0.25f * SceneClock.fadeOut;
    const int32_t newest = LevelHistory.newestRow.load(std::memory_order_relaxed);
    const std::atomic<int32_t>* l0 = HistoryRow(newest, 0);
    const std::atomic<int32_t>* l1 = HistoryRow(newest, 1);
    const std::atomic<int32_t>* l2 = HistoryRow(newest, 2);
    for (int k = 0; k < RING_STACK_RINGS; k++) {
        const int32_t s = 4 * (l0[2 * k].load(std::memory_order_relaxed) +
                               l0[2 * k + 1].load(std::memory_order_relaxed)) +
                          3 * l1[2 * k].load(std::memory_order_relaxed) +
                          3 * l2[2 * k + 1].load(std::memory_order_relaxed);
        const float majorRadius =
            static_cast<float>(0.275f + s * static_cast<double>(4.3596542e-06f));
        const float z0 = static_cast<float>(k - 5) * 0.5f;
        BuildTorusVertices(RingStackVertices + RING_STACK_TORUS_VERTICES * k, STACK_TORUS_RINGS,
                           STACK_TORUS_POINTS, majorRadius, minorRadius, z0);
    }
}

// The column grows faster in width than in height as it fades in.
void RingStackDraw() {
    UpdateRingStack();
    const float s = SceneClock.fadeIn;
    glPushMatrix();
    glScalef(s, s, s * s);
    glInterleavedArrays(GL_N3F_V3F, 0, RingStackVertices);
    glDrawElements(GL_QUADS, RING_STACK_INDEX_COUNT, GL_UNSIGNED_INT, RingStackIndices);
    glPopMatrix();
}

// >> Nested rings

// Three tori of decreasing size, each with its own quad list.
void NestedRingsSetUp() {
    BuildTorusVertices(NestedRingsVertices + 0, 47, 13, 2.25f, 0.375f, 0.0f);
    BuildTubeQuadIndices(NestedOuterIndices, 47, 13, 0);
    BuildTorusVertices(NestedRingsVertices + 611, 37, 12, 1.5f, 0.34375f, 0.0f);
    BuildTubeQuadIndices(NestedMiddleIndices, 37, 12, 611);
    BuildTorusVertices(NestedRingsVertices + 1055, 27, 11, 0.8125f, 0.3125f, 0.0f);
    BuildTubeQuadIndices(NestedInnerIndices, 27, 11, 1055);
}

// Each ring carries its parent's spin and scale, so the inner ones shrink
// first as the scene fades.
void NestedRingsDraw() {
    const float t = SceneClock.time;
    const float v = SceneClock.visibility;
    glInterleavedArrays(GL_N3F_V3F, 0, NestedRingsVertices);
    glPushMatrix();
    glRotatef(static_cast<float>(static_cast<double>(3.4f) * t + 87.3f), 0.0f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(static_cast<double>(4.8f) * t + 12.4f), 0.0f, 1.0f, 1.0f);

    glScalef(v, v, v);
    const float low = QueryBandLevel(TimeWeights4321, 0, LowBandWeights);
    NestedRingSpin.outer = AdvanceSpin(NestedRingSpin.outer, 360.0f, low);
    glRotatef(NestedRingSpin.outer, 1.0f, 0.0f, 0.0f);
    glDrawElements(GL_QUADS, NESTED_OUTER_INDEX_COUNT, GL_UNSIGNED_INT, NestedOuterIndices);

    glScalef(v, v, v);
    const float mid = QueryBandLevel(TimeWeights4321, 0, MidBandWeights);
    NestedRingSpin.middle = AdvanceSpin(NestedRingSpin.middle, 720.0f, mid);
    glRotatef(NestedRingSpin.middle, 0.0f, 1.0f, 0.0f);
    glDrawElements(GL_QUADS, NESTED_MIDDLE_INDEX_COUNT, GL_UNSIGNED_INT, NestedMiddleIndices);

    glScalef(v, v, v);
    const float high = QueryBandLevel(TimeWeights4321, 0, HighBandWeights);
    NestedRingSpin.inner = AdvanceSpin(NestedRingSpin.inner, 1080.0f, high);
    glRotatef(NestedRingSpin.inner, 0.0f, 1.0f, 0.0f);
    glDrawElements(GL_QUADS, NESTED_INNER_INDEX_COUNT, GL_UNSIGNED_INT, NestedInnerIndices);

    glPopMatrix();
}
