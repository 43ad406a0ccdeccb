// render_state.h - the cached fixed-function state switch and the drawing
// primitives everything on screen is drawn with.
#pragma once

#include <cstdint>

// One mask describing the whole fixed-function state for the next drawing.
using RenderFlags = uint32_t;

constexpr RenderFlags RF_DEPTH_TEST = 0x0001;     // GL_DEPTH_TEST
constexpr RenderFlags RF_LIGHTING = 0x0002;       // GL_LIGHTING
constexpr RenderFlags RF_TEXTURE = 0x0004;        // GL_TEXTURE_2D
constexpr RenderFlags RF_BLEND = 0x0008;          // GL_BLEND
constexpr RenderFlags RF_CULL = 0x0010;           // GL_CULL_FACE
constexpr RenderFlags RF_STENCIL = 0x0020;        // GL_STENCIL_TEST
constexpr RenderFlags RF_BLEND_MODE = 0x00C0;     // field: 0 keeps the blend function
constexpr RenderFlags RF_BLEND_ADD = 0x0040;      // ONE, ONE
constexpr RenderFlags RF_BLEND_ALPHA = 0x0080;    // SRC_ALPHA, ONE_MINUS_SRC_ALPHA
constexpr RenderFlags RF_BLEND_MULTIPLY = 0x00C0; // ZERO, SRC_COLOR
constexpr RenderFlags RF_CULL_MODE = 0x0300;      // field: 0 keeps the culled face
constexpr RenderFlags RF_CULL_FRONT = 0x0100;     // cull front faces
constexpr RenderFlags RF_CULL_BACK = 0x0200;      // cull back faces
constexpr RenderFlags RF_STENCIL_MODE = 0x0C00;   // field: 0 keeps the stencil function
constexpr RenderFlags RF_STENCIL_MARK = 0x0400;   // always pass, write 1
constexpr RenderFlags RF_STENCIL_INSIDE = 0x0800; // pass where not 0, keep
constexpr RenderFlags RF_NO_COLOR_WRITE = 0x1000; // colour writes off
constexpr RenderFlags RF_2D = 0x2000;             // 500 x 500 overlay projection, y down

// The flags last applied; 0 at process start (a fresh context's state).
extern RenderFlags CurrentRenderFlags;

// Brings the GL state to what flags describes, issuing only the calls needed.
void SetRenderState(RenderFlags flags);

// One textured quad in overlay units; wrapInBeginEnd encloses it in
// glBegin(GL_QUADS)/glEnd, otherwise the caller has opened the primitive.
void DrawTexturedRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t wrapInBeginEnd,
                      double s0, double t0, double s1, double t1);

// Creates and binds a 2D texture with the minification filter and wrap mode.
uint32_t CreateTexture(uint32_t filter, uint32_t wrap);

// Sets the light model's ambient colour to (level, level, level, level).
void SetAmbientLight(float level);

// Sets a light's diffuse and specular colours (grey, alpha included).
void SetLightColours(uint32_t light, float diffuse, float specular);

// Places a light (transformed by the current modelview) and enables it.
void PlaceLight(uint32_t light, float x, float y, float z, float w);

// Sets the front-and-back specular colour and a shininess of 64.
void SetMaterialSpecular(float level);
