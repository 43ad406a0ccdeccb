// six_sided_test.cpp - the speaker cube and the curling star: their shapes in
// silence and with music, the winding of every mesh they hand to GL, and
// what they do before they have faded in.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/levels.h"
#include "harness/gl_recorder.h"
#include "harness/scene_fixture.h"
#include "platform/gl.h"
#include "scenes/six_sided_scenes.h"

namespace {

class SixSided : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        SpeakerCubeSetUp();
        CurlingStarSetUp();
    }
    void SetUp() override {
        FillLevelHistory(0);
        SetSceneClock(3.0f, 0.0f, 1.0f, 1.0f);
        ResetGl();
    }
};

// Distance of a vertex from the z axis.
double AxisDistance(const SceneVertex& v) {
    return std::hypot(v.x, v.y);
}

// Mean position of star ring row r (0 on the ball, 17 the tip).
void RingCentre(int r, double c[3]) {
    c[0] = c[1] = c[2] = 0;
    for (int k = 0; k < STAR_OUTLINE_POINTS; k++) {
        const SceneVertex& v = StarArm[STAR_OUTLINE_POINTS * r + k];
        c[0] += v.x / STAR_OUTLINE_POINTS;
        c[1] += v.y / STAR_OUTLINE_POINTS;
        c[2] += v.z / STAR_OUTLINE_POINTS;
    }
}

// Column c of the rotation part of a column-major matrix.
void MatrixAxis(const double* m, int c, double out[3]) {
    for (int r = 0; r < 3; r++) out[r] = m[4 * c + r];
}

// >> Speaker cube

struct SpeakerCase {
    const char* name;
    int32_t level;  // level written into the bands below, every row
    int firstBand;  // bands firstBand..lastBand carry the level
    int lastBand;   //
    double opening; // radius of the opening's edge
    double rim;     // radius of the rim's top
    double cone;    // radius of the cone's bottom
    double coneZ;   // height of the cone's bottom
    double domeTop; // height of the dome's pole on the face
};

// clang-format off
const SpeakerCase SpeakerCases[] = {
    {"silence",             0,  0, 31, 1.25,    1.21875, 0.3046875, 1.095703125, 1.4609375},
    {"high bands only", 32767, 22, 31, 1.25,    1.21875, 0.3046875, 1.095703125, 1.4609375},
    {"full low bands",  32767,  0, 31, 1.59375, 1.5625,  0.390625,  0.90234375,  1.7109375},
};
// clang-format on

TEST_F(SixSided, SpeakerConesOpenWithTheLowBands) {
    for (const SpeakerCase& c : SpeakerCases) {
        SCOPED_TRACE(c.name);
        FillLevelHistory(0);
        for (int row = 0; row < LEVEL_ROWS; row++)
            for (int b = c.firstBand; b <= c.lastBand; b++) SetHistoryLevel(row, b, c.level);
        ResetGl();
        SpeakerCubeDraw();
        for (int i = 0; i < SPEAKER_ANGLE_COUNT; i++) {
            EXPECT_NEAR(AxisDistance(SpeakerPanel[32 + i]), c.opening, 1e-5);
            EXPECT_NEAR(AxisDistance(SpeakerPanel[64 + i]), c.rim, 1e-5);
            EXPECT_NEAR(AxisDistance(SpeakerPanel[96 + i]), c.cone, 1e-5);
            EXPECT_NEAR(SpeakerPanel[96 + i].z, c.coneZ, 1e-5);
        }
        int domes = 0;
        for (int d = 0; d < GlRecorder.drawCount; d++) {
            const GlDrawRecord& draw = GlRecorder.draws[d];
            if (draw.mesh != SpeakerDome) continue;
            domes++;
            EXPECT_NEAR(draw.translate[2] + SpeakerDome[6 * 13 + 6].z, c.domeTop, 1e-5);
        }
        EXPECT_EQ(domes, 6);
    }
}

