// text.cpp - the two kinds of text on the player: the section titles, drawn
// once at start-up from the platform's glyph rasteriser into a 512 x 512 grey
// atlas that fades out towards its right edge, and the two time displays,
// drawn every frame from a 13-character bitmap font 7 pixels high.
//
// The atlas is built in a PlaneImage, a small general image type with one
// 32-bit value per pixel and plane (0 black, 65535 white), and turned into a
// mipmapped luminance texture. Both textures are drawn with additive blending
// in the overlay, so their white texels add the caller's grey to the picture.
#include "gfx/text.h"

#include <cstdlib>
#include <cstring>

#include "gfx/render_state.h"
#include "platform/gl.h"
#include "track/track_index.h"

uint32_t SectionTitleTexture = 0;
uint32_t DigitFontTexture = 0;
float DigitGlyphCoords[DIGIT_GLYPHS][4][2];
uint8_t DigitFontImage[512];

// >> Bitmap font

// Column bytes of the 13 glyphs side by side, bit 0 the top row.
const uint8_t DigitFontColumns[64] = {
    62, 81, 73,  69,  62,       // 0 with a diagonal stroke
    0,  66, 127, 64,  0,        // 1
    66, 97, 81,  73,  70,       // 2
    34, 65, 73,  73,  54,       // 3
    24, 20, 18,  127, 16,       // 4
    39, 69, 69,  69,  57,       // 5
    60, 74, 73,  73,  48,       // 6
    1,  1,  121, 5,   3,        // 7
    54, 73, 73,  73,  54,       // 8
    6,  73, 73,  41,  30,       // 9
    54, 54,                     // : two dots
    96, 96,                     // ; the decimal point
    8,  8,  8,                  // < the minus sign
    0,  0,  0,   0,   0,  0, 0, // unused
};

// Widths of the characters 0x30..0x3C.
const int32_t DigitWidths[DIGIT_GLYPHS] = {
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, // digits
    2,                            // colon
    2,                            // decimal point
    3,                            // minus sign
};

namespace {

// Character codes of the time strings.
constexpr char DIGIT_ZERO = 0x30;
constexpr char TIME_COLON = 0x3A;
constexpr char TIME_POINT = 0x3B;
constexpr char TIME_MINUS = 0x3C;

// Largest magnitude shown as minutes: 99:59.99; up to 9:59:59.99 a time is
// shown with its hours and hundredths, up to TIME_LIMIT with its hours and
// whole seconds, so that every form fits the 54-column elapsed field (at most
// 50 columns, 54 with the minus in the wider remaining field).
constexpr int64_t MINUTES_LIMIT = 599999;
constexpr int64_t HUNDREDTHS_LIMIT = 3599999;
// Largest magnitude a time display shows: 999:59:59.
constexpr int64_t TIME_LIMIT = 359999999;

// Overlay rows of the time displays.
constexpr int32_t TIME_TOP = 442;
constexpr int32_t TIME_BOTTOM = 450;

// Height of one label's band in the atlas, and of the atlas row in t.
constexpr int32_t TITLE_BAND = 20;
constexpr double TITLE_BAND_T = 20.0 / 512.0;

// Number of planes in an image and the pointers to them in per-pixel order.
int ImagePlanes(const PlaneImage* image, int32_t* planes[4]) {
    int count = 0;
    if ((image->flags & IMAGE_MODE) == IMAGE_RGB) {
        planes[count++] = image->red;
        planes[count++] = image->grey;
        planes[count++] = image->blue;
    } else {
        planes[count++] = image->grey;
    }
    if (image->flags & IMAGE_ALPHA) planes[count++] = image->alpha;
    return count;
}

// True for an image in RGB mode.
bool IsRgb(const PlaneImage* image) {
    return (image->flags & IMAGE_MODE) == IMAGE_RGB;
}

// One plane multiplied by another, about t * f / 65536.
void MultiplyPlane(int32_t* target, const int32_t* factor, size_t count) {
    for (size_t i = 0; i < count; ++i)
        target[i] = (int32_t)(((int64_t)(target[i] >> 2) * (int64_t)(factor[i] >> 2)) >> 12);
}

// A coverage value 0..64 painted white over d.
inline int32_t PaintCoverage(int32_t d, int32_t a) {
    return (a * 65535 + (64 - a) * d) >> 6;
}

// Limits value to lowest..highest.
inline int32_t Clamp(int32_t value, int32_t lowest, int32_t highest) {
    return value < lowest ? lowest : (value > highest ? highest : value);
}

} // namespace

