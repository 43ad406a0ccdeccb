// glyphs.cpp - the display font of the section titles over FreeType and
// fontconfig.
//
// The system asks for a bold face by name ("Trebuchet MS") at the font
// mapper's default height and then for each 8-bit character its metrics and a
// 0..64 grey coverage bitmap at a scale (5/6 for the titles). Here the face is
// found the way fc-match finds it: the named family when it is installed,
// otherwise fontconfig's closest bold sans (DejaVu Sans Bold on a Debian
// desktop); if fontconfig finds nothing that FreeType can open, a few known
// font files are tried.
//
// The default height is chosen so that a title fits the 20-texel band of the
// title atlas: at the 5/6 scale the font's ascent is at most 15 pixels and its
// descent at most 5.
//
// Metrics follow the desktop convention: the black box is the inked box of the
// rendered bitmap, the origin is its top-left corner relative to the pen (y up
// from the baseline), the cell increment is the pen advance. A glyph that has
// no ink (the space) reports a 1 x 1 box so that the pen still advances; a
// character the face has no glyph for reports an empty box and fails.
//
// Over: FcFontMatch (fontconfig), FT_New_Face, FT_Set_Char_Size,
// FT_Load_Glyph and FT_Render_Glyph, FT_GlyphSlot_Embolden where the face is
// not bold.
// Limitations: 8-bit characters only (the titles are ASCII); the scale is
// applied as a character size, not as a transform of the outline.
// Depends on: FreeType, fontconfig, a bold sans face (fonts-dejavu-core).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include "platform/platform.h"

// >> Font record

struct PlatformGlyphFont {
    FT_Library library;   // the FreeType instance owning the face
    FT_Face face;         // the opened face
    double defaultHeight; // unscaled pixel size of the em (the default height)
    double currentScale;  // scale the face's size is set for; 0 before the first glyph
    bool embolden;        // the face is regular but bold was asked for
};

namespace {

// The scale the titles are drawn at (the 16.16 value 54613 / 65536).
constexpr double TITLE_SCALE = 54613.0 / 65536.0;
// Rows above and below the baseline that a title's band offers.
constexpr double BAND_ASCENT = 15.0;
constexpr double BAND_DESCENT = 5.0;

// Font files tried when fontconfig gives nothing usable, best first.
const char* const FallbackFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

// Unicode code points of the characters 0x80..0x9F of the Windows Latin-1
// code page, which the 8-bit text uses; 0 where the code page has none.
// 0xA0..0xFF are the same as in Latin-1.
const uint16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80..0x87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,      // 0x88..0x8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90..0x97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, // 0x98..0x9F
};

// The Unicode code point of an 8-bit character; 0 for none.
uint32_t CharacterCodePoint(unsigned char c) {
    if (c >= 0x80 && c < 0xA0) return Cp1252High[c - 0x80];
    return c;
}

// Asks fontconfig for the best match of "face:weight" and opens it with
// FreeType. A private configuration is loaded for the look-up and released
// after it, so nothing of fontconfig stays behind. Returns null when
// fontconfig finds nothing FreeType can open.
FT_Face OpenMatchedFace(FT_Library library, const char* face, int weight) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return nullptr;
    FT_Face opened = nullptr;
    FcPattern* pattern = FcPatternCreate();
    if (pattern) {
        FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)face);
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        FcPatternDestroy(pattern);
        FcChar8* file = nullptr;
        int index = 0;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            if (FT_New_Face(library, (const char*)file, index, &opened) != 0) opened = nullptr;
        }
        if (match) FcPatternDestroy(match);
    }
    FcConfigDestroy(config);
    return opened;
}

// Opens the first fallback font file that exists.
FT_Face OpenFallbackFace(FT_Library library) {
    for (const char* file : FallbackFontFiles) {
        FT_Face opened = nullptr;
        if (FT_New_Face(library, file, 0, &opened) == 0) return opened;
    }
    return nullptr;
}

// The face's ascent and descent in font units, as the desktop measures them
// (the OS/2 table's Windows values where present, else the horizontal header).
void FaceAscentDescent(FT_Face face, double* ascent, double* descent) {
    *ascent = face->ascender;
    *descent = -face->descender;
    const TT_OS2* os2 = (const TT_OS2*)FT_Get_Sfnt_Table(face, FT_SFNT_OS2);
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        *ascent = os2->usWinAscent;
        *descent = os2->usWinDescent;
    }
}

// The largest whole em size whose ascent and descent, at the title scale, fit
// the band's 15 rows above and 5 below the baseline (kept within 4..64).
double ChooseDefaultHeight(FT_Face face) {
    double ascent = 0, descent = 0;
    FaceAscentDescent(face, &ascent, &descent);
    double units = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    double height = 16;
    if (ascent > 0) height = std::floor(BAND_ASCENT * units / (ascent * TITLE_SCALE));
    if (descent > 0)
        height = std::fmin(height, std::floor(BAND_DESCENT * units / (descent * TITLE_SCALE)));
    return std::fmax(4, std::fmin(height, 64));
}

// Sets the face's size for glyphs drawn at scale times the default height.
bool SetScale(PlatformGlyphFont* font, double scale) {
    if (!(scale > 0) || scale > 64) return false;
    if (font->currentScale == scale) return true;
    FT_F26Dot6 size = (FT_F26Dot6)std::lround(font->defaultHeight * scale * 64.0);
    if (size < 1) size = 1;
    if (FT_Set_Char_Size(font->face, 0, size, 72, 72) != 0) {
        font->currentScale = 0;
        return false;
    }
    font->currentScale = scale;
    return true;
}