TEST_F(SixSided, SpeakerMeshesFaceOutwards) {
    for (int32_t level : {0, 32767}) {
        SCOPED_TRACE(level);
        FillLevelHistory(level);
        ResetGl();
        SpeakerCubeDraw();

        // Each piece: its winding agrees with its normals.
        std::vector<MeshFace> panel, corners, dome;
        AppendFaces(panel, SpeakerPanel, SpeakerPanelIndices, false, SPEAKER_PANEL_INDEX_COUNT, 4);
        AppendFaces(corners, SpeakerPanel, SpeakerCornerIndices, true, 6, 3);
        AppendFaces(dome, SpeakerDome, SpeakerDomeIndices, false, SPEAKER_DOME_INDEX_COUNT, 4);
        EXPECT_EQ(CountFacesAgainstNormals(panel), 0);
        EXPECT_EQ(CountFacesAgainstNormals(corners), 0);
        EXPECT_EQ(CountFacesAgainstNormals(dome), 0);
        EXPECT_EQ(CountFlatFaces(panel) + CountFlatFaces(corners) + CountFlatFaces(dome), 0);

        // The assembled cube: six faces in six directions, their flat parts,
        // bevels and corners all looking away from the centre.
        std::vector<double> directions;
        int bevelled = 0, plain = 0, cornerDraws = 0;
        const double centre[3] = {0, 0, 0};
        for (int d = 0; d < GlRecorder.drawCount; d++) {
            const GlDrawRecord& draw = GlRecorder.draws[d];
            if (draw.mesh != SpeakerPanel) continue;
            std::vector<MeshFace> outer;
            if (draw.type == GL_UNSIGNED_BYTE) {
                cornerDraws++;
                AppendFaces(outer, draw);
            } else {
                (draw.count == SPEAKER_PANEL_INDEX_COUNT ? bevelled : plain)++;
                for (int j = 0; j < SPEAKER_ANGLE_COUNT; j++)
                    AppendFaces(outer, SpeakerPanel, SpeakerPanelIndices + 12 * j, false, 4, 4,
                                draw.matrix);
                AppendFaces(outer, SpeakerPanel, SpeakerPanelIndices + SPEAKER_FLAT_INDEX_COUNT,
                            false, draw.count - SPEAKER_FLAT_INDEX_COUNT, 4, draw.matrix);
                double z[3];
                MatrixAxis(draw.matrix, 2, z);
                directions.insert(directions.end(), z, z + 3);
            }
            EXPECT_EQ(CountFacesTowards(outer, centre), 0) << "draw " << d;
        }
        EXPECT_EQ(bevelled, 4);
        EXPECT_EQ(plain, 2);
        EXPECT_EQ(cornerDraws, 4);
        ASSERT_EQ(directions.size(), 18u);
        for (int a = 0; a < 6; a++)
            for (int b = a + 1; b < 6; b++) {
                const double* u = &directions[3 * a];
                const double* v = &directions[3 * b];
                const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
                EXPECT_TRUE(std::fabs(dot) < 1e-6 || std::fabs(dot + 1) < 1e-6)
                    << "faces " << a << " and " << b << " share a direction";
            }
    }
}

// >> Curling star

TEST_F(SixSided, StarArmsPointAlongTheSixAxesInSilence) {
    CurlingStarDraw();
    const double step = 0.15625;
    for (int r = 1; r < STAR_ROWS; r++) {
        const double z = 0.47495887 + step * (r - 1);
        for (int k = 0; k < STAR_OUTLINE_POINTS; k++)
            EXPECT_NEAR(StarArm[STAR_OUTLINE_POINTS * r + k].z, z, 1e-5) << "ring " << r;
        double c[3];
        RingCentre(r, c);
        EXPECT_NEAR(c[0], 0, 1e-6);
        EXPECT_NEAR(c[1], 0, 1e-6);
    }

    // Seen from the tumble of the first arm, the six tips lie on +z, -z, +x,
    // -x, +y, -y in that order.
    ASSERT_EQ(GlRecorder.drawCount, 6);
    const double expected[6][3] = {{0, 0, 1},  {0, 0, -1}, {1, 0, 0},
                                   {-1, 0, 0}, {0, 1, 0},  {0, -1, 0}};
    const double* tumble = GlRecorder.draws[0].matrix;
    const SceneVertex& tip = StarArm[STAR_VERTEX_COUNT - 1];
    const double tipLength = 0.47495887 + 16 * step;
    for (int a = 0; a < 6; a++) {
        const double* m = GlRecorder.draws[a].matrix;
        double world[3];
        for (int r = 0; r < 3; r++)
            world[r] = m[r] * tip.x + m[4 + r] * tip.y + m[8 + r] * tip.z + m[12 + r];
        for (int axis = 0; axis < 3; axis++) {
            double column[3];
            MatrixAxis(tumble, axis, column);
            const double local = column[0] * world[0] + column[1] * world[1] + column[2] * world[2];
            EXPECT_NEAR(local, tipLength * expected[a][axis], 1e-5) << "arm " << a;
        }
    }
}

struct BendCase {
    const char* name;
    float bend;       // first bend angle
    float factor;     // shrink of the bend from ring to ring
    double lastAngle; // direction of the last segment, turned from +z towards -x
    bool bendsOnce;   // every segment after the first has the last one's direction
};

