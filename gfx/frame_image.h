// frame_image.h - the player picture laid over everything else: a 500 x 500
// luminance-alpha image kept as two delta-coded byte arrays and drawn as one
// texture at one texel per overlay unit.
#pragma once

#include <cstdint>

// Bytes of one coded array: 500 rows of 500 pixels.
constexpr int32_t FRAME_IMAGE_SIZE = 500;
constexpr int32_t FRAME_IMAGE_BYTES = FRAME_IMAGE_SIZE * FRAME_IMAGE_SIZE;
// Side of the texture the picture is decoded into, in texels.
constexpr int32_t FRAME_TEXTURE_SIZE = 512;

// The picture's luminance and alpha, each byte the difference modulo 256 from
// the pixel before it (running on across rows, starting from 0). Generated at
// build time from assets/frame_image.pam.
extern const uint8_t FrameImageLuminance[FRAME_IMAGE_BYTES];
extern const uint8_t FrameImageAlpha[FRAME_IMAGE_BYTES];

// The picture's GL texture; 0 until BuildFrameImage has made it.
extern uint32_t FrameImageTexture;

// Decodes one coded array into every second byte of a 512 x 512 x 2-byte
// buffer: pixel (r, c) goes to byte (512 r + c) * 2 of destination.
void DecodeDeltaImage(const uint8_t* source, uint8_t* destination);

// Builds the player frame texture from the built-in image.
void BuildFrameImage();

// Draws the player frame image over the whole window.
void DrawFrameImage();
