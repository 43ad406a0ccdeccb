// lattice_test.cpp - the honeycomb, the cube lattice and the twisted bar:
// their shapes in silence and with music, the winding of every mesh they hand
// to GL, and what they do before they have faded in.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <vector>

#include "audio/levels.h"
#include "harness/gl_recorder.h"
#include "harness/scene_fixture.h"
#include "platform/gl.h"
#include "scenes/lattice_scenes.h"

namespace {

class Lattice : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        HoneycombSetUp();
        CubeLatticeSetUp();
        TwistedBarSetUp();
    }
    void SetUp() override {
        FillLevelHistory(0);
        const int32_t flat[WAVEFORM_POINTS] = {};
        SetWaveform(flat);
        SetSceneClock(3.0f, 0.0f, 1.0f, 1.0f);
        ResetGl();
    }
};

// The first of cell (i, j)'s 36 vertices.
const SceneVertex* Cell(int i, int j) {
    return HoneycombVertices + HONEYCOMB_CELL_VERTICES * (HONEYCOMB_BANDS * i + j);
}

// >> Honeycomb

TEST_F(Lattice, HoneycombIsThinTilesInSilence) {
    HoneycombDraw();
    for (int v = 0; v < HONEYCOMB_VERTEX_COUNT; v++) {
        const int k = v % HONEYCOMB_CELL_VERTICES;
        const float expected = k < 24 ? 0.0f : (k % 2 ? 0.0234375f : -0.0234375f);
        ASSERT_EQ(HoneycombVertices[v].z, expected) << "vertex " << v;
    }
}

struct CellCase {
    const char* name;
    int framesBack;  // history row that carries the level
    int band;        // band that carries it
    int cells[2][3]; // raised cells (i, j, weight); weight 0 ends the list
};

// clang-format off
const CellCase CellCases[] = {
    {"newest row, band 0",     0,  0, {{0,  0, 1}, {0, 0, 0}}},
    {"row 1: centre weight",   1,  0, {{0,  0, 2}, {0, 0, 0}}},
    {"row 2: two cell rows",   2,  0, {{0,  0, 1}, {1, 0, 1}}},
    {"row 28: the oldest",    28, 15, {{13, 15, 1}, {0, 0, 0}}},
    {"row 29: not shown",     29,  0, {{0,  0, 0}, {0, 0, 0}}},
    {"band 16: not shown",     1, 16, {{0,  0, 0}, {0, 0, 0}}},
};
// clang-format on

TEST_F(Lattice, HoneycombCellRisesWithItsBandAndTime) {
    const int32_t level = 32767;
    for (const CellCase& c : CellCases) {
        SCOPED_TRACE(c.name);
        FillLevelHistory(0);
        SetHistoryLevel(c.framesBack, c.band, level);
        HoneycombDraw();
        for (int i = 0; i < HONEYCOMB_COLUMNS; i++)
            for (int j = 0; j < HONEYCOMB_BANDS; j++) {
                int weight = 0;
                for (const auto& cell : c.cells)
                    if (cell[2] && cell[0] == i && cell[1] == j) weight = cell[2];
                const double h = weight * level * 7.0 / 524288.0;
                const SceneVertex* v = Cell(i, j);
                EXPECT_NEAR(v[1].z, h, 1e-6) << "wall top of cell " << i << "," << j;
                EXPECT_NEAR(v[0].z, -h, 1e-6) << "wall bottom of cell " << i << "," << j;
                EXPECT_NEAR(v[25].z, h + 0.0234375, 1e-6) << "top cap of " << i << "," << j;
            }
    }
}

TEST_F(Lattice, HoneycombCellsFaceOutwards) {
    // Every cell raised by a different amount: each is a closed prism whose
    // faces all look away from its centre, as its normals say.
    for (int row = 0; row < LEVEL_ROWS; row++)
        for (int b = 0; b < LEVEL_BANDS; b++)
            SetHistoryLevel(row, b, (row * 977 + b * 331) % 32768);
    HoneycombDraw();
    for (int n = 0; n < HONEYCOMB_CELLS; n++) {
        std::vector<MeshFace> cell;
        AppendFaces(cell, HoneycombVertices, HoneycombIndices + HONEYCOMB_CELL_INDICES * n, false,
                    HONEYCOMB_CELL_INDICES, 4);
        double centre[3] = {0, 0, 0};
        for (int k = 0; k < 24; k++) {
            centre[0] += HoneycombVertices[HONEYCOMB_CELL_VERTICES * n + k].x / 24;
            centre[1] += HoneycombVertices[HONEYCOMB_CELL_VERTICES * n + k].y / 24;
        }
        ASSERT_EQ(CountFacesAgainstNormals(cell), 0) << "cell " << n;
        ASSERT_EQ(CountFacesTowards(cell, centre), 0) << "cell " << n;
        ASSERT_EQ(CountOpenEdges(cell), 0) << "cell " << n;
    }
}