// clang-format off
const BendCase BendCases[] = {
    {"straight",               0.0f,  1.0f, 0.0,                           true},
    {"one bend, no high band", 0.25f, 0.0f, 0.25,                          true},
    {"full curl",              0.25f, 1.0f, 15 * 0.25,                     false},
    {"halving curl",           0.2f,  0.5f, 0.2 * (1 - std::pow(0.5, 15)) / 0.5, false},
};
// clang-format on

TEST_F(SixSided, StarArmCurlsByTheBendAndItsPersistence) {
    for (const BendCase& c : BendCases) {
        SCOPED_TRACE(c.name);
        BendStarArm(c.bend, c.factor, 1.0f, 1.0f);
        double previous[3], centre[3];
        RingCentre(1, previous);
        for (int r = 2; r < STAR_ROWS; r++) {
            RingCentre(r, centre);
            const double dx = (centre[0] - previous[0]) / 0.15625;
            const double dz = (centre[2] - previous[2]) / 0.15625;
            if (r == 2) {
                EXPECT_NEAR(dx, 0, 1e-5);
                EXPECT_NEAR(dz, 1, 1e-5);
            } else if (r == STAR_ROWS - 1 || c.bendsOnce) {
                EXPECT_NEAR(dx, -std::sin(c.lastAngle), 1e-4) << "segment to ring " << r;
                EXPECT_NEAR(dz, std::cos(c.lastAngle), 1e-4) << "segment to ring " << r;
            }
            std::copy(centre, centre + 3, previous);
        }
        std::vector<MeshFace> arm;
        AppendFaces(arm, StarArm, StarArmIndices, false, STAR_INDEX_COUNT, 3);
        EXPECT_EQ(CountFacesAgainstNormals(arm), 0);
    }
}

TEST_F(SixSided, StarBendsOnceWhenOnlyTheLowestBandPlays) {
    // Band 0 has low-band weight 441 of 3311 and no high-band weight: the
    // first bend is half the low level, and no later bend follows.
    for (int row = 0; row < LEVEL_ROWS; row++) SetHistoryLevel(row, 0, 32767);
    CurlingStarDraw();
    const double bend = 0.5 * (1023.0 / 1024.0) * 441.0 / 3311.0;
    double a[3], b[3], tip[3];
    RingCentre(2, a);
    RingCentre(3, b);
    RingCentre(STAR_ROWS - 1, tip);
    const double length = std::hypot(tip[0] - a[0], tip[2] - a[2]);
    EXPECT_NEAR((tip[0] - a[0]) / length, -std::sin(bend), 1e-5);
    EXPECT_NEAR((b[0] - a[0]) / 0.15625, -std::sin(bend), 1e-5);
}

TEST_F(SixSided, StarArmsCloseIntoOneSurface) {
    // Straight arms at full fades: the six funnels from the ball meet along
    // the outlines and every edge is shared by exactly two faces, wound
    // against each other; all of it faces outwards.
    CurlingStarDraw();
    std::vector<MeshFace> star;
    for (int d = 0; d < GlRecorder.drawCount; d++) AppendFaces(star, GlRecorder.draws[d]);
    ASSERT_EQ(star.size(), 6u * STAR_INDEX_COUNT / 3);
    EXPECT_EQ(CountOpenEdges(star), 0);
    EXPECT_EQ(CountFacesAgainstNormals(star), 0);
    const double centre[3] = {0, 0, 0};
    EXPECT_EQ(CountFacesTowards(star, centre), 0);
}

TEST_F(SixSided, StarFadesShapeTheArms) {
    // Without fade-out the rings sit at the ball (flat discs); without
    // fade-in they have no radius (funnels from the ball to the axis).
    SetSceneClock(3.0f, 0.0f, 1.0f, 0.0f);
    CurlingStarDraw();
    for (int v = STAR_OUTLINE_POINTS; v < STAR_VERTEX_COUNT; v++)
        ASSERT_NEAR(StarArm[v].z, 0.47495887, 1e-6) << "vertex " << v;
    SetSceneClock(3.0f, 0.0f, 0.0f, 1.0f);
    CurlingStarDraw();
    for (int v = STAR_OUTLINE_POINTS; v < STAR_VERTEX_COUNT; v++) {
        ASSERT_EQ(StarArm[v].x, 0.0f) << "vertex " << v;
        ASSERT_EQ(StarArm[v].y, 0.0f) << "vertex " << v;
    }
}

} // namespace