// >> Plane images

// Allocates the record and the planes its flags call for.
PlaneImage* CreateImage(int32_t height, int32_t width, int32_t flags) {
    if (width <= 0 || height <= 0) return nullptr;
    size_t count = (size_t)width * (size_t)height;
    if (count > ((size_t)1 << 28)) return nullptr;
    PlaneImage* image = (PlaneImage*)std::calloc(1, sizeof(PlaneImage));
    if (!image) return nullptr;
    image->width = width;
    image->height = height;
    image->flags = flags;
    size_t bytes = count * sizeof(int32_t);
    bool complete = (image->grey = (int32_t*)std::malloc(bytes)) != nullptr;
    if (IsRgb(image)) {
        complete = (image->red = (int32_t*)std::malloc(bytes)) != nullptr && complete;
        complete = (image->blue = (int32_t*)std::malloc(bytes)) != nullptr && complete;
    }
    if (flags & IMAGE_ALPHA)
        complete = (image->alpha = (int32_t*)std::malloc(bytes)) != nullptr && complete;
    if (!complete) {
        FreeImage(image);
        return nullptr;
    }
    return image;
}

// A new image of the same shape and flags.
PlaneImage* CreateImageLike(const PlaneImage* image) {
    if (!image) return nullptr;
    return CreateImage(image->height, image->width, image->flags);
}

// Frees the existing planes and the record.
void FreeImage(PlaneImage* image) {
    if (!image) return;
    std::free(image->red);
    std::free(image->grey);
    std::free(image->blue);
    std::free(image->alpha);
    std::free(image);
}

// Sets every existing plane to 0.
void ClearImage(PlaneImage* image) {
    if (!image) return;
    size_t bytes = (size_t)image->width * (size_t)image->height * sizeof(int32_t);
    int32_t* planes[] = {image->red, image->grey, image->blue, image->alpha};
    for (int32_t* plane : planes)
        if (plane) std::memset(plane, 0, bytes);
}

// Multiplies the target's planes by the factor's at the same pixels.
void MultiplyImage(PlaneImage* target, const PlaneImage* factor) {
    if (!target || !factor) return;
    if (target->width != factor->width || target->height != factor->height) return;
    if (!IsRgb(target) && IsRgb(factor)) return;
    size_t count = (size_t)target->width * (size_t)target->height;
    MultiplyPlane(target->grey, factor->grey, count);
    if (IsRgb(target)) {
        MultiplyPlane(target->red, IsRgb(factor) ? factor->red : factor->grey, count);
        MultiplyPlane(target->blue, IsRgb(factor) ? factor->blue : factor->grey, count);
    }
}

// Writes the same falling ramp into every row of the grey plane.
void FillRightFade(PlaneImage* image) {
    if (!image) return;
    for (int32_t x = 0; x < image->width; ++x) {
        int32_t v = 3560 - 8 * x;
        int32_t value = v >= 64 ? 65535 : (v <= 0 ? 0 : v * 65535 / 64);
        for (int32_t y = 0; y < image->height; ++y)
            image->grey[(size_t)y * image->width + x] = value;
    }
}

// Converts the image into bytes and builds a mipmapped texture from them.
uint32_t ImageToTexture(const PlaneImage* image) {
    if (!image) return 0xFFFFFFFFu;
    int32_t* planes[4];
    int components = ImagePlanes(image, planes);
    static const GLenum formats[5] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    size_t count = (size_t)image->width * (size_t)image->height;
    uint8_t* bytes = (uint8_t*)std::malloc(count * components);
    if (!bytes) return 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i)
        for (int p = 0; p < components; ++p)
            bytes[i * components + p] = (uint8_t)(Clamp(planes[p][i], 0, 65535) >> 8);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // The rows are packed tightly; restore the caller's alignment afterwards.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gluBuild2DMipmaps(GL_TEXTURE_2D, components, image->width, image->height, formats[components],
                      GL_UNSIGNED_BYTE, bytes);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    std::free(bytes);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GLint wrap = GL_REPEAT;
    if (!(image->flags & IMAGE_REPEAT)) {
        // Errors left by earlier calls would read as a missing clamp mode.
        for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
        }
        wrap = GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        if (glGetError() != GL_NO_ERROR) {
            wrap = GL_CLAMP;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        }
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return name;
}

