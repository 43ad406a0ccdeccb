// six_sided_scenes.cpp - the speaker cube (row 8) and the curling star (row
// 4). Each builds one piece of geometry and draws it six times, turned to
// face the six directions of a cube, tumbling about three axes.
//
// Speaker cube: one face is a panel at z = 1.75 (flat square edge, the edge of
// a circular opening, a raised rim and a cone running down to its bottom ring)
// plus a dome lifted into the cone. The low bands widen and deepen the cone
// and push the dome out. The four side faces also carry bevels on three of
// their edges and two corner triangles; together these round all twelve edges.
//
// Curling star: a ball of radius 0.5 with six tapering arms. One arm is built
// along +z as 17 rings of 16 points; the ring centres walk along a direction
// that turns by a shrinking angle from ring to ring, so the arm curls. The low
// bands set the first bend, the high bands how long the bending lasts.
#include "scenes/six_sided_scenes.h"

#include <cmath>

#include "audio/levels.h"
#include "platform/gl.h"
#include "scenes/scene_clock.h"

// >> Speaker cube

float SpeakerCosT[SPEAKER_ANGLE_COUNT];
float SpeakerSinT[SPEAKER_ANGLE_COUNT];
SceneVertex SpeakerPanel[SPEAKER_PANEL_VERTEX_COUNT];
uint32_t SpeakerPanelIndices[SPEAKER_PANEL_INDEX_COUNT];
SceneVertex SpeakerDome[SPEAKER_DOME_VERTEX_COUNT];
uint32_t SpeakerDomeIndices[SPEAKER_DOME_INDEX_COUNT];

// The two corners between the bevel rows: top right and bottom right of the face.
const uint8_t SpeakerCornerIndices[SPEAKER_CORNER_INDEX_COUNT] = {
    8,  137, 136, // between the +y and +x bevels
    16, 146, 145, // between the +x and -y bevels
};

namespace {

constexpr double PI = 3.14159265358979323846;

constexpr int PANEL_EDGE = 0;     // outer square edge, 4 sides x 8 points
constexpr int PANEL_OPENING = 32; // edge of the opening, radius r2
constexpr int PANEL_RIM = 64;     // top of the rim, radius r1
constexpr int PANEL_CONE = 96;    // bottom of the cone, radius r1 / 4
constexpr int PANEL_BEVEL = 128;  // three bevel rows of 9 points (+y, +x, -y)

constexpr float FACE_Z = 1.75f;       // height of the flat face
constexpr float RIM_Z = 1.78125f;     // height of the rim's top
constexpr float EDGE_HALF = 1.625f;   // half-width of the flat square
constexpr float EDGE_STEP = 0.40625f; // spacing of the points along an edge

// Sets the opening, the rim and the cone for a low-band strength w (0..1);
// returns the dome offset.
float ShapeSpeakerPanel(float w) {
    const float r1 = 0.34375f * w + 1.21875f;
    const float r2 = r1 + 0.03125f;
    const float rc = 0.25f * r1;
    const float zc = RIM_Z - 0.75f * r1 + 0.75f * rc;
    for (int i = 0; i < SPEAKER_ANGLE_COUNT; i++) {
        SceneVertex& opening = SpeakerPanel[PANEL_OPENING + i];
        opening.x = r2 * SpeakerCosT[i];
        opening.y = r2 * SpeakerSinT[i];
        SceneVertex& rim = SpeakerPanel[PANEL_RIM + i];
        rim.x = r1 * SpeakerCosT[i];
        rim.y = r1 * SpeakerSinT[i];
        SceneVertex& cone = SpeakerPanel[PANEL_CONE + i];
        cone.x = rc * SpeakerCosT[i];
        cone.y = rc * SpeakerSinT[i];
        cone.z = zc;
    }
    return 0.25f * w + 0.8359375f;
}

} // namespace

