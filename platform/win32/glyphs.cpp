// glyphs.cpp (Win32) - the display font of the section titles over GDI: a
// device context on the display with the font of CreateFontA selected into
// it, glyph metrics with GGO_METRICS and 0..64 grey coverage with
// GGO_GRAY8_BITMAP, both through the scaling matrix asked for.
//
// Over: CreateDCA("DISPLAY"), CreateFontA, SelectObject, GetGlyphOutlineA.
// Limitations: 8-bit characters of the ANSI code page; a missing "Trebuchet MS"
// is replaced by GDI's font mapper.
// Depends on: gdi32.
#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cmath>
#include <new>

// The display device context with the font selected, and what it replaced.
struct PlatformGlyphFont {
    HDC dc;               // CreateDCA("DISPLAY")
    HFONT font;           // the selected font
    HGDIOBJ previousFont; // the font the context had before
};

// The matrix that scales a glyph by scale in both directions (16.16 values).
static MAT2 ScaleMatrix(double scale) {
    long value = std::lround(scale * 65536.0);
    MAT2 matrix = {};
    matrix.eM11.value = (short)(value >> 16);
    matrix.eM11.fract = (WORD)(value & 0xFFFF);
    matrix.eM22 = matrix.eM11;
    return matrix;
}

// The platform's metrics record from GDI's.
static void CopyMetrics(const GLYPHMETRICS& gdi, GlyphMetrics* metrics) {
    metrics->blackBoxX = gdi.gmBlackBoxX;
    metrics->blackBoxY = gdi.gmBlackBoxY;
    metrics->originX = gdi.gmptGlyphOrigin.x;
    metrics->originY = gdi.gmptGlyphOrigin.y;
    metrics->cellIncX = gdi.gmCellIncX;
    metrics->cellIncY = gdi.gmCellIncY;
}

// CreateFontA at the font mapper's default height (0), proof quality.
PlatformGlyphFont* CreateGlyphFont(const char* face, int weight) {
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (!dc) return nullptr;
    HFONT font = CreateFontA(0, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0, face);
    if (!font) {
        DeleteDC(dc);
        return nullptr;
    }
    PlatformGlyphFont* record = new (std::nothrow) PlatformGlyphFont{dc, font, nullptr};
    if (!record) {
        DeleteObject(font);
        DeleteDC(dc);
        return nullptr;
    }
    record->previousFont = SelectObject(dc, font);
    return record;
}

// True when the scale is one GDI can be given: positive and within its 16.16
// matrix. GDI itself takes a zero or negative matrix without complaint.
static bool UsableScale(double scale) {
    return scale > 0.0 && scale < 32767.0;
}

// True when the font has a glyph of its own for character c. GDI draws the
// font's default glyph (a box) for a character it lacks, a control
// character included; the system asks for none of those.
static bool HasGlyph(PlatformGlyphFont* font, unsigned char c) {
    const char text[1] = {(char)c};
    WORD index = 0xFFFF;
    if (GetGlyphIndicesA(font->dc, text, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
        return false;
    return index != 0xFFFF;
}

// GGO_METRICS of character c through the scaling matrix.
bool GetGlyphMetrics(PlatformGlyphFont* font, unsigned char c, double scale,
                     GlyphMetrics* metrics) {
    if (!font || !metrics) return false;
    *metrics = {};
    if (!UsableScale(scale) || !HasGlyph(font, c)) return false;
    GLYPHMETRICS gdi = {};
    MAT2 matrix = ScaleMatrix(scale);
    if (GetGlyphOutlineA(font->dc, c, GGO_METRICS, &gdi, 0, nullptr, &matrix) == GDI_ERROR)
        return false;
    CopyMetrics(gdi, metrics);
    return true;
}

// GGO_GRAY8_BITMAP: rows padded to 4 bytes, values 0..64.
int32_t GetGlyphCoverage(PlatformGlyphFont* font, unsigned char c, double scale,
                         GlyphMetrics* metrics, uint8_t* buffer, uint32_t bufferBytes) {
    GlyphMetrics local;
    if (!metrics) metrics = &local;
    *metrics = {};
    if (!font || !UsableScale(scale) || !HasGlyph(font, c)) return -1;
    GLYPHMETRICS gdi = {};
    MAT2 matrix = ScaleMatrix(scale);
    DWORD size = GetGlyphOutlineA(font->dc, c, GGO_GRAY8_BITMAP, &gdi, 0, nullptr, &matrix);
    if (size == GDI_ERROR || size > 0x7FFFFFFF) return -1;
    if (size == 0) {
        // A glyph without ink (the space): GDI gives no bytes for its box
        // (and refuses a buffer for them); the box's rows are given as rows
        // of zero coverage.
        CopyMetrics(gdi, metrics);
        const uint32_t blank = ((gdi.gmBlackBoxX + 3) & ~3u) * gdi.gmBlackBoxY;
        if (!buffer) return (int32_t)blank;
        if (blank > bufferBytes) return -1;
        for (uint32_t i = 0; i < blank; i++) buffer[i] = 0;
        return (int32_t)blank;
    }
    if (!buffer) {
        CopyMetrics(gdi, metrics);
        return (int32_t)size;
    }
    // GDI is told the glyph's own size, and only once the buffer is known to
    // hold it: a length beyond the memory behind it is never passed on.
    if (size > bufferBytes) return -1;
    DWORD result = GetGlyphOutlineA(font->dc, c, GGO_GRAY8_BITMAP, &gdi, size, buffer, &matrix);
    if (result == GDI_ERROR || result > 0x7FFFFFFF) return -1;
    CopyMetrics(gdi, metrics);
    return (int32_t)result;
}

// Selects the previous font back, deletes the font and the device context.
void DeleteGlyphFont(PlatformGlyphFont* font) {
    if (!font) return;
    SelectObject(font->dc, font->previousFont);
    DeleteObject(font->font);
    DeleteDC(font->dc);
    delete font;
}
