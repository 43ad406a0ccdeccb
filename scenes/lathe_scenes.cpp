// lathe_scenes.cpp - four surfaces of revolution on the shared lathe mesh (43
// rings of 37 points between two apexes). Each fills LatheProfile from the
// music and turns it into all 1593 vertices, from the angle and latitude
// tables alone (no trigonometry per frame):
//   spindle   along x, 16 long; ring q's radius is band |q - 21| of the newest row
//   sphere    radius 1 + the same mirrored spectrum at each latitude
//   history   radius 1 + 2.5 x the low-band level 1 (top) to 43 (bottom) frames back
//   lens      a flat double cone of radius 3 deepened by bands 0..21
#include "scenes/lathe_scenes.h"

#include <cmath>
#include <cstdlib>

#include "audio/levels.h"
#include "platform/gl.h"
#include "scenes/scene_clock.h"

float LatitudeCos[LATITUDE_COUNT];
float LatitudeSin[LATITUDE_COUNT];

namespace {

constexpr int FIRST_APEX = 0;
constexpr int LAST_APEX = LATHE_VERTEX_COUNT - 1;    // 1592
constexpr float LEVEL_TO_RADIUS = 9.1552734375e-05f; // 3 / 32768

// Vertex p of lathe ring q.
inline SceneVertex& RingVertex(int q, int p) {
    return LatheMesh[1 + LATHE_POINTS * q + p];
}

// The newest history row.
const std::atomic<int32_t>* NewestRow() {
    return LevelHistory
        .rows[LevelHistory.newestRow.load(std::memory_order_relaxed) & (LEVEL_ROWS - 1)];
}

// The two sphere apexes at distance 1 on the z axis and the profile's end
// values.
void SetSphereApexes() {
    SetVertex(LatheMesh[FIRST_APEX], 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, -1.0f);
    SetVertex(LatheMesh[LAST_APEX], 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    LatheProfile[1] = 1.0f;
    LatheProfile[45] = 1.0f;
}

// Draws the whole lathe mesh.
void DrawLatheMesh() {
    glDrawElements(GL_TRIANGLES, LATHE_INDEX_COUNT, GL_UNSIGNED_INT, LatheIndices);
}

} // namespace

// >> Spectrum spindle

// The angle table and index list all four lathe scenes draw with.
void SpectrumSpindleSetUp() {
    BuildLatheAngles();
    BuildLatheIndices();
}

// Ring q's radius is band |q - 21| of the newest row; normals from the
// radius difference over two ring steps.
void UpdateSpectrumSpindle() {
    SetVertex(LatheMesh[FIRST_APEX], -1.0f, 0.0f, 0.0f, -8.0f, 0.0f, 0.0f);
    SetVertex(LatheMesh[LAST_APEX], 1.0f, 0.0f, 0.0f, 8.0f, 0.0f, 0.0f);
    LatheProfile[1] = 0.0f;
    LatheProfile[45] = 0.0f;
    const std::atomic<int32_t>* l0 = NewestRow();
    for (int n = 2; n <= 44; n++) {
        LatheProfile[n] = static_cast<float>(l0[std::abs(n - 23)].load(std::memory_order_relaxed)) *
                          LEVEL_TO_RADIUS;
    }

    float x = -7.6363635f;
    for (int q = 0; q < LATHE_RINGS; q++) {
        const int n = q + 2;
        const float r = LatheProfile[n];
        const float d = LatheProfile[n - 1] - LatheProfile[n + 1];
        const float w = FastInverseSqrt(d * d + 0.52892566f);
        const float nx = w * d;
        const float k = w * 0.72727275f;
        for (int p = 0; p < LATHE_POINTS; p++) {
            const LatheAngle& a = LathePointAngle(q, p);
            SetVertex(RingVertex(q, p), nx, k * a.sine, k * a.cosine, x, r * a.sine, r * a.cosine);
        }
        x += 0.36363637f;
    }
}

// Stretches out along x with fadeIn, swells with the eased fadeIn, thins
// with fadeOut.
void SpectrumSpindleDraw() {
    UpdateSpectrumSpindle();
    const float s = SceneClock.fadeOut * EaseCubic(SceneClock.fadeIn);
    glPushMatrix();
    glScalef(SceneClock.fadeIn, s, s);
    glInterleavedArrays(GL_N3F_V3F, 0, LatheMesh);
    DrawLatheMesh();
    glPopMatrix();
}

// >> Spheres

// Latitudes from -pi/2 to pi/2 in 44 steps.
void SpectrumSphereSetUp() {
    for (int i = 0; i < LATITUDE_COUNT; i++) {
        const double alpha = (i - 22) * 3.14159265358979323846 / 44.0;
        LatitudeCos[i] = static_cast<float>(std::cos(alpha));
        LatitudeSin[i] = static_cast<float>(std::sin(alpha));
    }
}

// Ring q at latitude q + 1 with radius LatheProfile[q + 2]; its normal is
// perpendicular to the profile through the neighbouring rings.
void BuildLatheSphere() {
    for (int q = 0; q < LATHE_RINGS; q++) {
        const float rho = LatheProfile[q + 2];
        const float below = LatheProfile[q + 1];
        const float above = LatheProfile[q + 3];
        const float dA = LatitudeSin[q + 2] * above - LatitudeSin[q] * below;
        const float dB = LatitudeCos[q] * below - LatitudeCos[q + 2] * above;
        const float w = FastInverseSqrt(dA * dA + dB * dB);
        const float a = w * dA;
        const float b = w * dB;
        const float c = LatitudeCos[q + 1] * rho;
        const float h = LatitudeSin[q + 1] * rho;
        for (int p = 0; p < LATHE_POINTS; p++) {
            const LatheAngle& t = LathePointAngle(q, p);
            SetVertex(RingVertex(q, p), t.sine * a, t.cosine * a, b, t.sine * c, t.cosine * c, h);
        }
    }
}

// The sphere's rings from the profile, then the mesh scaled by visibility.
void DrawLatheSphere() {
    BuildLatheSphere();
    const float v = SceneClock.visibility;
    glPushMatrix();
    glScalef(v, v, v);
    glInterleavedArrays(GL_N3F_V3F, 0, LatheMesh);
    DrawLatheMesh();
    glPopMatrix();
}

// Radius 1 + the newest spectrum, band 0 at the equator, band 21 by the poles.
static void FillSpectrumSphereProfile() {
    SetSphereApexes();
    const std::atomic<int32_t>* l0 = NewestRow();
    for (int n = 2; n <= 44; n++) {
        const float swell =
            static_cast<float>(l0[std::abs(n - 23)].load(std::memory_order_relaxed)) *
            LEVEL_TO_RADIUS;
        LatheProfile[n] = swell + 1.0f;
    }
}

// The spectrum sphere's vertices without drawing.
void UpdateSpectrumSphere() {
    FillSpectrumSphereProfile();
    BuildLatheSphere();
}

// The spectrum sphere.
void SpectrumSphereDraw() {
    FillSpectrumSphereProfile();
    DrawLatheSphere();
}

// Entry 45 - m holds the low-band level m frames back: the top ring shows
// the frame one back, the bottom ring the frame 43 back.
static void FillBassHistoryProfile() {
    SetSphereApexes();
    for (int m = 0; m <= 44; m++) {
        LatheProfile[45 - m] = 2.5f * QueryBandLevel(TimeWeights21, m, LowBandWeights) + 1.0f;
    }
}

// The bass history sphere's vertices without drawing.
void UpdateBassHistorySphere() {
    FillBassHistoryProfile();
    BuildLatheSphere();
}

// The bass history sphere.
void BassHistorySphereDraw() {
    FillBassHistoryProfile();
    DrawLatheSphere();
}

// >> Spectrum lens

// The lower face from the profile, the rim, and the upper face as the lower
// one turned half a turn about x.
void UpdateSpectrumLens() {
    const float g = SceneClock.visibility * -6.103515625e-05f;
    const std::atomic<int32_t>* l0 = NewestRow();
    for (int b = 0; b <= 21; b++) {
        const float level = static_cast<float>(l0[b].load(std::memory_order_relaxed));
        LatheProfile[b + 1] = (level * g - 0.03125f) - static_cast<float>(22 - b) * 0.0078125f;
    }
    LatheProfile[23] = 0.0f;

    SetVertex(LatheMesh[FIRST_APEX], 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, LatheProfile[1]);

    for (int n = 1; n <= 21; n++) {
        const int q = n - 1;
        const float d = LatheProfile[n + 2] - LatheProfile[n];
        const float w = FastInverseSqrt(d * d + 0.07438017f);
        const float a = d * w;
        const float b = w * -0.27272728f;
        const float radius = static_cast<float>(n) * 0.13636364f;
        const float z = LatheProfile[n + 1];
        for (int p = 0; p < LATHE_POINTS; p++) {
            const LatheAngle& t = LathePointAngle(q, p);
            SetVertex(RingVertex(q, p), t.sine * a, t.cosine * a, b, t.sine * radius,
                      t.cosine * radius, z);
        }
    }

    for (int p = 0; p < LATHE_POINTS; p++) {
        const LatheAngle& t = LathePointAngle(21, p);
        SetVertex(RingVertex(21, p), t.sine, t.cosine, 0.0f, 3.0f * t.sine, 3.0f * t.cosine, 0.0f);
    }

    constexpr int LOWER_HALF = 1 + LATHE_POINTS * 21; // vertices 0..777
    for (int m = 0; m < LOWER_HALF; m++) {
        const SceneVertex& v = LatheMesh[m];
        SetVertex(LatheMesh[LAST_APEX - m], v.nx, -v.ny, -v.nz, v.x, -v.y, -v.z);
    }
}

// The lens widens with fadeIn x visibility and thickens with visibility.
void SpectrumLensDraw() {
    UpdateSpectrumLens();
    const float v = SceneClock.visibility;
    const float wide = SceneClock.fadeIn * v;
    glInterleavedArrays(GL_N3F_V3F, 0, LatheMesh);
    glPushMatrix();
    glScalef(wide, wide, v);
    DrawLatheMesh();
    glPopMatrix();
}