// Fills the angle table, the fixed panel vertices, the index lists and the dome.
void SpeakerCubeSetUp() {
    for (int i = 0; i < SPEAKER_ANGLE_COUNT; i++) {
        const double theta = i * PI / 16.0 + PI / 4.0;
        SpeakerCosT[i] = static_cast<float>(-std::cos(theta));
        SpeakerSinT[i] = static_cast<float>(std::sin(theta));
    }

    // Outer square edge, clockwise from the upper left corner.
    for (int i = 0; i < 8; i++) {
        const float d = EDGE_STEP * static_cast<float>(i);
        SetVertex(SpeakerPanel[PANEL_EDGE + i], 0, 0, 1, -EDGE_HALF + d, EDGE_HALF, FACE_Z);
        SetVertex(SpeakerPanel[PANEL_EDGE + 8 + i], 0, 0, 1, EDGE_HALF, EDGE_HALF - d, FACE_Z);
        SetVertex(SpeakerPanel[PANEL_EDGE + 16 + i], 0, 0, 1, EDGE_HALF - d, -EDGE_HALF, FACE_Z);
        SetVertex(SpeakerPanel[PANEL_EDGE + 24 + i], 0, 0, 1, -EDGE_HALF, -EDGE_HALF + d, FACE_Z);
    }
    // Opening, rim and cone: normals and fixed heights; x and y follow per frame.
    for (int i = 0; i < SPEAKER_ANGLE_COUNT; i++) {
        const float nx = -0.6f * SpeakerCosT[i];
        const float ny = -0.6f * SpeakerSinT[i];
        SetVertex(SpeakerPanel[PANEL_OPENING + i], 0, 0, 1, 0, 0, FACE_Z);
        SetVertex(SpeakerPanel[PANEL_RIM + i], nx, ny, 0.8f, 0, 0, RIM_Z);
        SetVertex(SpeakerPanel[PANEL_CONE + i], nx, ny, 0.8f, 0, 0, 0);
    }
    ShapeSpeakerPanel(0.0f);
    // Bevel rows, 9 points along each of three edges, on the neighbouring sides'
    // planes 0.125 below the face.
    for (int i = 0; i < 9; i++) {
        const float d = EDGE_STEP * static_cast<float>(i);
        SetVertex(SpeakerPanel[PANEL_BEVEL + i], 0, 1, 0, -EDGE_HALF + d, FACE_Z, EDGE_HALF);
        SetVertex(SpeakerPanel[PANEL_BEVEL + 9 + i], 1, 0, 0, FACE_Z, EDGE_HALF - d, EDGE_HALF);
        SetVertex(SpeakerPanel[PANEL_BEVEL + 18 + i], 0, -1, 0, EDGE_HALF - d, -FACE_Z, EDGE_HALF);
    }

    // Face, rim and cone: three quads per direction, ring k to ring k + 1.
    uint32_t* out = SpeakerPanelIndices;
    for (int j = 0; j < SPEAKER_ANGLE_COUNT; j++) {
        const uint32_t here = static_cast<uint32_t>(j);
        const uint32_t next = static_cast<uint32_t>((j + 1) % SPEAKER_ANGLE_COUNT);
        for (uint32_t k = 0; k < 3; k++) {
            const uint32_t outer = 32 * k;
            const uint32_t inner = 32 * (k + 1);
            *out++ = outer + next;
            *out++ = outer + here;
            *out++ = inner + here;
            *out++ = inner + next;
        }
    }
    // Bevels on the +y, +x and -y edges.
    for (uint32_t t = 0; t < 3; t++) {
        const uint32_t row = PANEL_BEVEL + 9 * t;
        const uint32_t edge = PANEL_EDGE + 8 * t;
        for (uint32_t i = 0; i < 8; i++) {
            *out++ = row + i;
            *out++ = edge + i;
            *out++ = edge + i + 1;
            *out++ = row + i + 1;
        }
    }

    // Dome: the ellipsoid x^2 + y^2 + (z / 0.625)^2 = 1 within 72 degrees of its pole.
    for (int a = 0; a <= 12; a++) {
        for (int c = 0; c <= 12; c++) {
            const double phi = (a - 6) * PI / 15.0;
            const double psi = (c - 6) * PI / 15.0;
            const float y = static_cast<float>(-std::sin(phi));
            const float u = static_cast<float>(std::sin(psi) * std::cos(phi));
            const float w = static_cast<float>(std::cos(psi) * std::cos(phi));
            const float nz = 1.6f * w;
            const float k = FastInverseSqrt(u * u + y * y + nz * nz);
            SetVertex(SpeakerDome[13 * a + c], u * k, y * k, nz * k, u, y, 0.625f * w);
        }
    }
    out = SpeakerDomeIndices;
    for (uint32_t a = 0; a < 12; a++) {
        for (uint32_t c = 0; c < 12; c++) {
            *out++ = 13 * a + c;
            *out++ = 13 * (a + 1) + c;
            *out++ = 13 * (a + 1) + c + 1;
            *out++ = 13 * a + c + 1;
        }
    }
}

