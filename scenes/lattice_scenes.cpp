// lattice_scenes.cpp - three scenes whose geometry comes from small constant
// tables rather than formulas.
//
// Honeycomb (row 7): 14 x 16 hexagonal prisms with bevelled tops, a gapless
// tiling. Along x the cells show time (cell row i looks 2i frames back), along
// y the bands 0..15; each prism is its 1-2-1 smoothed level high, extruded
// symmetrically above and below the plane.
//
// Cube lattice (row 9): a 21^3 lattice of small bevelled cubes; only those
// inside a wandering sphere are drawn, shrinking towards its surface. The
// sphere breathes with the low bands and grows from nothing with the fade-in.
//
// Twisted bar (row 5): a square bar along x with pointed ends, cut into 72
// slices; each slice is turned about the axis by the waveform at its place.
#include "scenes/lattice_scenes.h"

#include <cmath>

#include "audio/levels.h"
#include "platform/gl.h"
#include "scenes/scene_clock.h"

// >> Honeycomb

SceneVertex HoneycombVertices[HONEYCOMB_VERTEX_COUNT];
uint32_t HoneycombIndices[HONEYCOMB_INDEX_COUNT];

namespace {

// The hexagon's corners in units of (0.1875, 0.10825317), at 150, 90, 30,
// -30, -90 and -150 degrees; corner 6 repeats corner 0, entry 7 is unused.
// clang-format off
const int8_t HoneycombCorners[16] = {
    -1, 0, 1, 1,  0,  -1, -1, 0, // x
    1,  2, 1, -1, -2, -1, 1,  0, // y
};
// clang-format on
const int8_t* const CornerX = HoneycombCorners;
const int8_t* const CornerY = HoneycombCorners + 8;

// Outward normal of side k, which runs from corner k to corner k + 1.
const float SideNX[6] = {-0.5f, 0.5f, 1.0f, 0.5f, -0.5f, -1.0f};
const float SideNY[6] = {0.8660254f, 0.8660254f, 0.0f, -0.8660254f, -0.8660254f, 0.0f};

// One cell's 22 quads, relative to its first vertex. Per side: the bevel from
// the wall's lower edge to the bottom cap, the wall, the bevel from its upper
// edge to the top cap.
// clang-format off
const int8_t CellQuads[HONEYCOMB_CELL_INDICES] = {
//   lower bevel       wall              upper bevel
     2, 26, 24,  0,    3,  2,  0,  1,   27,  3,  1, 25, // side 0
     6, 28, 26,  4,    7,  6,  4,  5,   29,  7,  5, 27, // side 1
    10, 30, 28,  8,   11, 10,  8,  9,   31, 11,  9, 29, // side 2
    14, 32, 30, 12,   15, 14, 12, 13,   33, 15, 13, 31, // side 3
    18, 34, 32, 16,   19, 18, 16, 17,   35, 19, 17, 33, // side 4
    22, 24, 34, 20,   23, 22, 20, 21,   25, 23, 21, 35, // side 5
    32, 34, 24, 26,   26, 28, 30, 32,                   // bottom cap
    27, 25, 35, 33,   33, 31, 29, 27,                   // top cap
};
// clang-format on

constexpr float WALL_X = 0.1875f;     // corner unit along x of the wall hexagon
constexpr float WALL_Y = 0.10825317f; // corner unit along y of the wall hexagon
constexpr float CAP_X = 0.1640625f;   // the cap hexagon is 0.875 of the wall's
constexpr float CAP_Y = 0.09472153f;
constexpr float CAP_LIFT = 0.0234375f;                   // the caps stand this far beyond the walls
constexpr float LEVEL_TO_HEIGHT = 1.33514404296875e-05f; // 7/524288 per unit of the smoothed sum

// Level of band b in the history row t frames older than the newest row n.
int32_t HistoryLevel(int32_t n, int t, int b) {
    return LevelHistory.rows[(n + t) & (LEVEL_ROWS - 1)][b].load(std::memory_order_relaxed);
}

} // namespace