// Loads and renders character c into the face's glyph slot as an 8-bit grey
// bitmap. False when the face has no glyph for it or rendering fails.
bool RenderGlyph(PlatformGlyphFont* font, unsigned char c, double scale) {
    if (!font || !font->face || !SetScale(font, scale)) return false;
    uint32_t codePoint = CharacterCodePoint(c);
    if (codePoint == 0) return false;
    FT_UInt index = FT_Get_Char_Index(font->face, codePoint);
    if (index == 0) return false;
    if (FT_Load_Glyph(font->face, index, FT_LOAD_TARGET_LIGHT) != 0) return false;
    FT_GlyphSlot slot = font->face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && font->embolden) FT_GlyphSlot_Embolden(slot);
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    return slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
}

// The desktop-style metrics of the glyph in the slot.
void SlotMetrics(FT_GlyphSlot slot, GlyphMetrics* metrics) {
    const FT_Bitmap& bitmap = slot->bitmap;
    bool inked = bitmap.width > 0 && bitmap.rows > 0;
    metrics->blackBoxX = inked ? bitmap.width : 1;
    metrics->blackBoxY = inked ? bitmap.rows : 1;
    metrics->originX = inked ? slot->bitmap_left : 0;
    metrics->originY = inked ? slot->bitmap_top : 0;
    metrics->cellIncX = (int16_t)((slot->advance.x + 32) >> 6);
    metrics->cellIncY = (int16_t)((slot->advance.y + 32) >> 6);
}

// Bytes of one coverage row of the given width: padded to a multiple of 4.
uint32_t CoverageRowBytes(uint32_t width) {
    return (width + 3u) & ~3u;
}

} // namespace

// >> Interface

// Opens the named face (or the closest bold sans) at the default height.
PlatformGlyphFont* CreateGlyphFont(const char* face, int weight) {
    PlatformGlyphFont* font = (PlatformGlyphFont*)std::calloc(1, sizeof(PlatformGlyphFont));
    if (!font) return nullptr;
    if (FT_Init_FreeType(&font->library) != 0) {
        std::free(font);
        return nullptr;
    }
    if (weight <= 0) weight = 400;
    if (face && face[0]) font->face = OpenMatchedFace(font->library, face, weight);
    if (!font->face) font->face = OpenMatchedFace(font->library, "sans-serif", weight);
    if (!font->face) font->face = OpenFallbackFace(font->library);
    if (!font->face || !FT_IS_SCALABLE(font->face)) {
        if (font->face) FT_Done_Face(font->face);
        FT_Done_FreeType(font->library);
        std::free(font);
        return nullptr;
    }
    FT_Select_Charmap(font->face, FT_ENCODING_UNICODE);
    font->embolden = weight >= 600 && !(font->face->style_flags & FT_STYLE_FLAG_BOLD);
    font->defaultHeight = ChooseDefaultHeight(font->face);
    return font;
}

// Metrics of character c at the given scale; an empty box on failure.
bool GetGlyphMetrics(PlatformGlyphFont* font, unsigned char c, double scale,
                     GlyphMetrics* metrics) {
    if (!metrics) return false;
    std::memset(metrics, 0, sizeof(*metrics));
    if (!RenderGlyph(font, c, scale)) return false;
    SlotMetrics(font->face->glyph, metrics);
    return true;
}

// Coverage bitmap of character c at the given scale, 0..64 per pixel, rows
// padded to 4 bytes; the size needed when buffer is null.
int32_t GetGlyphCoverage(PlatformGlyphFont* font, unsigned char c, double scale,
                         GlyphMetrics* metrics, uint8_t* buffer, uint32_t bufferBytes) {
    GlyphMetrics local;
    if (!metrics) metrics = &local;
    std::memset(metrics, 0, sizeof(*metrics));
    if (!RenderGlyph(font, c, scale)) return -1;
    FT_GlyphSlot slot = font->face->glyph;
    SlotMetrics(slot, metrics);
    uint32_t rowBytes = CoverageRowBytes(metrics->blackBoxX);
    uint64_t needed = (uint64_t)rowBytes * metrics->blackBoxY;
    if (needed > 0x7FFFFFFF) return -1;
    if (!buffer) return (int32_t)needed;
    if (needed > bufferBytes) return -1;
    std::memset(buffer, 0, (size_t)needed);
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0 || !bitmap.buffer) return (int32_t)needed;
    // FreeType's pitch is negative for bottom-up bitmaps; its buffer then
    // starts at the bottom row.
    const uint8_t* top = bitmap.buffer;
    if (bitmap.pitch < 0) top -= (ptrdiff_t)bitmap.pitch * (ptrdiff_t)(bitmap.rows - 1);
    unsigned grays = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
    for (uint32_t row = 0; row < bitmap.rows; ++row) {
        const uint8_t* source = top + (ptrdiff_t)row * bitmap.pitch;
        uint8_t* target = buffer + (size_t)row * rowBytes;
        for (uint32_t x = 0; x < bitmap.width; ++x)
            target[x] = (uint8_t)((source[x] * 64u + grays / 2) / grays);
    }
    return (int32_t)needed;
}

// Releases the face, its FreeType instance and the record.
void DeleteGlyphFont(PlatformGlyphFont* font) {
    if (!font) return;
    if (font->face) FT_Done_Face(font->face);
    if (font->library) FT_Done_FreeType(font->library);
    std::free(font);
}
