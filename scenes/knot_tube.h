// knot_tube.h - a closed tube along a knotted curve, tumbling slowly; twelve
// travelling emitters lay the low-band level into its thickness.
#pragma once

#include <cstdint>

#include "scenes/geometry.h"

constexpr int KNOT_RINGS = 256;                                // rings along the tube
constexpr int KNOT_POINTS = 13;                                // points around each ring
constexpr int KNOT_VERTEX_COUNT = KNOT_RINGS * KNOT_POINTS;    // 3328
constexpr int KNOT_INDEX_COUNT = 4 * KNOT_RINGS * KNOT_POINTS; // 13,312 (3,328 quads)

// One ring of the tube.
struct KnotRingRecord {
    float radius;      // tube radius, per frame
    float tiltA;       // normal tilt along the tangent (-sin of the slope), per frame
    float tiltB;       // normal tilt across (cos of the slope), per frame
    float point[3];    // centre on the curve
    float tangent[3];  // unit tangent
    float normal[3];   // unit frame vector N
    float binormal[3]; // frame vector B = N x T
};

// The thickness amplitude per ring, in two arrays used alternately.
struct SwellFieldRecord {
    float cells[2][KNOT_RINGS]; // the current array and the one written next
    int32_t current;            // 0 or 1: which array is current
};

extern KnotRingRecord KnotRing[KNOT_RINGS];
extern SwellFieldRecord SwellField;
extern SceneVertex KnotTubeVertices[KNOT_VERTEX_COUNT];
extern uint32_t KnotTubeIndices[KNOT_INDEX_COUNT];

// The knotted curve at parameter s (period 2pi), written to out[3].
void KnotCurve(float s, float* out);

// Row 0: samples the curve and its frame, seeds the field, builds the quads.
void KnotTubeSetUp();
// Row 0: moves the emitters, spreads the field and rebuilds the tube's
// vertices without drawing.
void UpdateKnotTube();
// Row 0: UpdateKnotTube, then draws the tube, tumbling.
void KnotTubeDraw();
