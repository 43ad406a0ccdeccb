// The display font of the section titles: the face it finds, the default
// height that keeps a title inside its 20-texel band, and the coverage
// bitmaps and metrics of single glyphs.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

constexpr double TitleScale = 54613.0 / 65536.0;

// A font opened once for all cases.
PlatformGlyphFont* TitleFont() {
    static PlatformGlyphFont* font = CreateGlyphFont("Trebuchet MS", 700);
    return font;
}

TEST(GlyphFont, OpensNamedFaceOrBoldSans) {
    ASSERT_NE(TitleFont(), nullptr);
    PlatformGlyphFont* unknown = CreateGlyphFont("No Such Face Anywhere", 700);
    ASSERT_NE(unknown, nullptr);
    GlyphMetrics metrics;
    EXPECT_TRUE(GetGlyphMetrics(unknown, 'A', TitleScale, &metrics));
    EXPECT_GT(metrics.blackBoxX, 0u);
    DeleteGlyphFont(unknown);
    PlatformGlyphFont* unnamed = CreateGlyphFont(nullptr, 0);
    ASSERT_NE(unnamed, nullptr);
    DeleteGlyphFont(unnamed);
    DeleteGlyphFont(nullptr);
}

// Every printable character of a title stays within 15 rows above and 5 rows
// below the baseline at the title scale.
TEST(GlyphFont, PrintableCharactersFitTheTitleBand) {
    PlatformGlyphFont* font = TitleFont();
    ASSERT_NE(font, nullptr);
    int tallest = 0;
    for (int c = 0x21; c < 0x7F; ++c) {
        GlyphMetrics m;
        ASSERT_TRUE(GetGlyphMetrics(font, (unsigned char)c, TitleScale, &m)) << c;
        EXPECT_LE(m.originY, 15) << (char)c;
        EXPECT_LE((int)m.blackBoxY - m.originY, 5) << (char)c;
        EXPECT_GT(m.cellIncX, 0) << (char)c;
        EXPECT_EQ(m.cellIncY, 0) << (char)c;
        if (m.originY > tallest) tallest = m.originY;
    }
    // Not a tiny font either: capitals reach well up into the band.
#ifdef _WIN32
    // GDI's default height, with the face Wine puts in its place, makes them
    // 9 rows tall, accents 10.
    EXPECT_GE(tallest, 9);
#else
    EXPECT_GE(tallest, 11);
#endif
}

struct CoverageCase {
    unsigned char c; // character
    bool present;    // the face has a glyph for it
    bool inked;      // the glyph has ink
};

TEST(GlyphFont, CoverageBitmaps) {
    PlatformGlyphFont* font = TitleFont();
    ASSERT_NE(font, nullptr);
    const CoverageCase cases[] = {
        {'W', true, true},    {'i', true, true},    {'.', true, true},  {'0', true, true},
        {' ', true, false},   {0xE9, true, true},   {0x80, true, true}, // e acute, euro sign
        {0x81, false, false}, {0x01, false, false},                     // no character, control
    };
    for (const CoverageCase& t : cases) {
        GlyphMetrics metrics;
        int32_t needed = GetGlyphCoverage(font, t.c, TitleScale, &metrics, nullptr, 0);
        GlyphMetrics plain;
        bool measured = GetGlyphMetrics(font, t.c, TitleScale, &plain);
        EXPECT_EQ(measured, t.present) << (int)t.c;
        if (!t.present) {
            EXPECT_EQ(needed, -1) << (int)t.c;
            EXPECT_EQ(plain.blackBoxX, 0u);
            EXPECT_EQ(plain.blackBoxY, 0u);
            EXPECT_EQ(plain.cellIncX, 0);
            continue;
        }
        EXPECT_EQ(std::memcmp(&metrics, &plain, sizeof metrics), 0) << (int)t.c;
        uint32_t rowBytes = (metrics.blackBoxX + 3) & ~3u;
        ASSERT_EQ(needed, (int32_t)(rowBytes * metrics.blackBoxY)) << (int)t.c;
        // A buffer one byte short is refused, a fitting one filled.
        std::vector<uint8_t> buffer(needed + 8, 0xEE);
        EXPECT_EQ(GetGlyphCoverage(font, t.c, TitleScale, &metrics, buffer.data(), needed - 1), -1);
        ASSERT_EQ(GetGlyphCoverage(font, t.c, TitleScale, &metrics, buffer.data(), needed), needed);
        EXPECT_EQ(buffer[needed], 0xEE) << "wrote past the size it gave";
        int maximum = 0;
        for (uint32_t y = 0; y < metrics.blackBoxY; ++y)
            for (uint32_t x = 0; x < rowBytes; ++x) {
                uint8_t v = buffer[y * rowBytes + x];
                EXPECT_LE(v, 64);
                if (x >= metrics.blackBoxX) {
                    EXPECT_EQ(v, 0) << "padding";
                }
                if (v > maximum) maximum = v;
            }
        if (t.inked) {
            EXPECT_EQ(maximum, 64) << (int)t.c;
        } else {
            EXPECT_EQ(maximum, 0);
            EXPECT_EQ(metrics.blackBoxX, 1u);
            EXPECT_EQ(metrics.blackBoxY, 1u);
            EXPECT_GT(metrics.cellIncX, 0) << "the space advances the pen";
        }
    }
}