// Writes every cell's normals, x and y, and its quad indices.
void HoneycombSetUp() {
    for (int i = 0; i < HONEYCOMB_COLUMNS; i++) {
        for (int j = 0; j < HONEYCOMB_BANDS; j++) {
            const int n = HONEYCOMB_BANDS * i + j;
            SceneVertex* cell = HoneycombVertices + HONEYCOMB_CELL_VERTICES * n;
            const float x0 = 0.375f * static_cast<float>(i) - 2.4375f + 0.1875f * (j & 1);
            const float y0 = 0.3247595f * static_cast<float>(j) - 2.4356964f;
            for (int k = 0; k < 6; k++) {
                for (int l = 0; l < 4; l++) {
                    const int c = k + (l >> 1);
                    SetVertex(cell[4 * k + l], SideNX[k], SideNY[k], 0, x0 + WALL_X * CornerX[c],
                              y0 + WALL_Y * CornerY[c], 0);
                }
            }
            for (int c = 0; c < 6; c++) {
                const float x = x0 + CAP_X * CornerX[c];
                const float y = y0 + CAP_Y * CornerY[c];
                SetVertex(cell[24 + 2 * c], 0, 0, -1, x, y, 0);
                SetVertex(cell[25 + 2 * c], 0, 0, 1, x, y, 0);
            }
            uint32_t* out = HoneycombIndices + HONEYCOMB_CELL_INDICES * n;
            const uint32_t base = static_cast<uint32_t>(HONEYCOMB_CELL_VERTICES * n);
            for (int q = 0; q < HONEYCOMB_CELL_INDICES; q++)
                out[q] = base + static_cast<uint32_t>(CellQuads[q]);
        }
    }
}

// Raises each cell by the smoothed level of its band and time, then draws.
void HoneycombDraw() {
    const int32_t newest = LevelHistory.newestRow.load(std::memory_order_relaxed);
    for (int i = 0; i < HONEYCOMB_COLUMNS; i++) {
        for (int j = 0; j < HONEYCOMB_BANDS; j++) {
            const int32_t sum = HistoryLevel(newest, 2 * i, j) +
                                2 * HistoryLevel(newest, 2 * i + 1, j) +
                                HistoryLevel(newest, 2 * i + 2, j);
            const float h = static_cast<float>(sum) * LEVEL_TO_HEIGHT;
            const float hc = h + CAP_LIFT;
            SceneVertex* cell =
                HoneycombVertices + HONEYCOMB_CELL_VERTICES * (HONEYCOMB_BANDS * i + j);
            for (int k = 0; k < 6; k++) {
                cell[4 * k + 0].z = -h;
                cell[4 * k + 1].z = h;
                cell[4 * k + 2].z = -h;
                cell[4 * k + 3].z = h;
            }
            for (int c = 0; c < 6; c++) {
                cell[24 + 2 * c].z = -hc;
                cell[25 + 2 * c].z = hc;
            }
        }
    }

    glPushMatrix();
    const float v = SceneClock.visibility;
    const float e = EaseCubic(v);
    glScalef(e, e, v);
    glInterleavedArrays(GL_N3F_V3F, 0, HoneycombVertices);
    glDrawElements(GL_QUADS, HONEYCOMB_INDEX_COUNT, GL_UNSIGNED_INT, HoneycombIndices);
    glPopMatrix();
}

// >> Cube lattice

SceneVertex BevelledCube[LATTICE_CUBE_VERTEX_COUNT];

// Faces, the strips along the twelve edges, the eight corners; counter-clockwise
// seen from outside.
// clang-format off
const uint8_t BevelledCubeTriangles[LATTICE_CUBE_INDEX_COUNT] = {
     0,  2,  1,    1,  2,  3,                 // face +x
     4,  6,  5,    5,  6,  7,                 // face +y
     8, 10,  9,    9, 10, 11,                 // face -x
    12, 14, 13,   13, 14, 15,                 // face -y
    16, 18, 17,   17, 18, 19,                 // face +z
    20, 22, 21,   21, 22, 23,                 // face -z
     1,  3,  4,    4,  3,  6,                 // edge +x +y
     5,  7,  8,    8,  7, 10,                 // edge +y -x
     9, 11, 12,   12, 11, 14,                 // edge -x -y
    13, 15,  0,    0, 15,  2,                 // edge -y +x
     5, 16,  4,    4, 16, 17,                 // edge +y +z
    18, 12, 19,   19, 12, 13,                 // edge -y +z
    16,  8, 18,   18,  8,  9,                 // edge -x +z
     1, 17,  0,    0, 17, 19,                 // edge +x +z
     6, 20,  7,    7, 20, 21,                 // edge +y -z
    22, 15, 23,   23, 15, 14,                 // edge -y -z
     2, 22,  3,    3, 22, 20,                 // edge +x -z
    10, 21, 11,   11, 21, 23,                 // edge -x -z
    16,  5,  8,   21, 10,  7,   17,  1,  4,   // corners -x+y+z, -x+y-z, +x+y+z
    20,  6,  3,   18,  9, 12,   23, 14, 11,   // corners +x+y-z, -x-y+z, -x-y-z
    19, 13,  0,   22,  2, 15,                 // corners +x-y+z, +x-y-z
};
// clang-format on

