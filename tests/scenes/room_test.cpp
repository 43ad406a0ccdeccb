// room_test.cpp - the background room on the GL recorder: its grid image,
// the texture and display list it builds, the faces' vertices and winding,
// and how it is drawn.
#include <gtest/gtest.h>

#include "gfx/render_state.h"
#include "harness/gl_recorder.h"
#include "platform/gl.h"
#include "scenes/room.h"

namespace {

class RoomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CurrentRenderFlags = 0;
        ResetGl();
        SetUpBackgroundRoom();
    }
};

// A bright cross nine texels wide through the centre of the 64 x 64 image.
TEST_F(RoomTest, GridImage) {
    // Texels on the diagonal x = y = a, for a from the centre outwards.
    const int diagonal[] = {255, 244, 214, 163, 91, 0, 0};
    for (int a = 0; a < 7; a++) {
        EXPECT_EQ(RoomGridTexture[(32 + a) * 64 + 32 + a], diagonal[a]) << a;
        EXPECT_EQ(RoomGridTexture[(32 - a) * 64 + 32 - a], diagonal[a]) << -a;
    }
    EXPECT_EQ(RoomGridTexture[0], 0);
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(RoomGridTexture[32 * 64 + i], 255) << "row 32, column " << i;
        EXPECT_EQ(RoomGridTexture[i * 64 + 32], 255) << "column 32, row " << i;
    }
    // The smaller distance decides: (x, y) = (2, -20) is 2 from the cross.
    EXPECT_EQ(RoomGridTexture[(32 - 20) * 64 + 32 + 2], 214);
}

// A linear, repeating one-component texture holding the image, and one list.
TEST_F(RoomTest, TextureAndList) {
    std::vector<GlCall> params = GlCallsNamed("glTexParameteri");
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[0].args[2], GL_LINEAR);
    EXPECT_EQ(params[1].args[2], GL_LINEAR);
    EXPECT_EQ(params[2].args[2], GL_REPEAT);
    EXPECT_EQ(params[3].args[2], GL_REPEAT);
    ASSERT_EQ(GlUploads.size(), 1u);
    EXPECT_EQ(
        GlCallsNamed("glTexImage2D")[0].args,
        (std::vector<double>{GL_TEXTURE_2D, 0, 1, 64, 64, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE}));
    EXPECT_EQ(GlUploads[0].bytes, std::vector<uint8_t>(RoomGridTexture, RoomGridTexture + 4096));
    EXPECT_EQ(BackgroundRoom.texture, 1u);
    EXPECT_EQ(BackgroundRoom.list, 1u);
    EXPECT_EQ(GlCallsNamed("glNewList")[0].args, (std::vector<double>{1, GL_COMPILE}));
    EXPECT_EQ(GlCalls().back().name, "glEndList");
}

// One emitted vertex with its texture coordinate.
struct RoomVertex {
    int x, y, z; // position
    int s, t;    // texture coordinate
};

// The vertices of each quad strip in the list, strip after strip.
std::vector<std::vector<RoomVertex>> Strips() {
    std::vector<std::vector<RoomVertex>> strips;
    int s = 0, t = 0;
    for (const GlCall& call : GlCalls()) {
        if (call.name == "glBegin") {
            EXPECT_EQ(call.args[0], GL_QUAD_STRIP);
            strips.emplace_back();
        } else if (call.name == "glTexCoord2i") {
            s = (int)call.args[0];
            t = (int)call.args[1];
        } else if (call.name == "glVertex3i") {
            strips.back().push_back(
                {(int)call.args[0], (int)call.args[1], (int)call.args[2], s, t});
        }
    }
    return strips;
}

// Six faces of 20 strips of 42 vertices; each face on its wall, wound
// counter-clockwise as seen from inside.
TEST_F(RoomTest, FacesLieOnTheWallsFacingInwards) {
    std::vector<std::vector<RoomVertex>> strips = Strips();
    ASSERT_EQ(strips.size(), 120u);
    EXPECT_EQ(GlCallsNamed("glNormal3i").size(), 6u);
    // The first face: from (-10, -10, 10) to (10, 10, 10), coordinates alike.
    const RoomVertex& first = strips[0][0];
    const RoomVertex& last = strips[19][41];
    EXPECT_EQ((std::vector<int>{first.x, first.y, first.z, first.s, first.t}),
              (std::vector<int>{-10, -10, 10, -10, -10}));
    EXPECT_EQ((std::vector<int>{last.x, last.y, last.z, last.s, last.t}),
              (std::vector<int>{10, 10, 10, 10, 10}));

    // The wall each face lies on: axis and sign.
    const int walls[6][2] = {{2, 10}, {2, -10}, {0, 10}, {0, -10}, {1, 10}, {1, -10}};
    for (int face = 0; face < 6; face++) {
        SCOPED_TRACE(face);
        for (int k = 0; k < 20; k++) {
            const std::vector<RoomVertex>& strip = strips[(size_t)(face * 20 + k)];
            ASSERT_EQ(strip.size(), 42u);
            for (const RoomVertex& v : strip) {
                int p[3] = {v.x, v.y, v.z};
                EXPECT_EQ(p[walls[face][0]], walls[face][1]);
                for (int c : p) EXPECT_LE(std::abs(c), 10);
                EXPECT_LE(std::abs(v.s), 10);
                EXPECT_LE(std::abs(v.t), 10);
            }
        }
        // The first quad's vertices in winding order are 0, 1, 3, 2; its
        // right-handed normal must point to the centre of the cube.
        const std::vector<RoomVertex>& strip = strips[(size_t)(face * 20)];
        int e1[3] = {strip[1].x - strip[0].x, strip[1].y - strip[0].y, strip[1].z - strip[0].z};
        int e2[3] = {strip[3].x - strip[0].x, strip[3].y - strip[0].y, strip[3].z - strip[0].z};
        int n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                    e1[0] * e2[1] - e1[1] * e2[0]};
        EXPECT_LT(n[0] * strip[0].x + n[1] * strip[0].y + n[2] * strip[0].z, 0);
    }
}

// Drawn textured and unlit in dark red, from the compiled list.
TEST_F(RoomTest, Draw) {
    ResetGl();
    DrawBackgroundRoom();
    EXPECT_EQ(CurrentRenderFlags, 0x0005u);
    std::vector<std::string> names = GlCallNames();
    EXPECT_EQ(names, (std::vector<std::string>{"glEnable", "glEnable", "glBindTexture",
                                               "glColor3ub", "glCallList"}));
    const std::vector<GlCall> calls = GlCalls();
    EXPECT_EQ(calls[2].args[1], BackgroundRoom.texture);
    EXPECT_EQ(calls[3].args, (std::vector<double>{64, 16, 16}));
    EXPECT_EQ(calls[4].args[0], BackgroundRoom.list);
}

} // namespace