// Draws the panel (with bevels and corners when count is the full list) and the lifted dome.
void DrawSpeakerFace(float zd, int count) {
    glInterleavedArrays(GL_N3F_V3F, 0, SpeakerPanel);
    glDrawElements(GL_QUADS, count, GL_UNSIGNED_INT, SpeakerPanelIndices);
    if (count == SPEAKER_PANEL_INDEX_COUNT)
        glDrawElements(GL_TRIANGLES, SPEAKER_CORNER_INDEX_COUNT, GL_UNSIGNED_BYTE,
                       SpeakerCornerIndices);
    glPushMatrix();
    glTranslatef(0, 0, zd);
    glInterleavedArrays(GL_N3F_V3F, 0, SpeakerDome);
    glDrawElements(GL_QUADS, SPEAKER_DOME_INDEX_COUNT, GL_UNSIGNED_INT, SpeakerDomeIndices);
    glPopMatrix();
}

// Opens the cones with the low bands and draws the six faces, tumbling.
void SpeakerCubeDraw() {
    const float e = QueryBandLevel(TimeWeights4321, 0, LowBandWeights);
    const float quiet = 1.0f - e;
    const float w = 1.0f - quiet * quiet;
    const float zd = ShapeSpeakerPanel(w);

    const float t = SceneClock.time;
    const float v = SceneClock.visibility;
    glPushMatrix();
    glScalef(v, v, v);
    glRotatef(6.34f * t + 34.56f, 1, 0, 0);
    glRotatef(5.37f * t + 78.9f, 0, 1, 0);
    glRotatef(5.93f * t + 12.34f, 0, 0, 1);
    // Four faces around the y axis (+z, +x, -z, -x) bring the bevels of all twelve edges.
    DrawSpeakerFace(zd, SPEAKER_PANEL_INDEX_COUNT);
    glRotatef(90, 0, 1, 0);
    DrawSpeakerFace(zd, SPEAKER_PANEL_INDEX_COUNT);
    glRotatef(90, 0, 1, 0);
    DrawSpeakerFace(zd, SPEAKER_PANEL_INDEX_COUNT);
    glRotatef(90, 0, 1, 0);
    DrawSpeakerFace(zd, SPEAKER_PANEL_INDEX_COUNT);
    // Then -y and +y, without bevels.
    glRotatef(90, 1, 0, 0);
    DrawSpeakerFace(zd, SPEAKER_FLAT_INDEX_COUNT);
    glRotatef(180, 1, 0, 0);
    DrawSpeakerFace(zd, SPEAKER_FLAT_INDEX_COUNT);
    glPopMatrix();
}

// >> Curling star

float StarDirA[STAR_OUTLINE_POINTS];
float StarDirB[STAR_OUTLINE_POINTS];
SceneVertex StarArm[STAR_VERTEX_COUNT];
uint32_t StarArmIndices[STAR_INDEX_COUNT];

namespace {

constexpr float STAR_BASE_Z = 0.47495887f; // first ring centre: just inside the ball's surface
constexpr int STAR_RINGS = 17;             // rings 1..17; ring 17 is the tip

// Point k of the outline on the edge of [-1, 1]^2, clockwise from the upper left corner.
void StarOutlinePoint(int k, float* a, float* b) {
    const float d = 0.5f * static_cast<float>(k % 4);
    const float along[4] = {-1 + d, 1, 1 - d, -1};  // a for the four sides
    const float across[4] = {1, 1 - d, -1, -1 + d}; // b for the four sides
    *a = along[k / 4];
    *b = across[k / 4];
}

} // namespace