namespace {

// One row per vertex: normal axis (+-1 x, +-2 y, +-3 z), then the position
// codes of x, y, z (-2 -b, -1 -a, 0 zero, 1 a, 2 b).
// clang-format off
const int8_t BevelledCubeCodes[LATTICE_CUBE_VERTEX_COUNT][4] = {
    {1, 2, -1, 1},   {1, 2, 1, 1},    {1, 2, -1, -1},   {1, 2, 1, -1},    // +x face
    {2, 1, 2, 1},    {2, -1, 2, 1},   {2, 1, 2, -1},    {2, -1, 2, -1},   // +y face
    {-1, -2, 1, 1},  {-1, -2, -1, 1}, {-1, -2, 1, -1},  {-1, -2, -1, -1}, // -x face
    {-2, -1, -2, 1}, {-2, 1, -2, 1},  {-2, -1, -2, -1}, {-2, 1, -2, -1},  // -y face
    {3, -1, 1, 2},   {3, 1, 1, 2},    {3, -1, -1, 2},   {3, 1, -1, 2},    // +z face
    {-3, 1, 1, -2},  {-3, -1, 1, -2}, {-3, 1, -1, -2},  {-3, -1, -1, -2}, // -z face
};
// clang-format on

constexpr float CUBE_FACE_HALF = 0.20833333f; // a = 5/24: half-size of each face square
constexpr float CUBE_FACE_DIST = 0.23809524f; // b = 5/21: distance of the faces from the centre

} // namespace

// Builds the 24 cube vertices from the code table.
void CubeLatticeSetUp() {
    const float positions[5] = {-CUBE_FACE_DIST, -CUBE_FACE_HALF, 0, CUBE_FACE_HALF,
                                CUBE_FACE_DIST};
    for (int v = 0; v < LATTICE_CUBE_VERTEX_COUNT; v++) {
        const int8_t* code = BevelledCubeCodes[v];
        const int axis = code[0] < 0 ? -code[0] : code[0];
        const float sign = code[0] < 0 ? -1.0f : 1.0f;
        SetVertex(BevelledCube[v], axis == 1 ? sign : 0, axis == 2 ? sign : 0, axis == 3 ? sign : 0,
                  positions[code[1] + 2], positions[code[2] + 2], positions[code[3] + 2]);
    }
}

// Draws each lattice cube whose point lies inside the sphere, scaled by
// fadeOut times 1 - d^2 / radius^2.
void DrawLatticeSphere(float cx, float cy, float cz, float radius, float fadeOut) {
    // A zero radius (a scene that has not begun to fade in) would make the
    // reciprocal infinite, and 0 times infinity at a lattice point on the
    // centre a NaN: draw nothing instead.
    const float radius2 = radius * radius;
    if (!(radius2 > 0.0f) || !std::isfinite(radius2)) return;
    const float q = 1.0f / radius2;
    for (int i = -LATTICE_REACH; i <= LATTICE_REACH; i++) {
        const float dx = static_cast<float>(i) * LATTICE_SPACING - cx;
        for (int j = -LATTICE_REACH; j <= LATTICE_REACH; j++) {
            const float dy = static_cast<float>(j) * LATTICE_SPACING - cy;
            for (int k = -LATTICE_REACH; k <= LATTICE_REACH; k++) {
                const float dz = static_cast<float>(k) * LATTICE_SPACING - cz;
                const float s = 1.0f - (dz * dz + dx * dx + dy * dy) * q;
                if (!(s > 0.0f)) continue;
                glPushMatrix();
                glTranslatef(dx + cx, dy + cy, dz + cz);
                const float t = fadeOut * s;
                glScalef(t, t, t);
                glDrawElements(GL_TRIANGLES, LATTICE_CUBE_INDEX_COUNT, GL_UNSIGNED_BYTE,
                               BevelledCubeTriangles);
                glPopMatrix();
            }
        }
    }
}

