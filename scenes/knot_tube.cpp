// knot_tube.cpp - a closed tube of 256 rings along a knotted space curve.
// Twelve emitters travel round the tube at 32 rings per second and lay the
// low-band level into the swell field; the field spreads along the tube and
// decays, and each ring's radius follows it. The normals lean with the slope
// of the radius so the bulges are lit as they are shaped.
#include "scenes/knot_tube.h"

#include <cmath>

#include "audio/levels.h"
#include "platform/gl.h"
#include "scenes/scene_clock.h"

KnotRingRecord KnotRing[KNOT_RINGS];
SwellFieldRecord SwellField;
SceneVertex KnotTubeVertices[KNOT_VERTEX_COUNT];
uint32_t KnotTubeIndices[KNOT_INDEX_COUNT];

namespace {

constexpr float RING_STEP = 0.024640625f;     // curve parameter between rings
constexpr float CHORD_STEP = 0.04928125f;     // two ring steps
constexpr float EMITTER_SPACING = 21.333334f; // 256 / 12 rings
constexpr float POINT_STEP = 0.48332196f;     // 2pi / 13
constexpr int EMITTERS = 12;

float ChordLength;           // distance between curve points two ring steps apart
float ChordLengthSquared;    // its square
float PointSin[KNOT_POINTS]; // sin of each point's angle around a ring
float PointCos[KNOT_POINTS]; // cos of each point's angle around a ring

// Ring index m taken round the tube.
inline int Wrap(int m) {
    return m & (KNOT_RINGS - 1);
}

// a - b into out.
void Subtract(const float* a, const float* b, float* out) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

} // namespace

// Three harmonics per coordinate, summed in double precision.
void KnotCurve(float s, float* out) {
    const double c1 = static_cast<float>(std::cos(static_cast<double>(s)));
    const double s1 = static_cast<float>(std::sin(static_cast<double>(s)));
    const double c2 = static_cast<float>(std::cos(2.0 * s));
    const double s2 = static_cast<float>(std::sin(2.0 * s));
    const double c3 = static_cast<float>(std::cos(3.0 * s));
    const double s3 = static_cast<float>(std::sin(3.0 * s));
    out[0] = static_cast<float>((41 * c1 - 18 * s1 - 83 * c2 - 83 * s2 - 11 * c3 + 27 * s3) / 64);
    out[1] = static_cast<float>((36 * c1 + 27 * s1 - 113 * c2 + 30 * s2 + 11 * c3 - 27 * s3) / 64);
    out[2] = static_cast<float>((45 * s1 - 41 * c2 + 113 * s2 + 27 * s3) / 64);
}

// Samples the curve, its tangent and its frame once per ring.
void KnotTubeSetUp() {
    constexpr float HALF_STEP = 1.0f / 2048.0f;
    for (int n = 0; n < KNOT_RINGS; n++) {
        KnotRingRecord& ring = KnotRing[n];
        const float s = static_cast<float>(n) * RING_STEP;
        float ahead[3], behind[3], forward[3], backward[3], bend[3];
        KnotCurve(s, ring.point);
        KnotCurve(s + HALF_STEP, ahead);
        KnotCurve(s - HALF_STEP, behind);
        Subtract(ahead, ring.point, forward);
        SetVectorLength(forward, 1.0f);
        Subtract(ring.point, behind, backward);
        SetVectorLength(backward, 1.0f);
        Subtract(forward, backward, bend);
        SetVectorLength(bend, 1.0f);
        const float* t = forward;
        const float* b = bend;
        for (int i = 0; i < 3; i++) {
            ring.tangent[i] = t[i];
            ring.normal[i] = b[i];
        }
        ring.binormal[0] = b[1] * t[2] - b[2] * t[1];
        ring.binormal[1] = b[2] * t[0] - b[0] * t[2];
        ring.binormal[2] = b[0] * t[1] - b[1] * t[0];
        SwellField.cells[0][n] = 0.0f;
        SwellField.cells[1][n] = 0.0f;
    }
    SwellField.current = 0;
    SwellField.cells[0][128] = 1.0f;

    float start[3], next[3], d[3];
    KnotCurve(0.0f, start);
    KnotCurve(CHORD_STEP, next);
    Subtract(next, start, d);
    ChordLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    ChordLengthSquared = ChordLength * ChordLength;

    // Every ring turns its points by the same angles, accumulated as floats.
    float theta = 0.0f;
    for (int j = 0; j < KNOT_POINTS; j++) {
        PointSin[j] = std::sin(theta);
        PointCos[j] = std::cos(theta);
        theta += POINT_STEP;
    }

    BuildTubeQuadIndices(KnotTubeIndices, KNOT_RINGS, KNOT_POINTS, 0);
}