TEST_F(Lattice, HoneycombTilesWithoutGaps) {
    // Neighbours in a row share their vertical wall; a cell and the cell above
    // it (shifted by half a cell in odd rows) share a slanted wall.
    HoneycombDraw();
    for (int i = 0; i < HONEYCOMB_COLUMNS; i++)
        for (int j = 0; j < HONEYCOMB_BANDS; j++) {
            const SceneVertex* c = Cell(i, j);
            if (i + 1 < HONEYCOMB_COLUMNS) {
                const SceneVertex* right = Cell(i + 1, j);
                EXPECT_NEAR(c[8].x, right[22].x, 1e-5); // side 2 meets side 5
                EXPECT_NEAR(c[8].y, right[22].y, 1e-5);
                EXPECT_NEAR(c[10].y, right[20].y, 1e-5);
            }
            const int up = i + (j & 1);
            if (j + 1 < HONEYCOMB_BANDS && up < HONEYCOMB_COLUMNS) {
                const SceneVertex* above = Cell(up, j + 1);
                EXPECT_NEAR(c[4].x, above[18].x, 1e-5); // side 1 meets side 4
                EXPECT_NEAR(c[4].y, above[18].y, 1e-5);
                EXPECT_NEAR(c[6].x, above[16].x, 1e-5);
                EXPECT_NEAR(c[6].y, above[16].y, 1e-5);
            }
        }
}

// >> Cube lattice

TEST_F(Lattice, BevelledCubeIsClosedAndFacesOutwards) {
    std::vector<MeshFace> cube;
    AppendFaces(cube, BevelledCube, BevelledCubeTriangles, true, LATTICE_CUBE_INDEX_COUNT, 3);
    const double centre[3] = {0, 0, 0};
    EXPECT_EQ(CountFlatFaces(cube), 0);
    EXPECT_EQ(CountFacesAgainstNormals(cube), 0);
    EXPECT_EQ(CountFacesTowards(cube, centre), 0);
    EXPECT_EQ(CountOpenEdges(cube), 0);
    // The faces are 10/21 apart from each other: the lattice spacing.
    float lowest = 0, highest = 0;
    for (const SceneVertex& v : BevelledCube) {
        lowest = std::fmin(lowest, v.x);
        highest = std::fmax(highest, v.x);
    }
    EXPECT_FLOAT_EQ(highest - lowest, LATTICE_SPACING);
}

TEST_F(Lattice, LatticeSphereBreathesWithTheLowBands) {
    CubeLatticeDraw();
    const int quiet = GlRecorder.drawCount;
    EXPECT_GE(quiet, 1);
    EXPECT_LE(quiet, 8); // a sphere one spacing across holds at most a cell's corners
    FillLevelHistory(32767);
    ResetGl();
    CubeLatticeDraw();
    const int loud = GlRecorder.drawCount;
    EXPECT_GT(loud, 500); // radius 10/21 + 2: about 590 lattice points
    EXPECT_LT(loud, 650);
    for (int d = 0; d < loud && d < GL_DRAW_CAPACITY; d++) {
        const GlDrawRecord& draw = GlRecorder.draws[d];
        ASSERT_GT(draw.scale[0], 0.0f);
        ASSERT_LE(draw.scale[0], 1.0f);
        ASSERT_EQ(draw.mesh, BevelledCube);
        ASSERT_EQ(draw.indices, BevelledCubeTriangles);
    }
}

TEST_F(Lattice, LatticeSphereDrawsTheCubesInsideIt) {
    const float cx = 0.3f, cy = -0.2f, cz = 0.45f, radius = 1.3f, fadeOut = 0.75f;
    DrawLatticeSphere(cx, cy, cz, radius, fadeOut);
    int inside = 0;
    for (int i = -LATTICE_REACH; i <= LATTICE_REACH; i++)
        for (int j = -LATTICE_REACH; j <= LATTICE_REACH; j++)
            for (int k = -LATTICE_REACH; k <= LATTICE_REACH; k++) {
                const double d = std::hypot(i * LATTICE_SPACING - cx, j * LATTICE_SPACING - cy,
                                            k * LATTICE_SPACING - cz);
                inside += d < radius;
            }
    ASSERT_EQ(GlRecorder.drawCount, inside);
    for (int d = 0; d < GlRecorder.drawCount; d++) {
        const GlDrawRecord& draw = GlRecorder.draws[d];
        // At a lattice point, shrinking as 1 - d^2 / radius^2 towards the surface.
        for (int a = 0; a < 3; a++) {
            const double steps = draw.translate[a] / LATTICE_SPACING;
            ASSERT_NEAR(steps, std::round(steps), 1e-5);
        }
        const double d2 = std::pow(draw.translate[0] - cx, 2) +
                          std::pow(draw.translate[1] - cy, 2) + std::pow(draw.translate[2] - cz, 2);
        EXPECT_NEAR(draw.scale[0], fadeOut * (1 - d2 / (radius * radius)), 1e-5);
    }

    // Centred exactly on a lattice point: that cube at full fade-out scale.
    ResetGl();
    DrawLatticeSphere(2 * LATTICE_SPACING, 0, -LATTICE_SPACING, 0.4f, fadeOut);
    ASSERT_EQ(GlRecorder.drawCount, 1);
    EXPECT_EQ(GlRecorder.draws[0].scale[0], fadeOut);
    EXPECT_EQ(GlRecorder.draws[0].translate[0], 2 * LATTICE_SPACING);
}

