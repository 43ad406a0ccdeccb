// render_state.cpp - the cached fixed-function state switch, the textured
// overlay quad, texture creation and the one-call light and material setters.
//
// SetRenderState remembers the flags it last applied and issues only the GL
// calls that take the context from that state to the one asked for. The cache
// holds because nothing else in the program enables or disables these
// capabilities or changes the blend function, culled face, stencil function or
// colour mask.
#include "gfx/render_state.h"

#include "platform/gl.h"

RenderFlags CurrentRenderFlags = 0;

namespace {

// Every bit that has a meaning; higher bits are ignored.
constexpr RenderFlags RF_KNOWN_BITS = 0x3FFF;

// The six enable bits with their capabilities, in the order they are switched.
struct CapabilityBit {
    RenderFlags bit;   // the flag
    GLenum capability; // what glEnable/glDisable switches
};
// clang-format off
constexpr CapabilityBit CapabilityBits[] = {
    {RF_DEPTH_TEST, GL_DEPTH_TEST  },
    {RF_LIGHTING,   GL_LIGHTING    },
    {RF_TEXTURE,    GL_TEXTURE_2D  },
    {RF_BLEND,      GL_BLEND       },
    {RF_CULL,       GL_CULL_FACE   },
    {RF_STENCIL,    GL_STENCIL_TEST},
};
// clang-format on

// Issues the blend function of a non-zero blend-mode field.
void ApplyBlendMode(RenderFlags mode) {
    switch (mode) {
    case RF_BLEND_ADD:
        glBlendFunc(GL_ONE, GL_ONE);
        break;
    case RF_BLEND_ALPHA:
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case RF_BLEND_MULTIPLY:
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        break;
    }
}

// Issues the culled face of a non-zero cull-mode field (0x0300 has none).
void ApplyCullMode(RenderFlags mode) {
    switch (mode) {
    case RF_CULL_FRONT:
        glCullFace(GL_FRONT);
        break;
    case RF_CULL_BACK:
        glCullFace(GL_BACK);
        break;
    }
}

// Issues the stencil function and operation of a non-zero stencil-mode field.
void ApplyStencilMode(RenderFlags mode) {
    switch (mode) {
    case RF_STENCIL_MARK:
        glStencilFunc(GL_ALWAYS, 1, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        break;
    case RF_STENCIL_INSIDE:
        glStencilFunc(GL_NOTEQUAL, 0, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        break;
    }
}

// Applies one sticky field: a wanted field of 0 keeps what is there.
void SwitchField(RenderFlags flags, RenderFlags field, void (*apply)(RenderFlags)) {
    RenderFlags wanted = flags & field;
    if (wanted != 0 && wanted != (CurrentRenderFlags & field)) {
        CurrentRenderFlags = (CurrentRenderFlags & ~field) | wanted;
        apply(wanted);
    }
}

} // namespace

// Brings the GL state to what flags describes, issuing only the calls needed.
void SetRenderState(RenderFlags flags) {
    flags &= RF_KNOWN_BITS;

    for (const CapabilityBit& entry : CapabilityBits) {
        bool wanted = (flags & entry.bit) != 0;
        bool current = (CurrentRenderFlags & entry.bit) != 0;
        if (wanted && !current) {
            glEnable(entry.capability);
            CurrentRenderFlags |= entry.bit;
        } else if (!wanted && current) {
            glDisable(entry.capability);
            CurrentRenderFlags &= ~entry.bit;
        }
    }

    SwitchField(flags, RF_BLEND_MODE, ApplyBlendMode);
    SwitchField(flags, RF_CULL_MODE, ApplyCullMode);
    SwitchField(flags, RF_STENCIL_MODE, ApplyStencilMode);

    bool want2D = (flags & RF_2D) != 0;
    bool in2D = (CurrentRenderFlags & RF_2D) != 0;
    if (want2D && !in2D) {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, 500, 500, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        CurrentRenderFlags |= RF_2D;
    } else if (!want2D && in2D) {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        CurrentRenderFlags &= ~RF_2D;
    }

    bool wantNoColour = (flags & RF_NO_COLOR_WRITE) != 0;
    bool noColour = (CurrentRenderFlags & RF_NO_COLOR_WRITE) != 0;
    if (wantNoColour && !noColour) {
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        CurrentRenderFlags |= RF_NO_COLOR_WRITE;
    } else if (!wantNoColour && noColour) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        CurrentRenderFlags &= ~RF_NO_COLOR_WRITE;
    }
}

// One textured quad in overlay units, corners in the order top left, bottom
// left, bottom right, top right.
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

// Creates and binds a 2D texture. The magnification filter is the
// minification filter with its mipmap choice masked off (AND 0x2601), which
// leaves GL_NEAREST or GL_LINEAR.
uint32_t CreateTexture(uint32_t filter, uint32_t wrap) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)(filter & 0x2601));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)wrap);
    return name;
}

// Sets the light model's ambient colour to (level, level, level, level).
void SetAmbientLight(float level) {
    const GLfloat colour[4] = {level, level, level, level};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, colour);
}

// Sets a light's diffuse, then its specular colour (grey, alpha included).
void SetLightColours(uint32_t light, float diffuse, float specular) {
    const GLfloat diffuseColour[4] = {diffuse, diffuse, diffuse, diffuse};
    const GLfloat specularColour[4] = {specular, specular, specular, specular};
    glLightfv(light, GL_DIFFUSE, diffuseColour);
    glLightfv(light, GL_SPECULAR, specularColour);
}

// Places a light (transformed by the current modelview) and enables it.
void PlaceLight(uint32_t light, float x, float y, float z, float w) {
    const GLfloat position[4] = {x, y, z, w};
    glLightfv(light, GL_POSITION, position);
    glEnable(light);
}

// Sets the front-and-back specular colour and a shininess of 64.
void SetMaterialSpecular(float level) {
    const GLfloat colour[4] = {level, level, level, level};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, colour);
    glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 64);
}