// Moves the sphere, sizes it by the low bands and the fade-in, and draws the lattice.
void CubeLatticeDraw() {
    const float time = SceneClock.time;
    const float cx = std::sin(1.275f * time + 3.8f);
    const float cy = std::sin(0.675f * time + 1.2f);
    const float cz = std::sin(0.975f * time + 5.7f);

    const float e = QueryBandLevel(TimeWeights421, 0, LowBandWeights);
    const float u = 1.0f - e;
    const float w = 1.0f - u * u;
    const float radius = 2.0f * w + LATTICE_SPACING;

    // The turn stays inside this scene's own matrix, like every other scene's.
    glPushMatrix();
    glRotatef(37, -0.51f, 0.63f, -0.59f);
    glInterleavedArrays(GL_N3F_V3F, 0, BevelledCube);
    DrawLatticeSphere(cx, cy, cz, radius * SceneClock.fadeIn, SceneClock.fadeOut);
    glPopMatrix();
}

// >> Twisted bar

SceneVertex TwistedBarVertices[BAR_VERTEX_COUNT];
uint32_t TwistedBarIndices[BAR_INDEX_COUNT];

namespace {

// The four triangles of a pointed end, around tip vertex 0.
const uint32_t CapTemplate[12] = {0, 1, 2, 0, 3, 4, 0, 5, 6, 0, 7, 8};
// One side between two slices: two triangles from the side's first vertex.
const uint32_t SideTemplate[6] = {0, 8, 9, 9, 1, 0};

constexpr float BAR_TIP_X = 3.65f;     // the tips lie 0.1 beyond the end slices
constexpr float BAR_SLICE_STEP = 0.1f; // slices from -3.55 to 3.55
constexpr int BAR_LAST = BAR_VERTEX_COUNT - 1;

} // namespace

// Writes the two tips and the index list.
void TwistedBarSetUp() {
    SetVertex(TwistedBarVertices[0], -1, 0, 0, -BAR_TIP_X, 0, 0);
    SetVertex(TwistedBarVertices[BAR_LAST], 1, 0, 0, BAR_TIP_X, 0, 0);
    uint32_t* out = TwistedBarIndices;
    for (int t = 0; t < 12; t++) *out++ = CapTemplate[t];
    // 71 gaps between slices, four sides each.
    for (uint32_t g = 0; g < 4 * (BAR_SLICES - 1); g++) {
        const uint32_t v = 1 + 2 * g;
        for (int t = 0; t < 6; t++) *out++ = SideTemplate[t] + v;
    }
    for (int t = 0; t < 12; t++) *out++ = BAR_LAST - CapTemplate[t];
}

// Turns each slice by its waveform value and draws the bar.
void TwistedBarDraw() {
    const std::atomic<int32_t>* wave = VisibleWaveform.load(std::memory_order_acquire);
    for (int i = 0; i < BAR_SLICES; i++) {
        const float x = (static_cast<float>(i) - 35.5f) * BAR_SLICE_STEP;
        const int32_t value = wave ? wave[i].load(std::memory_order_relaxed) : 0;
        const float a = static_cast<float>(value) * (1.0f / 32768.0f);
        const float sn = std::sin(a);
        const float cs = std::cos(a);
        const float h = 0.70710677f;
        const float p = (cs + sn) * h;
        const float m = (cs - sn) * h;
        // Square cross-section turned by a; both ends of a side carry its normal.
        SceneVertex* slice = TwistedBarVertices + 1 + 8 * i;
        SetVertex(slice[0], 0, p, m, x, sn, cs);
        SetVertex(slice[1], 0, p, m, x, cs, -sn);
        SetVertex(slice[2], 0, m, -p, x, cs, -sn);
        SetVertex(slice[3], 0, m, -p, x, -sn, -cs);
        SetVertex(slice[4], 0, -p, -m, x, -sn, -cs);
        SetVertex(slice[5], 0, -p, -m, x, -cs, sn);
        SetVertex(slice[6], 0, -m, p, x, -cs, sn);
        SetVertex(slice[7], 0, -m, p, x, sn, cs);
    }

    glPushMatrix();
    const float fadeIn = SceneClock.fadeIn;
    const float s = SceneClock.fadeOut * EaseCubic(fadeIn);
    glScalef(fadeIn, s, s);
    glInterleavedArrays(GL_N3F_V3F, 0, TwistedBarVertices);
    glDrawElements(GL_TRIANGLES, BAR_INDEX_COUNT, GL_UNSIGNED_INT, TwistedBarIndices);
    glPopMatrix();
}
