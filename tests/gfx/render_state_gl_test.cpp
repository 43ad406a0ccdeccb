// render_state_gl_test.cpp - the state switch on a real GL context: the
// overlay projection maps 500 x 500 units onto the viewport with y down, and
// leaving 2D mode gives back exactly the matrices that were there before.
#include <gtest/gtest.h>

#include <array>

#include "gfx/render_state.h"
#include "platform/gl.h"
#include "tests/support/gl_window.h"

namespace {

using Matrix = std::array<GLdouble, 16>;

// The current matrix of a mode.
Matrix Read(GLenum which) {
    Matrix m;
    glGetDoublev(which, m.data());
    return m;
}

// Whether the GL capability is on.
bool On(GLenum capability) {
    return glIsEnabled(capability) == GL_TRUE;
}

class RenderStateGl : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(OpenTestWindow(), nullptr);
        SetRenderState(0);
    }
};

// 2D mode in and out around a 3D camera: both matrices come back unchanged,
// the modelview mode is current, and while in 2D a unit maps to the overlay.
TEST_F(RenderStateGl, TwoDimensionalModeRestoresTheMatrices) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, 1, 0.01, 28);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(3, -4, 5, 0, 0, 0, 0, 0, 1);
    Matrix projection = Read(GL_PROJECTION_MATRIX);
    Matrix modelview = Read(GL_MODELVIEW_MATRIX);

    SetRenderState(RF_2D | RF_BLEND | RF_BLEND_ALPHA);
    SetRenderState(RF_2D | RF_TEXTURE); // staying in 2D pushes nothing more
    Matrix ortho = Read(GL_PROJECTION_MATRIX);
    // Unit (0, 0) is the top left, (500, 500) the bottom right of the viewport.
    EXPECT_FLOAT_EQ((float)ortho[0], 2.0f / 500);
    EXPECT_FLOAT_EQ((float)ortho[5], -2.0f / 500);
    EXPECT_DOUBLE_EQ(ortho[12], -1);
    EXPECT_DOUBLE_EQ(ortho[13], 1);
    Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(Read(GL_MODELVIEW_MATRIX), identity);

    SetRenderState(RF_TEXTURE);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(Read(GL_PROJECTION_MATRIX), projection);
    EXPECT_EQ(Read(GL_MODELVIEW_MATRIX), modelview);
    GLint depth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
}

// What the cache believes is what the context has, across the program's own
// sequence of a frame, and sticky blend functions stay in the context.
TEST_F(RenderStateGl, CacheMatchesTheContext) {
    const RenderFlags frame[] = {0x0005, 0x0013, 0x2000, 0x2088, 0x208C, 0x204C,
                                 0x004C, 0x0008, 0x1000, 0x0110, 0x0A20, 0x0000};
    const struct {
        RenderFlags bit;
        GLenum capability;
    } bits[] = {{RF_DEPTH_TEST, GL_DEPTH_TEST}, {RF_LIGHTING, GL_LIGHTING},
                {RF_TEXTURE, GL_TEXTURE_2D},    {RF_BLEND, GL_BLEND},
                {RF_CULL, GL_CULL_FACE},        {RF_STENCIL, GL_STENCIL_TEST}};
    for (RenderFlags flags : frame) {
        SCOPED_TRACE(flags);
        SetRenderState(flags);
        for (const auto& b : bits) EXPECT_EQ(On(b.capability), (flags & b.bit) != 0);
        GLboolean mask[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        EXPECT_EQ(mask[0] == GL_FALSE, (flags & RF_NO_COLOR_WRITE) != 0);
    }
    // 0x004C left additive blending; 0x0008 named no function and kept it.
    SetRenderState(RF_BLEND);
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ONE);
    GLint culled = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &culled);
    EXPECT_EQ(culled, GL_BACK);
    GLint stencil = 0;
    glGetIntegerv(GL_STENCIL_FUNC, &stencil);
    EXPECT_EQ(stencil, GL_NOTEQUAL);
    SetRenderState(0);
}

} // namespace