// The rows come out top first: a 'T' has its bar in the top row.
TEST(GlyphFont, RowsTopFirst) {
    PlatformGlyphFont* font = TitleFont();
    ASSERT_NE(font, nullptr);
    GlyphMetrics m;
    int32_t needed = GetGlyphCoverage(font, 'T', TitleScale, &m, nullptr, 0);
    ASSERT_GT(needed, 0);
    std::vector<uint8_t> buffer(needed);
    ASSERT_EQ(GetGlyphCoverage(font, 'T', TitleScale, &m, buffer.data(), needed), needed);
    uint32_t rowBytes = (m.blackBoxX + 3) & ~3u;
    auto rowInk = [&](uint32_t y) {
        int sum = 0;
        for (uint32_t x = 0; x < m.blackBoxX; ++x) sum += buffer[y * rowBytes + x];
        return sum;
    };
#ifdef _WIN32
    // At GDI's default height the bar lies across the top two rows.
    EXPECT_GT(rowInk(0) + rowInk(1), rowInk(m.blackBoxY - 1) + rowInk(m.blackBoxY - 2));
#else
    EXPECT_GT(rowInk(0), 2 * rowInk(m.blackBoxY - 1));
#endif
}

// A larger scale gives a larger glyph; nonsense scales and fonts fail.
TEST(GlyphFont, ScaleAndBadArguments) {
    PlatformGlyphFont* font = TitleFont();
    ASSERT_NE(font, nullptr);
    GlyphMetrics small, large;
    ASSERT_TRUE(GetGlyphMetrics(font, 'H', TitleScale, &small));
    ASSERT_TRUE(GetGlyphMetrics(font, 'H', 2 * TitleScale, &large));
    EXPECT_GT(large.blackBoxY, small.blackBoxY + small.blackBoxY / 2);
    GlyphMetrics m;
    EXPECT_FALSE(GetGlyphMetrics(font, 'H', 0.0, &m));
    EXPECT_FALSE(GetGlyphMetrics(font, 'H', -1.0, &m));
    EXPECT_FALSE(GetGlyphMetrics(nullptr, 'H', TitleScale, &m));
    EXPECT_EQ(GetGlyphCoverage(nullptr, 'H', TitleScale, &m, nullptr, 0), -1);
    EXPECT_FALSE(GetGlyphMetrics(font, 'H', TitleScale, nullptr));
    // The font still works at the title scale afterwards.
    ASSERT_TRUE(GetGlyphMetrics(font, 'H', TitleScale, &m));
    EXPECT_EQ(m.blackBoxY, small.blackBoxY);
}

} // namespace
