// geometry.h - what every scene draws with: the vertex layout, the fast
// inverse square root and vector normaliser, the torus and closed-grid
// builders, the band-weight and time-weight tables of the music queries, the
// cubic easing of the fades, and the lathe mesh shared by the four lathe
// scenes.
//
// The common frame. A scene's draw is called with depth test, lighting and
// back-face culling on (front faces counter-clockwise), colour white,
// GL_COLOR_MATERIAL and GL_NORMALIZE enabled, and the camera on the modelview
// matrix. A scene sets no state of its own: it changes the modelview matrix
// inside glPushMatrix/glPopMatrix and draws its arrays with
// glInterleavedArrays(GL_N3F_V3F, 0, vertices) and glDrawElements.
//
// Every vertex and index array is process-wide and of fixed size; set-up
// fills what is static, the draw rewrites what moves, and nothing is
// allocated while drawing.
#pragma once

#include <cstdint>

// One scene vertex in the GL_N3F_V3F layout: normal, then position.
struct SceneVertex {
    float nx; // normal x
    float ny; // normal y
    float nz; // normal z
    float x;  // position x
    float y;  // position y
    float z;  // position z
};
static_assert(sizeof(SceneVertex) == 24, "GL_N3F_V3F is six tightly packed floats");

// Writes one vertex: normal, then position.
inline void SetVertex(SceneVertex& v, float nx, float ny, float nz, float x, float y, float z) {
    v.nx = nx;
    v.ny = ny;
    v.nz = nz;
    v.x = x;
    v.y = y;
    v.z = z;
}

// >> Music query tables

// Band weights for the low, middle and high parts of the spectrum.
extern const int32_t LowBandWeights[32];
extern const int32_t MidBandWeights[32];
extern const int32_t HighBandWeights[32];

// Time weights for QueryBandLevel, newest row first, each ended by 0.
extern const int32_t TimeWeights421[4];
extern const int32_t TimeWeights4321[5];
extern const int32_t TimeWeights21[3];

// >> Helpers

// About 1/sqrt(x) for x > 0: the bit trick and one Newton step.
float FastInverseSqrt(float x);

// Scales the three floats at v in place to the given length.
void SetVectorLength(float* v, float length);

// Writes rings x points vertices of a torus around the z axis, ring-major:
// centre circle of radius majorRadius at height zOffset, tube radius
// minorRadius, outward unit normals.
void BuildTorusVertices(SceneVertex* out, int rings, int points, float majorRadius,
                        float minorRadius, float zOffset);

// Writes rings x points quads (4 indices each) joining a grid of rings x
// points vertices starting at vertex base, closed in both directions.
void BuildTubeQuadIndices(uint32_t* out, int rings, int points, int base);

// 1 - (1 - v)^3: eases a fade value in quickly and out slowly.
float EaseCubic(float v);

// >> Lathe mesh

constexpr int LATHE_RINGS = 43;          // rings between the two apexes
constexpr int LATHE_POINTS = 37;         // points per ring
constexpr int LATHE_VERTEX_COUNT = 1593; // apex, 43 x 37 ring points, apex
constexpr int LATHE_INDEX_COUNT = 9546;  // 3182 triangles
constexpr int LATHE_ANGLE_COUNT = 117;   // angle pairs; point p of ring q uses 42 - q + 2p
constexpr int LATHE_PROFILE_COUNT = 47;  // profile entries; 1..45 are used

// One entry of the lathe angle table.
struct LatheAngle {
    float sine;   // sin of -i * 2pi / 74
    float cosine; // cos of -i * 2pi / 74
};

// Vertex 0 and 1592 are the apexes; ring q holds vertices 1 + 37q + p.
extern SceneVertex LatheMesh[LATHE_VERTEX_COUNT];
// Triangles over LatheMesh: start fan, 42 ring bands, end fan.
extern uint32_t LatheIndices[LATHE_INDEX_COUNT];
// The angle pairs the ring points are turned by.
extern LatheAngle LatheAngles[LATHE_ANGLE_COUNT];
// Per-frame profile: entry n belongs to ring n - 2; 1 and 45 are end values.
extern float LatheProfile[LATHE_PROFILE_COUNT];

// Fills LatheAngles; once, from the spindle scene's set-up.
void BuildLatheAngles();

// Fills LatheIndices; once, from the spindle scene's set-up.
void BuildLatheIndices();

// The angle pair used by point p of lathe ring q.
inline const LatheAngle& LathePointAngle(int ring, int point) {
    return LatheAngles[42 - ring + 2 * point];
}