// Fills the outline directions, the fixed ring on the ball and the arm's triangles.
void CurlingStarSetUp() {
    for (int k = 0; k < STAR_OUTLINE_POINTS; k++) {
        float a, b;
        StarOutlinePoint(k, &a, &b);
        const float k1 = FastInverseSqrt(a * a + b * b);
        StarDirA[k] = a * k1;
        StarDirB[k] = b * k1;
        // The square's edge projected onto the ball: one sixth of its surface.
        float n[3] = {a, b, 1};
        SetVectorLength(n, 1.0f);
        SceneVertex& v = StarArm[k];
        v.nx = n[0];
        v.ny = n[1];
        v.nz = n[2];
        v.x = 0.5f * n[0];
        v.y = 0.5f * n[1];
        v.z = 0.5f * n[2];
    }

    uint32_t* out = StarArmIndices;
    for (uint32_t r = 0; r < STAR_RINGS - 1; r++) {
        for (uint32_t c = 0; c < STAR_OUTLINE_POINTS; c++) {
            const uint32_t cn = (c + 1) % STAR_OUTLINE_POINTS;
            const uint32_t here = STAR_OUTLINE_POINTS * r;
            const uint32_t next = here + STAR_OUTLINE_POINTS;
            *out++ = here + c;
            *out++ = next + c;
            *out++ = next + cn;
            *out++ = here + c;
            *out++ = next + cn;
            *out++ = here + cn;
        }
    }
    // The last ring to the tip, which has shrunk to one point.
    for (uint32_t c = 0; c < STAR_OUTLINE_POINTS; c++) {
        const uint32_t cn = (c + 1) % STAR_OUTLINE_POINTS;
        *out++ = 256 + c;
        *out++ = 272 + c;
        *out++ = 256 + cn;
    }
}

// Walks the ring centres along a turning direction, tapering the rings to the tip.
void BendStarArm(float bend, float bendFactor, float fadeIn, float fadeOut) {
    const float baseRadius = 0.3125f * fadeIn;
    const float step = 0.15625f * fadeOut;
    float ca = 1, sa = 0;
    float px = 0, pz = STAR_BASE_Z;
    float g = bend;
    for (int c = STAR_RINGS - 1; c >= 0; c--) {
        SceneVertex* ring = StarArm + STAR_OUTLINE_POINTS * (STAR_RINGS - c);
        const float w = (static_cast<float>(c) * 0.0625f) * baseRadius;
        for (int k = 0; k < STAR_OUTLINE_POINTS; k++) {
            const float t = StarDirA[k] * ca;
            const float v = StarDirA[k] * sa;
            ring[k].nx = t;
            ring[k].ny = StarDirB[k];
            ring[k].nz = v;
            ring[k].x = t * w + px;
            ring[k].y = StarDirB[k] * w;
            ring[k].z = v * w + pz;
        }
        if (c == 0) break;
        px = px - step * sa;
        pz = pz + step * ca;
        const float sg = std::sin(g);
        const float cg = std::cos(g);
        g = bendFactor * g;
        const float nca = cg * ca - sg * sa;
        const float nsa = sg * ca + cg * sa;
        ca = nca;
        sa = nsa;
    }
}

namespace {

// Draws the arm along +z and its mirror along -z.
void DrawStarArmPair() {
    glPushMatrix();
    glDrawElements(GL_TRIANGLES, STAR_INDEX_COUNT, GL_UNSIGNED_INT, StarArmIndices);
    glRotatef(180, 0, 1, 0);
    glDrawElements(GL_TRIANGLES, STAR_INDEX_COUNT, GL_UNSIGNED_INT, StarArmIndices);
    glPopMatrix();
}

} // namespace

// Bends the arm with the low and high bands and draws it along the six axes.
void CurlingStarDraw() {
    float g = 0.5f * QueryBandLevel(TimeWeights421, 0, LowBandWeights);
    if (g > 0.25f) g = 0.25f;
    float m = 4.0f * QueryBandLevel(TimeWeights421, 0, HighBandWeights);
    if (m > 1.0f) m = 1.0f;
    BendStarArm(g, m, SceneClock.fadeIn, SceneClock.fadeOut);

    const float t = SceneClock.time;
    glInterleavedArrays(GL_N3F_V3F, 0, StarArm);
    glPushMatrix();
    const float s = EaseCubic(SceneClock.visibility);
    glScalef(s, s, s);
    glRotatef(4.56f * t + 12.34f, 1, 0, 0);
    glRotatef(5.67f * t + 34.56f, 0, 1, 0);
    glRotatef(5.09f * t + 78.9f, 0, 0, 1);
    DrawStarArmPair(); // +z, -z
    glRotatef(90, 0, 1, 0);
    glRotatef(90, 0, 0, 1);
    DrawStarArmPair(); // +x, -x
    glRotatef(90, 0, 1, 0);
    glRotatef(90, 0, 0, 1);
    DrawStarArmPair(); // +y, -y
    glPopMatrix();
}