// Emitters, spreading and decay, normal tilt, then the 3328 vertices.
void UpdateKnotTube() {
    const SceneClockRecord& clock = SceneClock;

    // A negative delta (the clock wrapping) must not unsettle the blend.
    float k = 40.0f * clock.frameDelta;
    if (k > 1.0f) k = 1.0f;
    if (!(k > 0.0f)) k = 0.0f;

    float amp = 2.0f * QueryBandLevel(TimeWeights421, 0, LowBandWeights);
    if (amp > 1.0f) amp = 1.0f;

    float* field = SwellField.cells[SwellField.current];
    float* next = SwellField.cells[SwellField.current ^ 1];

    // >> emitters
    float pos = static_cast<float>(std::fmod(32.0f * clock.time, 256.0f));
    for (int m = 0; m < EMITTERS; m++) {
        const float f = std::fmod(pos, 1.0f);
        const float g = 1.0f - f;
        const int c = static_cast<int>(pos) & (KNOT_RINGS - 1);
        const int c1 = (c + 1) & (KNOT_RINGS - 1);
        field[c] = field[c] * f + g * amp;
        field[c1] = field[c1] * g + f * amp;
        pos += EMITTER_SPACING;
    }

    // >> spreading and decay
    for (int m = 0; m < KNOT_RINGS; m++) {
        const float h = 0.4f * (0.25f * field[Wrap(m - 2)] + 0.5f * field[Wrap(m - 1)] + field[m] +
                                0.5f * field[Wrap(m + 1)] + 0.25f * field[Wrap(m + 2)]);
        float v = h * k + (1.0f - k) * field[m] - k / 2048.0f;
        if (v < 0.0f) v = 0.0f;
        next[m] = v;
        KnotRing[m].radius = (0.625f * v + 0.125f) * clock.fadeOut;
    }
    SwellField.current ^= 1;

    // >> normal tilt
    for (int m = 0; m < KNOT_RINGS; m++) {
        const float dr = KnotRing[Wrap(m + 1)].radius - KnotRing[Wrap(m - 1)].radius;
        const float w = FastInverseSqrt(dr * dr + ChordLengthSquared);
        KnotRing[m].tiltA = -dr * w;
        KnotRing[m].tiltB = ChordLength * w;
    }

    // >> vertices
    SceneVertex* out = KnotTubeVertices;
    for (int m = 0; m < KNOT_RINGS; m++) {
        const KnotRingRecord& ring = KnotRing[m];
        for (int j = 0; j < KNOT_POINTS; j++) {
            float d[3];
            for (int i = 0; i < 3; i++)
                d[i] = PointCos[j] * ring.binormal[i] + PointSin[j] * ring.normal[i];
            out->nx = ring.tiltB * d[0] + ring.tiltA * ring.tangent[0];
            out->ny = ring.tiltB * d[1] + ring.tiltA * ring.tangent[1];
            out->nz = ring.tiltB * d[2] + ring.tiltA * ring.tangent[2];
            out->x = ring.point[0] + ring.radius * d[0];
            out->y = ring.point[1] + ring.radius * d[1];
            out->z = ring.point[2] + ring.radius * d[2];
            out++;
        }
    }
}

// rate * t + phase in degrees, rounded to float once.
static float TumbleAngle(float rate, float t, float phase) {
    return static_cast<float>(static_cast<double>(rate) * t + phase);
}

// The tube grows from the origin with fadeIn and tumbles about three axes.
void KnotTubeDraw() {
    UpdateKnotTube();
    const float t = SceneClock.time;
    const float s = SceneClock.fadeIn;
    glPushMatrix();
    glScalef(s, s, s);
    glRotatef(TumbleAngle(3.4f, t, 62.72f), 1.0f, 0.0f, 0.0f);
    glRotatef(TumbleAngle(4.1f, t, 17.24f), 0.0f, 1.0f, 0.0f);
    glRotatef(TumbleAngle(2.9f, t, 92.45f), 0.0f, 0.0f, 1.0f);
    glInterleavedArrays(GL_N3F_V3F, 0, KnotTubeVertices);
    glDrawElements(GL_QUADS, KNOT_INDEX_COUNT, GL_UNSIGNED_INT, KnotTubeIndices);
    glPopMatrix();
}