TEST_F(Lattice, LatticeWithoutRadiusDrawsNothing) {
    // No fade-in yet: the sphere has no radius. Its reciprocal square would be
    // infinite and, at a lattice point on the centre, 0 times infinity NaN.
    struct RadiusCase {
        const char* name;
        float cx, radius;
    };
    const RadiusCase cases[] = {
        {"zero", 0.3f, 0.0f},
        {"zero, centre on a lattice point", 0.0f, 0.0f},
        {"square below the smallest float", 0.0f, 1e-30f},
        {"negative zero", 0.0f, -0.0f},
        {"not a number", 0.0f, std::numeric_limits<float>::quiet_NaN()},
    };
    // A division by zero would stop the program here: it traps.
    feenableexcept(FE_DIVBYZERO);
    for (const RadiusCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGl();
        DrawLatticeSphere(c.cx, 0, 0, c.radius, 1.0f);
        EXPECT_EQ(GlRecorder.drawCount, 0);
        EXPECT_EQ(GlRecorder.depth, 0);
    }
    FillLevelHistory(32767);
    SetSceneClock(12.0f, 0.0f, 0.0f, 1.0f);
    ResetGl();
    CubeLatticeDraw();
    fedisableexcept(FE_DIVBYZERO);
    EXPECT_EQ(GlRecorder.drawCount, 0);
    EXPECT_EQ(GlRecorder.nonFinite, 0);
}

// >> Twisted bar

// The turn of bar slice i: the angle of its first corner from the z axis towards y.
double SliceAngle(int i) {
    const SceneVertex& v = TwistedBarVertices[1 + 8 * i];
    return std::atan2(v.y, v.z);
}

TEST_F(Lattice, BarIsStraightInSilence) {
    TwistedBarDraw();
    const float corners[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}}; // (y, z)
    for (int i = 0; i < BAR_SLICES; i++) {
        const SceneVertex* slice = TwistedBarVertices + 1 + 8 * i;
        for (int k = 0; k < 8; k++) {
            const int corner = ((k + 1) / 2) % 4;
            EXPECT_EQ(slice[k].y, corners[corner][0]) << "slice " << i << " vertex " << k;
            EXPECT_EQ(slice[k].z, corners[corner][1]) << "slice " << i << " vertex " << k;
            EXPECT_NEAR(slice[k].x, -3.55 + 0.1 * i, 1e-5);
        }
    }
    EXPECT_FLOAT_EQ(TwistedBarVertices[0].x, -3.65f);
    EXPECT_FLOAT_EQ(TwistedBarVertices[BAR_VERTEX_COUNT - 1].x, 3.65f);
}

TEST_F(Lattice, BarSlicesTurnWithTheWaveform) {
    struct TurnCase {
        int slice;
        int32_t value;
        double angle; // radians
    };
    const TurnCase cases[] = {
        {0, 32767, 32767.0 / 32768.0}, {20, -16384, -0.5}, {35, 0, 0}, {71, -32768, -1.0}};
    int32_t wave[WAVEFORM_POINTS] = {};
    for (const TurnCase& c : cases) wave[c.slice] = c.value;
    SetWaveform(wave);
    TwistedBarDraw();
    for (const TurnCase& c : cases) EXPECT_NEAR(SliceAngle(c.slice), c.angle, 1e-6) << c.slice;
}

TEST_F(Lattice, BarIsClosedAndFacesOutwards) {
    int32_t wave[WAVEFORM_POINTS];
    for (int k = 0; k < WAVEFORM_POINTS; k++) wave[k] = ((k * 7919) % 65536) - 32768;
    SetWaveform(wave);
    TwistedBarDraw();
    std::vector<MeshFace> bar;
    AppendFaces(bar, TwistedBarVertices, TwistedBarIndices, false, BAR_INDEX_COUNT, 3);
    EXPECT_EQ(CountFlatFaces(bar), 0);
    EXPECT_EQ(CountFacesAgainstNormals(bar), 0);
    EXPECT_EQ(CountOpenEdges(bar), 0);
}

TEST_F(Lattice, BarWithoutWaveformIsStraight) {
    const std::atomic<int32_t>* published = VisibleWaveform.load();
    int32_t wave[WAVEFORM_POINTS];
    for (int k = 0; k < WAVEFORM_POINTS; k++) wave[k] = 20000;
    SetWaveform(wave);
    VisibleWaveform.store(nullptr);
    TwistedBarDraw();
    VisibleWaveform.store(published);
    for (int i = 0; i < BAR_SLICES; i++) EXPECT_EQ(SliceAngle(i), 0.0) << i;
}

} // namespace
