// torus_scenes.h - the ring stack (eleven hoops sized by pairs of bands) and
// the nested rings (three gimbal rings spun by the low, mid and high bands).
#pragma once

#include <cstdint>

#include "scenes/geometry.h"

constexpr int RING_STACK_RINGS = 11;                                    // hoops in the column
constexpr int RING_STACK_TORUS_VERTICES = 297;                          // 27 rings x 11 points
constexpr int RING_STACK_TORUS_INDICES = 1188;                          // 297 quads
constexpr int RING_STACK_VERTEX_COUNT = 11 * RING_STACK_TORUS_VERTICES; // 3267
constexpr int RING_STACK_INDEX_COUNT = 11 * RING_STACK_TORUS_INDICES;   // 13,068

constexpr int NESTED_RINGS_VERTEX_COUNT = 1352; // outer 611, middle 444, inner 297
constexpr int NESTED_OUTER_INDEX_COUNT = 2444;  // 47 x 13 quads
constexpr int NESTED_MIDDLE_INDEX_COUNT = 1776; // 37 x 12 quads
constexpr int NESTED_INNER_INDEX_COUNT = 1188;  // 27 x 11 quads

extern SceneVertex RingStackVertices[RING_STACK_VERTEX_COUNT];
extern uint32_t RingStackIndices[RING_STACK_INDEX_COUNT];

extern SceneVertex NestedRingsVertices[NESTED_RINGS_VERTEX_COUNT];
extern uint32_t NestedOuterIndices[NESTED_OUTER_INDEX_COUNT];
extern uint32_t NestedMiddleIndices[NESTED_MIDDLE_INDEX_COUNT];
extern uint32_t NestedInnerIndices[NESTED_INNER_INDEX_COUNT];

// The three spin angles in degrees (outer, middle, inner); kept between
// appearances.
struct NestedRingSpinRecord {
    float outer;  // alpha1, about x, driven by the low bands
    float middle; // alpha2, about y, driven by the mid bands
    float inner;  // alpha3, about y, driven by the high bands
};
extern NestedRingSpinRecord NestedRingSpin;

// Row 1: builds the quads of the eleven tori.
void RingStackSetUp();
// Row 1: rebuilds the eleven tori from the newest three history rows
// without drawing.
void UpdateRingStack();
// Row 1: UpdateRingStack, then draws the column.
void RingStackDraw();

// Row 2: builds the three fixed tori and their quads.
void NestedRingsSetUp();
// Row 2: advances the three spins, then draws the rings, tumbling.
void NestedRingsDraw();
