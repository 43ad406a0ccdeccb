// geometry.cpp - the helpers and tables the scenes share: fast inverse square
// root, vector normaliser, torus and closed-grid builders, the band and time
// weights, cubic easing, and the lathe mesh with its index list and angles.
#include "scenes/geometry.h"

#include <cmath>
#include <cstring>

// >> Music query tables

// clang-format off
// Band:                             0    1    2    3    4    5    6    7    8    9   10   11   12   13   14   15   16   17   18   19   20   21  22..31
const int32_t LowBandWeights[32]  = {441, 400, 361, 324, 289, 256, 225, 196, 169, 144, 121, 100,  81,  64,  49,  36,  25,  16,   9,   4,   1,   0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const int32_t MidBandWeights[32]  = {  0,  29,  83, 126, 146, 144, 125,  99,  71,  47,  28,  16,   8,   3,   1,   0,   0,   0,   0,   0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const int32_t HighBandWeights[32] = {  0,   1,   5,  11,  18,  27,  36,  45,  52,  58,  62,  64,  62,  58,  52,  45,  36,  27,  18,  11,   5,   1,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

const int32_t TimeWeights421[4]  = {4, 2, 1, 0};
const int32_t TimeWeights4321[5] = {4, 3, 2, 1, 0};
const int32_t TimeWeights21[3]   = {2, 1, 0};
// clang-format on

// >> Helpers

// The bit trick's first guess refined by one Newton step.
float FastInverseSqrt(float x) {
    int32_t i;
    std::memcpy(&i, &x, sizeof i);
    i = 0x5F3759DF - (i >> 1);
    float y;
    std::memcpy(&y, &i, sizeof y);
    const float h = 0.5f * x;
    const long double yy = y;
    return static_cast<float>(yy * (1.5L - h * yy * yy));
}

// Scales v to length with one inverse square root and three products.
void SetVectorLength(float* v, float length) {
    const float s =
        static_cast<float>(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                           static_cast<double>(v[2]) * v[2]);
    const float k = FastInverseSqrt(s) * length;
    v[0] *= k;
    v[1] *= k;
    v[2] *= k;
}

// Ring i lies at angle phi around z, point j at angle theta around the tube.
void BuildTorusVertices(SceneVertex* out, int rings, int points, float majorRadius,
                        float minorRadius, float zOffset) {
    constexpr float TWO_PI = 6.2831855f;
    constexpr int TABLE_POINTS = 64;
    const float step = TWO_PI / static_cast<float>(points);

    // Every ring uses the same point angles: take their sines once.
    float sinTable[TABLE_POINTS], cosTable[TABLE_POINTS];
    const bool tabled = points <= TABLE_POINTS;
    if (tabled) {
        float theta = 0.0f;
        for (int j = 0; j < points; j++) {
            sinTable[j] = static_cast<float>(std::sin(theta));
            cosTable[j] = static_cast<float>(std::cos(theta));
            theta += step;
        }
    }

    for (int i = 0; i < rings; i++) {
        const float phi =
            static_cast<float>(static_cast<double>(i) * TWO_PI / static_cast<double>(rings));
        const float sinPhi = static_cast<float>(std::sin(phi));
        const float cosPhi = static_cast<float>(std::cos(phi));
        float theta = 0.0f;
        for (int j = 0; j < points; j++) {
            const float sinTheta = tabled ? sinTable[j] : static_cast<float>(std::sin(theta));
            const float cosTheta = tabled ? cosTable[j] : static_cast<float>(std::cos(theta));
            const float u = cosTheta * sinPhi;
            const float w = cosTheta * cosPhi;
            SceneVertex& v = out[i * points + j];
            v.nx = u;
            v.ny = w;
            v.nz = sinTheta;
            v.x = u * minorRadius + majorRadius * sinPhi;
            v.y = w * minorRadius + majorRadius * cosPhi;
            v.z = sinTheta * minorRadius + zOffset;
            theta += step;
        }
    }
}

// Each quad joins point j and its predecessor on ring i and its predecessor.
void BuildTubeQuadIndices(uint32_t* out, int rings, int points, int base) {
    for (int i = 0; i < rings; i++) {
        const int previousRing = i == 0 ? rings - 1 : i - 1;
        for (int j = 0; j < points; j++) {
            const int previousPoint = j == 0 ? points - 1 : j - 1;
            *out++ = static_cast<uint32_t>(base + points * previousRing + previousPoint);
            *out++ = static_cast<uint32_t>(base + points * previousRing + j);
            *out++ = static_cast<uint32_t>(base + points * i + j);
            *out++ = static_cast<uint32_t>(base + points * i + previousPoint);
        }
    }
}

// t rounded to float first, then 1 - t^3.
float EaseCubic(float v) {
    const float t = 1.0f - v;
    return 1.0f - t * t * t;
}

// >> Lathe mesh

SceneVertex LatheMesh[LATHE_VERTEX_COUNT];
uint32_t LatheIndices[LATHE_INDEX_COUNT];
LatheAngle LatheAngles[LATHE_ANGLE_COUNT];
float LatheProfile[LATHE_PROFILE_COUNT];

// Pair i holds the sine and cosine of -i * 2pi / 74.
void BuildLatheAngles() {
    const double step = -2.0 * 3.14159265358979323846 / 74.0;
    for (int i = 0; i < LATHE_ANGLE_COUNT; i++) {
        const double phi = i * step;
        LatheAngles[i].sine = static_cast<float>(std::sin(phi));
        LatheAngles[i].cosine = static_cast<float>(std::cos(phi));
    }
}

// The start fan, two triangles per point between neighbouring rings, the end
// fan.
void BuildLatheIndices() {
    uint32_t* out = LatheIndices;
    auto triangle = [&out](int a, int b, int c) {
        *out++ = static_cast<uint32_t>(a);
        *out++ = static_cast<uint32_t>(b);
        *out++ = static_cast<uint32_t>(c);
    };
    constexpr int LAST_APEX = LATHE_VERTEX_COUNT - 1;                     // 1592
    constexpr int LAST_RING_START = 1 + LATHE_POINTS * (LATHE_RINGS - 1); // 1555

    for (int c = 1; c < LATHE_POINTS; c++) triangle(0, c + 1, c);
    triangle(0, 1, LATHE_POINTS);

    for (int q = 0; q < LATHE_RINGS - 1; q++) {
        const int a = 1 + LATHE_POINTS * q;
        const int b = a + LATHE_POINTS;
        for (int c = 0; c < LATHE_POINTS; c++) {
            const int p = c == 0 ? LATHE_POINTS - 1 : c - 1;
            triangle(a + p, b + c, b + p);
            triangle(a + p, a + c, b + c);
        }
    }

    const int e = LAST_RING_START;
    for (int c = 1; c < LATHE_POINTS; c++) triangle(LAST_APEX, e + c - 1, e + c);
    triangle(LAST_APEX, LAST_APEX - 1, LAST_RING_START);
}