// >> Glyph drawing

// Opens the title font on the platform's rasteriser.
GlyphContext* OpenGlyphContext() {
    GlyphContext* context = (GlyphContext*)std::calloc(1, sizeof(GlyphContext));
    if (!context) return nullptr;
    context->font = CreateGlyphFont("Trebuchet MS", 700);
    return context;
}

// Releases the font and the record.
void CloseGlyphContext(GlyphContext* context) {
    if (!context) return;
    if (context->font) DeleteGlyphFont(context->font);
    std::free(context);
}

// Draws the text glyph by glyph, each box kept inside the image, painting
// white in proportion to the glyph's coverage.
void DrawTextIntoImage(PlaneImage* image, GlyphContext* context, int32_t baselineY,
                       const char* text) {
    if (!image || !context || !context->font || !text || !text[0]) return;
    int32_t penX = 0;
    uint8_t* buffer = nullptr;
    uint64_t bufferBytes = 0;
    for (const char* p = text; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        GlyphMetrics m;
        if (!GetGlyphMetrics(context->font, c, GLYPH_SCALE, &m)) std::memset(&m, 0, sizeof m);
        uint64_t needed = ((uint64_t)m.blackBoxX + 4) * m.blackBoxY;
        if (needed == 0) continue;
        if (needed > bufferBytes) {
            uint64_t grown = 2 * needed;
            uint8_t* larger = grown <= 0x7FFFFFFF ? (uint8_t*)std::realloc(buffer, grown) : nullptr;
            if (!larger) break;
            buffer = larger;
            bufferBytes = grown;
        }
        if (m.blackBoxX > (uint32_t)image->width || m.blackBoxY > (uint32_t)image->height) continue;
        int32_t bw = (int32_t)m.blackBoxX;
        int32_t bh = (int32_t)m.blackBoxY;
        int32_t left = Clamp(penX + m.originX, 0, image->width - bw);
        int32_t top = Clamp(baselineY - m.originY, 0, image->height - bh);
        penX += m.cellIncX;
        baselineY += m.cellIncY;
        if (c == ' ') continue;
        if (GetGlyphCoverage(context->font, c, GLYPH_SCALE, &m, buffer, (uint32_t)bufferBytes) < 0)
            continue;
        // The coverage call measures the same glyph; keep to the box placed.
        if ((int32_t)m.blackBoxX != bw || (int32_t)m.blackBoxY != bh) continue;
        int32_t rowBytes = (bw + 3) & ~3;
        int32_t* planes[3] = {image->grey, nullptr, nullptr};
        if (IsRgb(image)) {
            planes[1] = image->red;
            planes[2] = image->blue;
        }
        for (int32_t* plane : planes) {
            if (!plane) continue;
            for (int32_t y = 0; y < bh; ++y) {
                const uint8_t* coverage = buffer + (size_t)y * rowBytes;
                int32_t* row = plane + (size_t)(top + y) * image->width + left;
                for (int32_t x = 0; x < bw; ++x) {
                    int32_t a = coverage[x] > 64 ? 64 : coverage[x];
                    if (a) row[x] = PaintCoverage(row[x], a);
                }
            }
        }
    }
    std::free(buffer);
}

// >> Text textures

