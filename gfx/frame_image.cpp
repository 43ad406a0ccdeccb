// frame_image.cpp - the player frame picture: decoded once from its two
// delta-coded arrays into a 512 x 512 luminance-alpha texture, drawn every
// frame over the scene, the bars and the controls, which show through its
// transparent window and cut-outs.
#include "gfx/frame_image.h"

#include <new>

#include "gfx/render_state.h"
#include "platform/gl.h"

uint32_t FrameImageTexture = 0;

// Runs the 8-bit sum over the coded bytes, writing every second byte and
// skipping the 12 texels past the end of each picture row.
void DecodeDeltaImage(const uint8_t* source, uint8_t* destination) {
    uint8_t sum = 0;
    for (int32_t row = 0; row < FRAME_IMAGE_SIZE; row++) {
        for (int32_t column = 0; column < FRAME_IMAGE_SIZE; column++) {
            sum = (uint8_t)(sum + *source++);
            *destination = sum;
            destination += 2;
        }
        destination += (FRAME_TEXTURE_SIZE - FRAME_IMAGE_SIZE) * 2;
    }
}

// Decodes both arrays into one buffer and uploads it. Without the buffer no
// texture is made and FrameImageTexture stays 0.
void BuildFrameImage() {
    uint8_t* buffer = new (std::nothrow) uint8_t[FRAME_TEXTURE_SIZE * FRAME_TEXTURE_SIZE * 2]();
    if (!buffer) return;
    DecodeDeltaImage(FrameImageLuminance, buffer);
    DecodeDeltaImage(FrameImageAlpha, buffer + 1);
    uint32_t texture = CreateTexture(GL_NEAREST, GL_CLAMP);
    glTexImage2D(GL_TEXTURE_2D, 0, 2, FRAME_TEXTURE_SIZE, FRAME_TEXTURE_SIZE, 0, GL_LUMINANCE_ALPHA,
                 GL_UNSIGNED_BYTE, buffer);
    FrameImageTexture = texture;
    delete[] buffer;
}

// Draws the picture over the whole overlay, one texel per overlay unit
// (500 / 512 of the texture). Nothing is drawn when there is no texture: the
// unbound default texture would paint the whole window white.
void DrawFrameImage() {
    if (FrameImageTexture == 0) return;
    SetRenderState(RF_2D | RF_TEXTURE | RF_BLEND | RF_BLEND_ALPHA);
    glColor4ub(255, 255, 255, 255);
    glBindTexture(GL_TEXTURE_2D, FrameImageTexture);
    DrawTexturedRect(0, 0, 500, 500, 1, 0, 0, 0.9765625, 0.9765625);
}
