// text.h - the textures the times and section titles are drawn from: a
// small plane image type, the glyph rasteriser's drawing into it, the title
// atlas, the 13-character bitmap font of the time displays and their per-frame
// drawing.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// >> Plane images

// Mode and option bits of PlaneImage::flags.
enum : int32_t {
    IMAGE_GREY = 1,   // mode: one grey plane
    IMAGE_RGB = 2,    // mode: red, grey (green) and blue planes
    IMAGE_MODE = 3,   // the mode bits
    IMAGE_ALPHA = 4,  // adds an alpha plane
    IMAGE_REPEAT = 8, // the texture made from it repeats
};

// An image with one 32-bit value per pixel and plane, 0 black .. 65535 white,
// rows top first. Absent planes are null; grey always exists.
struct PlaneImage {
    int32_t width;  // pixels per row
    int32_t height; // rows
    int32_t flags;  // IMAGE_ mode and option bits
    int32_t* red;   // red plane (RGB mode only)
    int32_t* grey;  // grey plane, the green plane in RGB mode
    int32_t* blue;  // blue plane (RGB mode only)
    int32_t* alpha; // alpha plane (IMAGE_ALPHA only)
};

// Allocates an image and the planes its flags call for (contents undefined).
// Null when a size is not positive or memory runs out.
PlaneImage* CreateImage(int32_t height, int32_t width, int32_t flags);

// A new image of the same width, height and flags; null for a null argument.
PlaneImage* CreateImageLike(const PlaneImage* image);

// Frees the planes and the record; a null argument is ignored.
void FreeImage(PlaneImage* image);

// Sets every existing plane to 0.
void ClearImage(PlaneImage* image);

// Multiplies the target by the factor, pixel by pixel (about t * f / 65536);
// nothing happens when the sizes differ or a grey target meets an RGB factor.
void MultiplyImage(PlaneImage* target, const PlaneImage* factor);

// Writes the title fade into the grey plane: white up to column 437, seven
// falling steps, black from column 445.
void FillRightFade(PlaneImage* image);

// Converts the image into a new mipmapped GL texture; its name, or
// 0xFFFFFFFF when the image is null or the byte buffer cannot be allocated.
uint32_t ImageToTexture(const PlaneImage* image);

// >> Glyph drawing

// The title font opened on the platform's glyph rasteriser.
struct GlyphContext {
    PlatformGlyphFont* font; // bold "Trebuchet MS" at the default height; null when none opened
};

// Opens a glyph context with the title font; null only when the record
// cannot be allocated (the font may then be missing).
GlyphContext* OpenGlyphContext();

// Releases the font and the record; a null argument is ignored.
void CloseGlyphContext(GlyphContext* context);

// Draws the 8-bit text in white into the image, left-aligned at x = 0 with
// its baseline on row baselineY; glyphs are scaled to 5/6 and kept inside.
void DrawTextIntoImage(PlaneImage* image, GlyphContext* context, int32_t baselineY,
                       const char* text);

// >> Text textures

// The scale every title glyph is drawn at (the 16.16 value 54613).
constexpr double GLYPH_SCALE = 54613.0 / 65536.0;

// Number of characters of the bitmap font: '0'..'9', ':', ';' (the decimal
// point) and '<' (the minus sign).
constexpr int DIGIT_GLYPHS = 13;

// The 512 x 512 title atlas: label i in texel rows 20 i .. 20 i + 19.
extern uint32_t SectionTitleTexture;
// The 64 x 8 bitmap font.
extern uint32_t DigitFontTexture;
// One byte per column of the bitmap font, bit 0 the top row.
extern const uint8_t DigitFontColumns[64];
// Widths in pixels of the characters 0x30..0x3C.
extern const int32_t DigitWidths[DIGIT_GLYPHS];
// Per character the four (s, t) pairs of its quad: (s0,0) (s0,1) (s1,1) (s1,0).
extern float DigitGlyphCoords[DIGIT_GLYPHS][4][2];
// The bitmap font as 64 x 8 luminance bytes, row 0 first.
extern uint8_t DigitFontImage[512];

// Builds the digit and section-title textures.
void BuildTextTextures();

// Draws a time of centiseconds (negative: with a minus sign) centred on
// overlay column centreX between rows 442 and 450: "mm:ss.cc" up to
// 99:59.99, then "h:mm:ss.cc" up to 9:59:59.99, then "hh:mm:ss" and
// "hhh:mm:ss"; nothing beyond 999:59:59.
void DrawTime(int32_t centiseconds, int32_t centreX);

// Draws the atlas row of section index 0..11 at the top left of the overlay.
void DrawSectionTitle(int32_t section);