// Renders the twelve labels into the faded atlas, makes the bitmap font
// texture and the font's texture coordinates.
void BuildTextTextures() {
    PlaneImage* atlas = CreateImage(512, 512, IMAGE_GREY);
    PlaneImage* mask = CreateImageLike(atlas);
    if (atlas) {
        GlyphContext* context = OpenGlyphContext();
        ClearImage(atlas);
        for (int32_t i = 0; i < SECTION_COUNT; ++i) {
            BuildSectionLabel(i);
            DrawTextIntoImage(atlas, context, 15 + TITLE_BAND * i, SectionLabel);
        }
        CloseGlyphContext(context);
        if (mask) {
            FillRightFade(mask);
            MultiplyImage(atlas, mask);
        }
        SectionTitleTexture = ImageToTexture(atlas);
    }
    FreeImage(mask);
    FreeImage(atlas);

    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 64; ++c)
            DigitFontImage[r * 64 + c] = (DigitFontColumns[c] >> r) & 1 ? 255 : 0;
    DigitFontTexture = CreateTexture(GL_NEAREST, GL_REPEAT);
    glTexImage2D(GL_TEXTURE_2D, 0, 1, 64, 8, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, DigitFontImage);

    int32_t column = 0;
    for (int32_t k = 0; k < DIGIT_GLYPHS; ++k) {
        float s0 = column / 64.0f;
        float s1 = (column + DigitWidths[k]) / 64.0f;
        const float corners[4][2] = {{s0, 0}, {s0, 1}, {s1, 1}, {s1, 0}};
        std::memcpy(DigitGlyphCoords[k], corners, sizeof corners);
        column += DigitWidths[k];
    }
}

// >> Per-frame drawing

// Draws "mm:ss.cc", from 100 minutes on "h:mm:ss.cc" and from 10 hours on
// "hh:mm:ss" or "hhh:mm:ss" (with a leading minus for negative times) from
// the bitmap font, one quad per character and one blank column between them.
void DrawTime(int32_t centiseconds, int32_t centreX) {
    char characters[12];
    int count = 0;
    int64_t value = centiseconds;
    if (value < 0) {
        characters[count++] = TIME_MINUS;
        value = -value;
    }
    if (value > TIME_LIMIT) return;
    const int64_t hours = value / 360000;
    const int64_t minutes = value > MINUTES_LIMIT ? value / 6000 % 60 : value / 6000;
    if (value > MINUTES_LIMIT) {
        if (hours >= 100) characters[count++] = (char)(DIGIT_ZERO + hours / 100);
        if (hours >= 10) characters[count++] = (char)(DIGIT_ZERO + hours / 10 % 10);
        characters[count++] = (char)(DIGIT_ZERO + hours % 10);
        characters[count++] = TIME_COLON;
    }
    characters[count++] = (char)(DIGIT_ZERO + minutes / 10);
    characters[count++] = (char)(DIGIT_ZERO + minutes % 10);
    characters[count++] = TIME_COLON;
    characters[count++] = (char)(DIGIT_ZERO + value / 1000 % 6);
    characters[count++] = (char)(DIGIT_ZERO + value / 100 % 10);
    if (value <= HUNDREDTHS_LIMIT) {
        characters[count++] = TIME_POINT;
        characters[count++] = (char)(DIGIT_ZERO + value / 10 % 10);
        characters[count++] = (char)(DIGIT_ZERO + value % 10);
    }

    int32_t total = -1;
    for (int i = 0; i < count; ++i) total += DigitWidths[characters[i] - DIGIT_ZERO] + 1;
    int32_t x = centreX - total / 2;

    glBindTexture(GL_TEXTURE_2D, DigitFontTexture);
    glBegin(GL_QUADS);
    for (int i = 0; i < count; ++i) {
        int k = characters[i] - DIGIT_ZERO;
        int32_t w = DigitWidths[k];
        glTexCoord2fv(DigitGlyphCoords[k][0]);
        glVertex2i(x, TIME_TOP);
        glTexCoord2fv(DigitGlyphCoords[k][1]);
        glVertex2i(x, TIME_BOTTOM);
        glTexCoord2fv(DigitGlyphCoords[k][2]);
        glVertex2i(x + w, TIME_BOTTOM);
        glTexCoord2fv(DigitGlyphCoords[k][3]);
        glVertex2i(x + w, TIME_TOP);
        x += w + 1;
    }
    glEnd();
}

// Draws the atlas row of the section: one texel per overlay unit, reaching
// past the overlay's right edge where the atlas is already black.
void DrawSectionTitle(int32_t section) {
    if (SectionTitleTexture == 0 || SectionTitleTexture == 0xFFFFFFFFu) return;
    glBindTexture(GL_TEXTURE_2D, SectionTitleTexture);
    DrawTexturedRect(6, 7, 518, 27, 1, 0.0, section * TITLE_BAND_T, 1.0,
                     (section + 1) * TITLE_BAND_T);
}
