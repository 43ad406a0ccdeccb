// render_state_test.cpp - the cached state switch, the textured quad, texture
// creation and the light setters, checked call by call on the GL recorder.
#include <gtest/gtest.h>

#include <utility>

#include "gfx/render_state.h"
#include "harness/gl_recorder.h"
#include "platform/gl.h"

namespace {

using Expected = std::vector<std::pair<std::string, std::vector<double>>>;

// The recorded calls in the form the expectations are written in.
Expected Recorded() {
    Expected calls;
    // Name and arguments go into a plain pair, so EXPECT_EQ can compare whole lists with the
    // containers' own equality. Arguments are compared as exact doubles, without a tolerance.
    for (const GlCall& call : GlCalls()) calls.push_back({call.name, call.args});
    return calls;
}

// The calls that enter the 2D overlay mode.
const Expected Enter2D = {
    {"glMatrixMode", {GL_PROJECTION}},
    {"glPushMatrix", {}},
    {"glLoadIdentity", {}},
    {"glOrtho", {0, 500, 500, 0, -1, 1}},
    {"glMatrixMode", {GL_MODELVIEW}},
    {"glPushMatrix", {}},
    {"glLoadIdentity", {}},
};

// The calls that leave it.
const Expected Leave2D = {
    {"glMatrixMode", {GL_PROJECTION}},
    {"glPopMatrix", {}},
    {"glMatrixMode", {GL_MODELVIEW}},
    {"glPopMatrix", {}},
};

// Joins call lists.
Expected Join(std::initializer_list<Expected> parts) {
    // The parts are appended in the order given, which matters because the lists are compared
    // position by position.
    Expected all;
    for (const Expected& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Fixture for the tests that follow. SetRenderState works out its calls from the global
// CurrentRenderFlags, which outlives a single test, so the remembered flags and the recorder have
// to be reset together.
class RenderStateTest : public ::testing::Test {
  protected:
    // Every test starts from a fresh context: nothing enabled, nothing known.
    void SetUp() override {
        // Zero stands for a context with every capability off, no blend, cull or stencil function
        // chosen, colour writes on and 2D mode not entered.
        CurrentRenderFlags = 0;
        ResetGl();
    }
    // Applies flags and forgets the calls it took.
    void Reach(RenderFlags flags) {
        SetRenderState(flags);
        ResetGl();
    }
};

// The values the program passes: applying one a second time costs nothing.
TEST_F(RenderStateTest, RepeatedFlagsIssueNoCall) {
    // The last value, 0x3FFF, sets all fourteen bits, so it also covers both bits of each two-bit
    // field together with 2D mode and disabled colour writes.
    for (RenderFlags flags : {0x0005u, 0x0013u, 0x2000u, 0x2088u, 0x208Cu, 0x204Cu, 0x3FFFu}) {
        SCOPED_TRACE(flags);
        // A field left empty in the new flags keeps its old value, so starting from 0 lets the
        // remembered flags equal the requested ones whatever order the list has.
        CurrentRenderFlags = 0;
        SetRenderState(flags);
        EXPECT_EQ(CurrentRenderFlags, flags);
        // Drops the calls of the first application, so the emptiness check below speaks for the
        // second one alone.
        ResetGl();
        SetRenderState(flags);
        EXPECT_TRUE(GlCalls().empty());
        EXPECT_EQ(CurrentRenderFlags, flags);
    }
}

// From one state to another: exactly the calls that differ, in the fixed
// order, and the flags remembered afterwards.
TEST_F(RenderStateTest, TransitionsIssueOnlyTheDifference) {
    // One row of the transition table. The state before is written straight into
    // CurrentRenderFlags, so a row doesn't depend on the rows above it.
    struct Case {
        const char* what;     // the transition
        RenderFlags from, to; // flags before and asked for
        Expected calls;       // what must be issued
        // Differs from the flags asked for when a field is kept: 0x0AC0 followed by 0x0005 leaves
        // 0x0AC5, because the blend, cull and stencil functions stay while the enable bits are
        // replaced.
        RenderFlags after;    // CurrentRenderFlags afterwards
    };
    // Bits 0x01 to 0x20 switch depth test, lighting, texture, blend, cull and stencil. Two-bit
    // fields follow: 0x00C0 picks the blend function (0x40 additive, 0x80 alpha, 0xC0 multiply),
    // 0x0300 the culled face (0x100 front, 0x200 back) and 0x0C00 the stencil function (0x400
    // mark, 0x800 inside). 0x1000 stops colour writes and 0x2000 is 2D mode. The functions are set
    // even when their capability is off: 0x3A8D disables culling and still issues glCullFace with
    // GL_BACK.
    const Case cases[] = {
        {"room from a fresh context",
         0,
         0x0005,
         {{"glEnable", {GL_DEPTH_TEST}}, {"glEnable", {GL_TEXTURE_2D}}},
         0x0005},
        {"room to scene",
         0x0005,
         0x0013,
         {{"glEnable", {GL_LIGHTING}},
          {"glDisable", {GL_TEXTURE_2D}},
          {"glEnable", {GL_CULL_FACE}}},
         0x0013},
        {"all six enables in order",
         0,
         0x003F,
         {{"glEnable", {GL_DEPTH_TEST}},
          {"glEnable", {GL_LIGHTING}},
          {"glEnable", {GL_TEXTURE_2D}},
          {"glEnable", {GL_BLEND}},
          {"glEnable", {GL_CULL_FACE}},
          {"glEnable", {GL_STENCIL_TEST}}},
         0x003F},
        {"all six off in order",
         0x003F,
         0,
         {{"glDisable", {GL_DEPTH_TEST}},
          {"glDisable", {GL_LIGHTING}},
          {"glDisable", {GL_TEXTURE_2D}},
          {"glDisable", {GL_BLEND}},
          {"glDisable", {GL_CULL_FACE}},
          {"glDisable", {GL_STENCIL_TEST}}},
         0},
        {"alpha to additive while blending stays on",
         0x0088,
         0x0048,
         {{"glBlendFunc", {GL_ONE, GL_ONE}}},
         0x0048},
        {"blending on with no function named keeps the last one",
         0x0080,
         0x0008,
         {{"glEnable", {GL_BLEND}}},
         0x0088},
        {"blending on with no function ever set", 0, 0x0008, {{"glEnable", {GL_BLEND}}}, 0x0008},
        {"a blend function is set with blending off",
         0,
         0x0080,
         {{"glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}}},
         0x0080},
        {"multiply", 0x0040, 0x00C0, {{"glBlendFunc", {GL_ZERO, GL_SRC_COLOR}}}, 0x00C0},
        {"cull front",
         0,
         0x0110,
         {{"glEnable", {GL_CULL_FACE}}, {"glCullFace", {GL_FRONT}}},
         0x0110},
        {"cull back after front", 0x0110, 0x0210, {{"glCullFace", {GL_BACK}}}, 0x0210},
        {"the unused cull value is remembered without a call", 0x0100, 0x0300, {}, 0x0300},
        {"stencil mark",
         0,
         0x0420,
         {{"glEnable", {GL_STENCIL_TEST}},
          {"glStencilFunc", {GL_ALWAYS, 1, 0xFF}},
          {"glStencilOp", {GL_KEEP, GL_KEEP, GL_REPLACE}}},
         0x0420},
        {"stencil inside after mark",
         0x0420,
         0x0820,
         {{"glStencilFunc", {GL_NOTEQUAL, 0, 0xFF}}, {"glStencilOp", {GL_KEEP, GL_KEEP, GL_KEEP}}},
         0x0820},
        {"fields stay when a later call names none",
         0x02C0 | 0x0800,
         0x0005,
         {{"glEnable", {GL_DEPTH_TEST}}, {"glEnable", {GL_TEXTURE_2D}}},
         0x0AC5},
        {"colour writes off", 0, 0x1000, {{"glColorMask", {0, 0, 0, 0}}}, 0x1000},
        {"colour writes back on", 0x1000, 0, {{"glColorMask", {1, 1, 1, 1}}}, 0},
        {"entering 2D", 0, 0x2000, Enter2D, 0x2000},
        {"entering 2D when already in it", 0x2000, 0x2000, {}, 0x2000},
        {"leaving 2D", 0x2000, 0, Leave2D, 0},
        {"no 2D while not in it pops nothing", 0x0005, 0x0005, {}, 0x0005},
        {"the frame image after the bars",
         0x2000,
         0x208C,
         {{"glEnable", {GL_TEXTURE_2D}},
          {"glEnable", {GL_BLEND}},
          {"glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}}},
         0x208C},
        {"leaving the text state keeps texturing and additive blending", 0x204C, 0x004C, Leave2D,
         0x004C},
        {"the next frame's room after the text state",
         0x004C,
         0x0005,
         {{"glEnable", {GL_DEPTH_TEST}}, {"glDisable", {GL_BLEND}}},
         0x0045},
        {"bits above 0x2000 are ignored",
         0,
         0xFFFFC005u,
         {{"glEnable", {GL_DEPTH_TEST}}, {"glEnable", {GL_TEXTURE_2D}}},
         0x0005},
        {"everything at once", 0x0110, 0x3A8D,
         Join({{{"glEnable", {GL_DEPTH_TEST}},
                {"glEnable", {GL_TEXTURE_2D}},
                {"glEnable", {GL_BLEND}},
                {"glDisable", {GL_CULL_FACE}},
                {"glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}},
                {"glCullFace", {GL_BACK}},
                {"glStencilFunc", {GL_NOTEQUAL, 0, 0xFF}},
                {"glStencilOp", {GL_KEEP, GL_KEEP, GL_KEEP}}},
               Enter2D,
               {{"glColorMask", {0, 0, 0, 0}}}}),
         0x3A8D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Planting the value is enough to fake the earlier state, since the switch compares
        // against this variable and the recorder holds no capabilities that would have to agree.
        CurrentRenderFlags = c.from;
        ResetGl();
        SetRenderState(c.to);
        // The whole list is compared, so an extra call, a lacking call or a changed order fails
        // the row.
        EXPECT_EQ(Recorded(), c.calls);
        EXPECT_EQ(CurrentRenderFlags, c.after);
    }
}

// Entering twice and leaving twice pushes and pops each matrix once.
TEST_F(RenderStateTest, TwoDimensionalModeNestsOnce) {
    // The four steps enter 2D, stay in it while blending goes on, leave it with blending kept, and
    // then turn blending off. Only the first and third touch the matrices.
    SetRenderState(RF_2D);
    SetRenderState(RF_2D | RF_BLEND);
    SetRenderState(RF_BLEND);
    SetRenderState(0);
    // Two pushes are one for the projection and one for the modelview matrix; a second entry would
    // make it four and leave the stacks unbalanced.
    EXPECT_EQ(GlCallsNamed("glPushMatrix").size(), 2u);
    EXPECT_EQ(GlCallsNamed("glPopMatrix").size(), 2u);
    EXPECT_EQ(GlCallsNamed("glOrtho").size(), 1u);
    // Either way the modelview matrix is current afterwards.
    EXPECT_EQ(GlCallsNamed("glMatrixMode").back().args, std::vector<double>{GL_MODELVIEW});
}

// The quad's corners and texture coordinates, in or out of its own primitive.
TEST_F(RenderStateTest, TexturedRectEmitsFourCorners) {
    // Each texture coordinate comes before its vertex, because glVertex takes the coordinate
    // current at that moment. The corners run top left, bottom left, bottom right, top right,
    // which is counter-clockwise on screen with y down, the default front face of GL.
    const Expected corners = {
        {"glTexCoord2d", {0.25, 0.5}}, {"glVertex2i", {10, 20}},    {"glTexCoord2d", {0.25, 1}},
        {"glVertex2i", {10, 40}},      {"glTexCoord2d", {0.75, 1}}, {"glVertex2i", {30, 40}},
        {"glTexCoord2d", {0.75, 0.5}}, {"glVertex2i", {30, 20}},
    };
    // The fifth argument, 1, makes the function open and close its own GL_QUADS primitive.
    DrawTexturedRect(10, 20, 30, 40, 1, 0.25, 0.5, 0.75, 1);
    EXPECT_EQ(Recorded(), Join({{{"glBegin", {GL_QUADS}}}, corners, {{"glEnd", {}}}}));
    ResetGl();
    // With 0 just the corners are issued, so the caller must already be between glBegin and glEnd
    // and can put several rectangles into one primitive.
    DrawTexturedRect(10, 20, 30, 40, 0, 0.25, 0.5, 0.75, 1);
    EXPECT_EQ(Recorded(), corners);
}

// The magnification filter is the minification filter masked with 0x2601.
TEST_F(RenderStateTest, CreateTextureDerivesTheMagnificationFilter) {
    // GL accepts no mipmap filter for magnification, so the mask strips that part:
    // GL_LINEAR_MIPMAP_LINEAR is 0x2703 and gives 0x2601, GL_LINEAR, while
    // GL_NEAREST_MIPMAP_LINEAR is 0x2702 and gives 0x2600, GL_NEAREST.
    const struct {
        GLenum min, mag;
    } filters[] = {
        {GL_NEAREST, GL_NEAREST},
        {GL_LINEAR, GL_LINEAR},
        {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
        {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
        {GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
        {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
    };
    for (const auto& f : filters) {
        SCOPED_TRACE(f.min);
        // Also restarts the recorder's texture names, which is why each round expects name 1
        // again.
        ResetGl();
        uint32_t name = CreateTexture(f.min, GL_CLAMP);
        EXPECT_EQ(name, 1u);
        // The bind has to precede the parameters, because glTexParameteri acts on the texture
        // currently bound. The single wrap argument is used for both S and T.
        const Expected calls = {
            {"glGenTextures", {1}},
            {"glBindTexture", {GL_TEXTURE_2D, 1}},
            {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (double)f.min}},
            {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (double)f.mag}},
            {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP}},
            {"glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP}},
        };
        EXPECT_EQ(Recorded(), calls);
    }
}

// The grey level goes into all four components, alpha included.
TEST_F(RenderStateTest, LightAndMaterialSetters) {
    SetAmbientLight(0.25f);
    // The first level is the diffuse colour and the second the specular one. The light isn't
    // enabled by this call.
    SetLightColours(GL_LIGHT1, 0.5f, 0.75f);
    // Placing a light also enables it. The last coordinate, 0, makes it a directional light in GL,
    // so (1, -1, 2) is a direction and not a point.
    PlaceLight(GL_LIGHT0, 1, -1, 2, 0);
    // Sets the shininess to 64 as well, for front and back faces alike.
    SetMaterialSpecular(1.0f);
    // The levels used here are exact binary fractions, so they survive the step from float to
    // double and can be compared for equality.
    const Expected calls = {
        {"glLightModelfv", {GL_LIGHT_MODEL_AMBIENT, 0.25, 0.25, 0.25, 0.25}},
        {"glLightfv", {GL_LIGHT1, GL_DIFFUSE, 0.5, 0.5, 0.5, 0.5}},
        {"glLightfv", {GL_LIGHT1, GL_SPECULAR, 0.75, 0.75, 0.75, 0.75}},
        {"glLightfv", {GL_LIGHT0, GL_POSITION, 1, -1, 2, 0}},
        {"glEnable", {GL_LIGHT0}},
        {"glMaterialfv", {GL_FRONT_AND_BACK, GL_SPECULAR, 1, 1, 1, 1}},
        {"glMateriali", {GL_FRONT_AND_BACK, GL_SHININESS, 64}},
    };
    EXPECT_EQ(Recorded(), calls);
}

} // namespace
