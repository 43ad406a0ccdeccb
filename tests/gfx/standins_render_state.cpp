// standins_render_state.cpp - stand-ins for the render-state unit's texture
// creation and quad drawing, used until that unit is part of the build. They
// issue the same GL calls as the real ones.
#include "gfx/render_state.h"
#include "platform/gl.h"

RenderFlags CurrentRenderFlags = 0;

// Records the flags only; the overlay tests read the quads.
void SetRenderState(RenderFlags flags) {
    CurrentRenderFlags = flags & 0x3FFF;
}

// Four vertices with their texture coordinates, optionally in a primitive.
void DrawTexturedRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t wrapInBeginEnd,
                      double s0, double t0, double s1, double t1) {
    if (wrapInBeginEnd) glBegin(GL_QUADS);
    glTexCoord2d(s0, t0);
    glVertex2i(x0, y0);
    glTexCoord2d(s0, t1);
    glVertex2i(x0, y1);
    glTexCoord2d(s1, t1);
    glVertex2i(x1, y1);
    glTexCoord2d(s1, t0);
    glVertex2i(x1, y0);
    if (wrapInBeginEnd) glEnd();
}

// A new bound texture with the filter and wrap mode.
uint32_t CreateTexture(uint32_t filter, uint32_t wrap) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter & 0x2601);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return name;
}
