// The plane images, the glyph drawing with the real rasteriser, the title
// atlas and bitmap font textures, and the per-frame time and title drawing,
// read back from the recorded GL calls.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/text.h"
#include "harness/gl_recorder.h"
#include "platform/gl.h"
#include "player/track.h"

namespace {

// >> Images and ink

// An image of the given mode filled with one value per plane.
PlaneImage* FilledImage(int32_t width, int32_t height, int32_t flags, int32_t value) {
    // CreateImage takes the height first, the reverse of this helper's width-first order, so the
    // two arguments trade places here.
    PlaneImage* image = CreateImage(height, width, flags);
    if (!image) return nullptr;
    size_t count = (size_t)width * height;
    // Red, blue and alpha are null in modes that lack them, so the loop skips null planes instead
    // of assuming four of them.
    int32_t* planes[] = {image->red, image->grey, image->blue, image->alpha};
    for (int32_t* plane : planes) {
        if (!plane) continue;
        for (size_t i = 0; i < count; ++i) plane[i] = value;
    }
    return image;
}

// The inked rectangle of a grey plane: columns and rows with a value above
// the background.
struct InkBox {
    // The limits start inverted, so the first inked pixel sets all four sides through min and max
    // alone. With no ink they keep these start values, and right stays at -1.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1; // inclusive
    // Testing right alone is enough, because any inked pixel has a column of at least 0 and raises
    // right to that value.
    bool Empty() const { return right < 0; }
};
// The box of the grey values above the background.
InkBox FindInk(const PlaneImage* image, int32_t background = 0) {
    // Only values strictly above the background count, so a plane filled with 30000 and then drawn
    // on must be searched with background 30000, or the whole plane reads as ink.
    InkBox box;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            if (image->grey[y * image->width + x] > background) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// A glyph context shared by the drawing cases.
GlyphContext* Context() {
    // Opened on the first call and kept for the rest of the run, so all cases draw with the same
    // font. The first drawing test asserts that neither the context nor its font is null.
    static GlyphContext* context = OpenGlyphContext();
    return context;
}

// >> Plane images

TEST(PlaneImage, CreatesThePlanesItsFlagsCallFor) {
    struct Case {
        int32_t flags;
        bool red, blue, alpha;
    };
    const Case cases[] = {
        {IMAGE_GREY, false, false, false},
        {IMAGE_GREY | IMAGE_ALPHA, false, false, true},
        {IMAGE_RGB, true, true, false},
        {IMAGE_RGB | IMAGE_ALPHA | IMAGE_REPEAT, true, true, true},
        {IMAGE_GREY | IMAGE_REPEAT, false, false, false},
    };
    for (const Case& c : cases) {
        // Height 3 and width 5 differ, so swapped arguments show up in the two size checks that
        // follow.
        PlaneImage* image = CreateImage(3, 5, c.flags);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 5);
        EXPECT_EQ(image->height, 3);
        EXPECT_EQ(image->flags, c.flags);
        // The grey plane exists in every mode. In RGB images it takes the place of green, between
        // red and blue.
        EXPECT_NE(image->grey, nullptr);
        EXPECT_EQ(image->red != nullptr, c.red) << c.flags;
        EXPECT_EQ(image->blue != nullptr, c.blue) << c.flags;
        EXPECT_EQ(image->alpha != nullptr, c.alpha) << c.flags;
        PlaneImage* like = CreateImageLike(image);
        ASSERT_NE(like, nullptr);
        EXPECT_EQ(like->width, 5);
        EXPECT_EQ(like->height, 3);
        EXPECT_EQ(like->flags, c.flags);
        EXPECT_EQ(like->alpha != nullptr, c.alpha);
        ClearImage(image);
        int32_t* planes[] = {image->red, image->grey, image->blue, image->alpha};
        for (int32_t* plane : planes) {
            if (!plane) continue;
            for (int i = 0; i < 15; ++i) EXPECT_EQ(plane[i], 0);
        }
        FreeImage(like);
        FreeImage(image);
    }
}

// The creating calls must answer null. The last four calls return nothing to check, so there the
// test is that they come back at all when given null.
TEST(PlaneImage, RefusesBadSizesAndNullArguments) {
    EXPECT_EQ(CreateImage(0, 5, IMAGE_GREY), nullptr);
    EXPECT_EQ(CreateImage(5, 0, IMAGE_GREY), nullptr);
    EXPECT_EQ(CreateImage(-1, 5, IMAGE_GREY), nullptr);
    // 2147483647 squared is about 4.6e18 pixels, a count that does not fit 32 bits. Creation has
    // to refuse it rather than work with a wrapped, smaller size.
    EXPECT_EQ(CreateImage(INT32_MAX, INT32_MAX, IMAGE_GREY), nullptr);
    EXPECT_EQ(CreateImageLike(nullptr), nullptr);
    FreeImage(nullptr);
    ClearImage(nullptr);
    FillRightFade(nullptr);
    MultiplyImage(nullptr, nullptr);
}

TEST(PlaneImage, Multiply) {
    struct Case {
        const char* what;
        int32_t targetFlags;
        int32_t factorFlags, factorWidth, factorHeight;
        // Planes run from 0 to 65535 and 32768 stands for one half, so 40000 becomes 20000. A
        // result of 40000 means the target was left as it was. The red and blue value is compared
        // only if the target has those planes, so the zeros in the grey rows are never read.
        int32_t expectGrey, expectRedBlue; // results for 40000 times 32768
    };
    // A 3 x 4 factor has the same 12 pixels as the 4 x 3 target and still must be refused, so
    // width and height have to be compared one by one and not as a product. A grey factor applies
    // to every colour plane of an RGB target, but an RGB factor does not apply to a grey target.
    const Case cases[] = {
        {"grey by grey", IMAGE_GREY, IMAGE_GREY, 4, 3, 20000, 0},
        {"other width", IMAGE_GREY, IMAGE_GREY, 5, 3, 40000, 0},
        {"other height", IMAGE_GREY, IMAGE_GREY, 4, 4, 40000, 0},
        {"other shape, same size", IMAGE_GREY, IMAGE_GREY, 3, 4, 40000, 0},
        {"grey by RGB", IMAGE_GREY, IMAGE_RGB, 4, 3, 40000, 0},
        {"RGB by grey", IMAGE_RGB | IMAGE_ALPHA, IMAGE_GREY, 4, 3, 20000, 20000},
        {"RGB by RGB", IMAGE_RGB, IMAGE_RGB, 4, 3, 20000, 20000},
    };
    for (const Case& c : cases) {
        PlaneImage* target = FilledImage(4, 3, c.targetFlags, 40000);
        PlaneImage* factor = FilledImage(c.factorWidth, c.factorHeight, c.factorFlags, 32768);
        ASSERT_TRUE(target && factor);
        MultiplyImage(target, factor);
        for (int i = 0; i < 4 * 3; ++i) {
            EXPECT_EQ(target->grey[i], c.expectGrey) << c.what;
            if (target->red) {
                EXPECT_EQ(target->red[i], c.expectRedBlue) << c.what;
                EXPECT_EQ(target->blue[i], c.expectRedBlue) << c.what;
            }
            if (target->alpha) {
                EXPECT_EQ(target->alpha[i], 40000) << "alpha untouched";
            }
        }
        FreeImage(target);
        FreeImage(factor);
    }
    // An RGB factor's own planes multiply the matching target planes.
    PlaneImage* target = FilledImage(2, 2, IMAGE_RGB, 65535);
    PlaneImage* factor = FilledImage(2, 2, IMAGE_RGB, 65535);
    // Each factor plane gets its own value, 0, 65535 and 16384, so a mix-up of planes changes at
    // least one of the results below.
    for (int i = 0; i < 4; ++i) {
        factor->red[i] = 0;
        factor->blue[i] = 16384;
    }
    MultiplyImage(target, factor);
    EXPECT_EQ(target->red[0], 0);
    // A plain 65535 * 65535 >> 16 would give 65534. The expected values agree with dropping the
    // low two bits of each operand first: 16383 * 16383 >> 12 is 65528, and for blue 16383 * 4096
    // >> 12 is 16383.
    EXPECT_EQ(target->grey[0], 65528); // full white times full white loses a little
    EXPECT_EQ(target->blue[0], 16383);
    FreeImage(target);
    FreeImage(factor);
}

TEST(PlaneImage, RightFadeColumns) {
    // The fill value 12345 appears nowhere in the expected results: the fade overwrites the plane
    // and does not scale what was there.
    PlaneImage* image = FilledImage(512, 3, IMAGE_GREY, 12345);
    ASSERT_NE(image, nullptr);
    FillRightFade(image);
    // The ramp follows (3560 - 8 * column) * 65535 / 64, cut to a whole number and held at 65535
    // on the left and 0 on the right. Column 438 gives 56 * 65535 / 64 = 57343, column 444 gives 8
    // * 65535 / 64 = 8191, and column 445 reaches 0.
    const struct {
        int column;
        int32_t value;
    } cases[] = {
        {0, 65535},   {437, 65535}, {438, 57343}, {439, 49151}, {440, 40959}, {441, 32767},
        {442, 24575}, {443, 16383}, {444, 8191},  {445, 0},     {446, 0},     {511, 0},
    };
    for (const auto& c : cases)
        for (int y = 0; y < 3; ++y) EXPECT_EQ(image->grey[y * 512 + c.column], c.value) << c.column;
    FreeImage(image);
}

// >> Textures from images

TEST(ImageToTexture, ChannelsFormatsAndClamping) {
    struct Case {
        int32_t flags;
        // Channels per pixel, which is also the number of bytes each pixel takes in the upload.
        int components;
        uint32_t format;
    };
    const Case cases[] = {
        {IMAGE_RGB | IMAGE_ALPHA, 4, GL_RGBA},
        {IMAGE_RGB, 3, GL_RGB},
        {IMAGE_GREY | IMAGE_ALPHA, 2, GL_LUMINANCE_ALPHA},
        {IMAGE_GREY, 1, GL_LUMINANCE},
    };
    // Three pixels per row, two rows: rows whose byte count is not a
    // multiple of 4 must still be read as written.
    const int32_t values[6] = {-5, 0, 255, 256, 65535, 70000};
    // The byte is the value clamped to 0..65535 and divided by 256. So -5 gives 0, 255 still gives
    // 0, 256 gives 1, and 70000 is clamped to 65535 and gives 255.
    const uint8_t bytes[6] = {0, 0, 0, 1, 255, 255};
    for (const Case& c : cases) {
        PlaneImage* image = CreateImage(2, 3, c.flags);
        ASSERT_NE(image, nullptr);
        // Each plane gets the values shifted by its place so the order shows.
        std::vector<int32_t*> order;
        // This is the channel order expected in the upload, with grey in the green place and alpha
        // last.
        if (image->red)
            order = {image->red, image->grey, image->blue};
        else
            order = {image->grey};
        if (image->alpha) order.push_back(image->alpha);
        // Plane p starts p places further into the values. Pixel 0 of an RGBA image therefore
        // holds -5, 0, 255 and 256, which must arrive as the bytes 0, 0, 0, 1.
        for (size_t p = 0; p < order.size(); ++p)
            for (int i = 0; i < 6; ++i) order[p][i] = values[(i + p) % 6];
        ResetGl();
        uint32_t name = ImageToTexture(image);
        EXPECT_NE(name, 0xFFFFFFFFu);
        ASSERT_EQ(GlUploads.size(), 1u);
        const GlUpload& upload = GlUploads[0];
        EXPECT_EQ(upload.name, "gluBuild2DMipmaps");
        EXPECT_EQ(upload.components, c.components);
        EXPECT_EQ(upload.format, c.format);
        EXPECT_EQ(upload.width, 3);
        EXPECT_EQ(upload.height, 2);
        // The bytes are packed without row padding: a grey row takes 3 bytes, not 4, so two rows
        // make 6.
        ASSERT_EQ(upload.bytes.size(), (size_t)6 * c.components);
        for (int i = 0; i < 6; ++i)
            for (int p = 0; p < c.components; ++p)
                EXPECT_EQ(upload.bytes[i * c.components + p], bytes[(i + p) % 6])
                    << "flags " << c.flags << " pixel " << i << " channel " << p;
        // The caller's unpack alignment is restored.
        auto stores = GlCallsNamed("glPixelStorei");
        ASSERT_FALSE(stores.empty());
        // 4 is OpenGL's default unpack alignment, so the last value stored must be 4 again, or
        // later uploads that rely on the default would read their rows wrongly.
        EXPECT_EQ(stores.back().args[1], 4);
        FreeImage(image);
    }
    // The failure value is 0xFFFFFFFF and not 0, so a caller has to test for that value.
    EXPECT_EQ(ImageToTexture(nullptr), 0xFFFFFFFFu);
}

// The texture parameters each driver and image get.
TEST(ImageToTexture, FiltersAndWrapModes) {
    struct Case {
        const char* what;
        int32_t flags;
        // The modelled driver refuses GL_CLAMP_TO_EDGE, and the texture must then end up with
        // GL_CLAMP.
        bool rejectClampToEdge;
        // An error already pending before the call. It must not be taken for a refusal of
        // GL_CLAMP_TO_EDGE, or the texture would fall back to GL_CLAMP without need.
        uint32_t staleError;
        GLint wrap;
    };
    // The repeating row also has a driver that refuses GL_CLAMP_TO_EDGE, which shows that the
    // fallback does not replace GL_REPEAT.
    const Case cases[] = {
        {"clamped", IMAGE_GREY, false, GL_NO_ERROR, GL_CLAMP_TO_EDGE},
        {"OpenGL 1.1 driver", IMAGE_GREY, true, GL_NO_ERROR, GL_CLAMP},
        {"error left from before", IMAGE_GREY, false, GL_INVALID_VALUE, GL_CLAMP_TO_EDGE},
        {"repeating", IMAGE_GREY | IMAGE_REPEAT, true, GL_NO_ERROR, GL_REPEAT},
    };
    for (const Case& c : cases) {
        PlaneImage* image = FilledImage(4, 4, c.flags, 1000);
        ResetGl();
        GlDriver.rejectClampToEdge = c.rejectClampToEdge;
        GlDriver.pendingError = c.staleError;
        uint32_t name = ImageToTexture(image);
        GLint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
        // Later calls overwrite earlier ones, so what remains is the last value set for each
        // parameter. A refused GL_CLAMP_TO_EDGE followed by GL_CLAMP counts as GL_CLAMP.
        for (const GlCall& call : GlCallsNamed("glTexParameteri")) {
            EXPECT_EQ(call.args[0], GL_TEXTURE_2D);
            GLint value = (GLint)call.args[2];
            switch ((GLenum)call.args[1]) {
            case GL_TEXTURE_MIN_FILTER:
                minFilter = value;
                break;
            case GL_TEXTURE_MAG_FILTER:
                magFilter = value;
                break;
            case GL_TEXTURE_WRAP_S:
                wrapS = value;
                break;
            case GL_TEXTURE_WRAP_T:
                wrapT = value;
                break;
            }
        }
        EXPECT_EQ(minFilter, GL_NEAREST_MIPMAP_NEAREST) << c.what;
        EXPECT_EQ(magFilter, GL_NEAREST) << c.what;
        EXPECT_EQ(wrapS, c.wrap) << c.what;
        EXPECT_EQ(wrapT, c.wrap) << c.what;
        auto binds = GlCallsNamed("glBindTexture");
        ASSERT_FALSE(binds.empty());
        EXPECT_EQ(binds[0].args[1], name);
        FreeImage(image);
    }
}

// >> Glyph drawing with the platform's rasteriser

TEST(DrawTextIntoImage, PlacesTheBaselineAndPaintsWhite) {
    ASSERT_NE(Context(), nullptr);
    ASSERT_NE(Context()->font, nullptr);
    // A background of 30000 rather than 0 tells blending from overwriting: partly covered pixels
    // must lie between the background and white, never below the background.
    PlaneImage* image = FilledImage(64, 40, IMAGE_GREY, 30000);
    DrawTextIntoImage(image, Context(), 35, "H");
    InkBox ink = FindInk(image, 30000);
    ASSERT_FALSE(ink.Empty());
    EXPECT_EQ(ink.bottom, 34) << "the H stands on the baseline row's top edge";
    // The capital may rise at most 15 rows above the baseline, which is the room a 20-row title
    // band leaves above its own baseline.
    EXPECT_GE(ink.top, 35 - 15);
    EXPECT_LE(ink.left, 2);
    // Full coverage paints full white; no value leaves 0..65535, and the
    // background beside the glyph is untouched.
    int32_t highest = 0;
    for (int i = 0; i < 64 * 40; ++i) {
        EXPECT_GE(image->grey[i], 30000);
        EXPECT_LE(image->grey[i], 65535);
        highest = std::max(highest, image->grey[i]);
    }
    EXPECT_EQ(highest, 65535);
    // The bottom right pixel lies far from the single H at the left edge.
    EXPECT_EQ(image->grey[39 * 64 + 63], 30000);
    FreeImage(image);
}

TEST(DrawTextIntoImage, PenAdvance) {
    struct Case {
        const char* text;
        const char* other;
        bool wider; // text's ink ends right of other's; else both draw the same
    };
    // Each hex escape ends before the I, which is not a hex digit, so "\x81I" is two characters.
    // The last two rows compare with "II": a skipped character must leave no ink and no gap.
    const Case cases[] = {
        {"I I", "II", true},     // the space moves the pen
        {"IIII", "III", true},   // every glyph moves it
        {"I\x81I", "II", false}, // a character without a glyph does not
        {"I\x01I", "II", false}, // nor does a control character
    };
    for (const Case& c : cases) {
        PlaneImage* first = FilledImage(200, 20, IMAGE_GREY, 0);
        PlaneImage* second = FilledImage(200, 20, IMAGE_GREY, 0);
        DrawTextIntoImage(first, Context(), 15, c.text);
        DrawTextIntoImage(second, Context(), 15, c.other);
        if (c.wider) {
            EXPECT_GT(FindInk(first).right, FindInk(second).right) << c.text;
        } else {
            // The grey plane holds 32-bit values, hence 4 bytes for each of the 200 * 20 pixels.
            EXPECT_EQ(std::memcmp(first->grey, second->grey, 200 * 20 * 4), 0) << c.text;
        }
        FreeImage(first);
        FreeImage(second);
    }
}

// Glyph boxes that would reach past an edge are moved inside; boxes larger
// than the image are skipped without moving the pen.
TEST(DrawTextIntoImage, KeepsGlyphsInside) {
    struct Case {
        const char* what;
        int32_t width, height, baseline;
        const char* text;
        // Left, right and bottom are upper limits, while top must match exactly. A left of -1
        // means that no ink at all is expected.
        int left, top, right, bottom; // expected ink limits; -2: do not check
    };
    // In the row "W." the W is wider than the 12-column image and is skipped. The full stop must
    // then start by column 1 and end by column 4, which it could not do if the skipped W had moved
    // the pen.
    const Case cases[] = {
        {"above the top", 60, 20, 3, "H", -2, 0, -2, -2},
        {"below the bottom", 60, 20, 40, "Hg", -2, -2, -2, 19},
        {"past the right", 24, 20, 15, "HHHHHHHH", -2, -2, 23, -2},
        {"too wide for the image", 12, 20, 15, "W.", 1, -2, 4, -2},
        {"too tall for the image", 40, 8, 7, "H", -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        PlaneImage* image = FilledImage(c.width, c.height, IMAGE_GREY, 0);
        DrawTextIntoImage(image, Context(), c.baseline, c.text);
        InkBox ink = FindInk(image);
        if (c.left == -1) {
            EXPECT_TRUE(ink.Empty()) << c.what;
        } else {
            ASSERT_FALSE(ink.Empty()) << c.what;
            EXPECT_TRUE(c.left == -2 || ink.left <= c.left) << c.what << " left " << ink.left;
            EXPECT_TRUE(c.top == -2 || ink.top == c.top) << c.what << " top " << ink.top;
            EXPECT_TRUE(c.right == -2 || ink.right <= c.right) << c.what << " right " << ink.right;
            EXPECT_TRUE(c.bottom == -2 || ink.bottom <= c.bottom) << c.what;
        }
        FreeImage(image);
    }
}

TEST(DrawTextIntoImage, PaintsAllColourPlanesButAlpha) {
    PlaneImage* image = FilledImage(40, 20, IMAGE_RGB | IMAGE_ALPHA, 0);
    DrawTextIntoImage(image, Context(), 15, "O");
    ASSERT_FALSE(FindInk(image).Empty());
    for (int i = 0; i < 40 * 20; ++i) {
        EXPECT_EQ(image->red[i], image->grey[i]);
        EXPECT_EQ(image->blue[i], image->grey[i]);
        EXPECT_EQ(image->alpha[i], 0);
    }
    FreeImage(image);
}

TEST(DrawTextIntoImage, IgnoresMissingArguments) {
    // The value 7 is neither blank nor white, so clearing the image or painting on it would both
    // be noticed.
    PlaneImage* image = FilledImage(40, 20, IMAGE_GREY, 7);
    GlyphContext noFont = {nullptr};
    DrawTextIntoImage(image, nullptr, 15, "A");
    DrawTextIntoImage(image, &noFont, 15, "A");
    DrawTextIntoImage(image, Context(), 15, nullptr);
    DrawTextIntoImage(image, Context(), 15, "");
    DrawTextIntoImage(nullptr, Context(), 15, "A");
    for (int i = 0; i < 40 * 20; ++i) EXPECT_EQ(image->grey[i], 7);
    FreeImage(image);
    CloseGlyphContext(nullptr);
}

// >> The text textures

// Builds the textures once with a recorded GL, keeping what it uploaded.
class TextTextures : public ::testing::Test {
  protected:
    // Runs once before the first case of this fixture. The recording is copied because the drawing
    // cases call ResetGl for themselves, while the texture names and glyph coordinates set by
    // BuildTextTextures stay in place for them.
    static void SetUpTestSuite() {
        ResetGl();
        BuildTextTextures();
        calls = GlCalls();
        uploads = GlUploads;
    }
    // The title atlas upload.
    static const GlUpload& Atlas() { return uploads.at(0); }
    // One byte per texel and 512 bytes per row, so the texel at column 2 of band 3's first row is
    // byte 60 * 512 + 2.
    static uint8_t AtlasTexel(int x, int y) { return Atlas().bytes[(size_t)y * 512 + x]; }
    static std::vector<GlCall> calls;
    static std::vector<GlUpload> uploads;
};
std::vector<GlCall> TextTextures::calls;
std::vector<GlUpload> TextTextures::uploads;

TEST_F(TextTextures, AtlasBandsHoldOneLabelEach) {
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(Atlas().name, "gluBuild2DMipmaps");
    EXPECT_EQ(Atlas().components, 1);
    EXPECT_EQ(Atlas().format, (uint32_t)GL_LUMINANCE);
    ASSERT_EQ(Atlas().width, 512);
    ASSERT_EQ(Atlas().height, 512);
    EXPECT_NE(SectionTitleTexture, 0u);
    EXPECT_NE(SectionTitleTexture, 0xFFFFFFFFu);
    // Twelve bands of 20 rows fill rows 0 to 239, and the rows from 240 on must stay blank.
    for (int band = 0; band < 12; ++band) {
        int highest = 0, leftmost = 512;
        for (int y = 20 * band; y < 20 * band + 20; ++y)
            for (int x = 0; x < 512; ++x)
                if (AtlasTexel(x, y)) {
                    highest = std::max<int>(highest, AtlasTexel(x, y));
                    leftmost = std::min(leftmost, x);
                }
        EXPECT_EQ(highest, 255) << "band " << band;
        EXPECT_LE(leftmost, 2) << "labels start at the left edge";
    }
    for (int y = 240; y < 512; ++y)
        for (int x = 0; x < 512; ++x) ASSERT_EQ(AtlasTexel(x, y), 0) << x << "," << y;
}

TEST_F(TextTextures, DigitFontImage) {
    // The font is uploaded after the atlas, so it is the second entry.
    const GlUpload& font = uploads.at(1);
    EXPECT_EQ(font.name, "glTexImage2D");
    EXPECT_EQ(font.components, 1);
    EXPECT_EQ(font.width, 64);
    EXPECT_EQ(font.height, 8);
    EXPECT_EQ(font.format, (uint32_t)GL_LUMINANCE);
    ASSERT_EQ(font.bytes.size(), 512u);
    EXPECT_EQ(std::memcmp(font.bytes.data(), DigitFontImage, 512), 0);
    // Which rows of a character's columns carry ink.
    struct Case {
        char character;
        int firstColumn, width;
        const char* rows; // '#' for a row with ink, row 0 first
    };
    // The codes after 9 serve as punctuation: ':' is the colon, ';' the decimal point with ink in
    // rows 5 and 6, and '<' the minus with a single stroke in row 3.
    const Case cases[] = {
        {'0', 0, 5, "#######."},  {'1', 5, 5, "#######."},  {'7', 35, 5, "#######."},
        {':', 50, 2, ".##.##.."}, {';', 52, 2, ".....##."}, {'<', 54, 3, "...#...."},
    };
    for (const Case& c : cases) {
        for (int r = 0; r < 8; ++r) {
            bool ink = false;
            for (int x = c.firstColumn; x < c.firstColumn + c.width; ++x)
                ink = ink || font.bytes[r * 64 + x] == 255;
            EXPECT_EQ(ink, c.rows[r] == '#') << c.character << " row " << r;
        }
    }
    // Ten digits of 5 columns, two marks of 2 and the minus of 3 use 57 columns, so columns 57 to
    // 63 are spare.
    for (int r = 0; r < 8; ++r)
        for (int x = 57; x < 64; ++x) EXPECT_EQ(font.bytes[r * 64 + x], 0);
    for (int i = 0; i < 512; ++i) EXPECT_TRUE(font.bytes[i] == 0 || font.bytes[i] == 255);
    // The font texture repeats and is sampled nearest.
    bool repeat = false;
    // The recording covers both textures. The last GL_TEXTURE_WRAP_T wins in this loop, and that
    // one belongs to the font, which is built second.
    for (const GlCall& call : calls)
        if (call.name == "glTexParameteri" && call.args[1] == GL_TEXTURE_WRAP_T)
            repeat = call.args[2] == GL_REPEAT;
    EXPECT_TRUE(repeat);
}

TEST_F(TextTextures, GlyphCoordinates) {
    // Each first column is the sum of the widths before it, with no gap between glyphs in the
    // texture.
    const int firstColumns[DIGIT_GLYPHS] = {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 52, 54};
    for (int k = 0; k < DIGIT_GLYPHS; ++k) {
        // For ';' this is 52 / 64 = 0.8125 to 54 / 64 = 0.84375. The corners run top left, bottom
        // left, bottom right, top right, as the quads are drawn.
        float s0 = firstColumns[k] / 64.0f, s1 = (firstColumns[k] + DigitWidths[k]) / 64.0f;
        const float expected[4][2] = {{s0, 0}, {s0, 1}, {s1, 1}, {s1, 0}};
        for (int v = 0; v < 4; ++v) {
            EXPECT_FLOAT_EQ(DigitGlyphCoords[k][v][0], expected[v][0]) << k;
            EXPECT_FLOAT_EQ(DigitGlyphCoords[k][v][1], expected[v][1]) << k;
        }
    }
}

// A label too long for the strip fades out over columns 438 to 444 and is
// cut off from column 445 on.
TEST(TitleAtlas, LongLabelFadesOut) {
    char saved[64];
    // The section table is shared by all tests, so the title is saved here and put back before the
    // first assertion that could leave the test early.
    std::memcpy(saved, SectionTable[3].title, sizeof saved);
    std::memset(SectionTable[3].title, 'M', 63);
    SectionTable[3].title[63] = 0;
    ResetGl();
    BuildTextTextures();
    // The label must be built while the long title is still in the table. "04. " and 63 letters
    // make 67 characters, which with the final zero fill the 68 bytes of SectionLabel.
    BuildSectionLabel(3);
    std::string label = SectionLabel;
    std::memcpy(SectionTable[3].title, saved, sizeof saved);
    ASSERT_FALSE(GlUploads.empty());
    const GlUpload& atlas = GlUploads[0];
    // The same label drawn without the fade.
    PlaneImage* plain = FilledImage(512, 512, IMAGE_GREY, 0);
    // Section 3 has the band that starts at row 60, and its baseline lies 15 rows further down, at
    // 75.
    DrawTextIntoImage(plain, Context(), 75, label.c_str());
    int inkedFade = 0;
    for (int y = 60; y < 80; ++y) {
        for (int x = 0; x < 512; ++x) {
            uint8_t texel = atlas.bytes[(size_t)y * 512 + x];
            int32_t unfaded = plain->grey[y * 512 + x];
            if (x <= 437) {
                EXPECT_NEAR(texel, unfaded >> 8, 1) << x << "," << y;
            } else if (x <= 444) {
                // The same ramp as in RightFadeColumns. At column 441 it is 32 * 65535 / 64 =
                // 32767, so a fully white pixel may give at most 32767 / 256 + 1 = 128.
                int32_t share = (3560 - 8 * x) * 65535 / 64;
                // The product needs 64 bits: 65535 * 57343 is about 3.8e9, beyond a signed 32-bit
                // value.
                EXPECT_LE(texel, (int64_t)unfaded * share / 65535 / 256 + 1) << x << "," << y;
                // The bound above would also hold for a blank fade, so pixels that were fully
                // white and are still lit get counted, and at least one is required.
                if (unfaded == 65535 && texel > 0) ++inkedFade;
            } else {
                EXPECT_EQ(texel, 0) << x << "," << y;
            }
        }
    }
    EXPECT_GT(inkedFade, 0) << "the M strokes reach into the fade";
    InkBox ink = FindInk(plain);
    EXPECT_GT(ink.right, 445) << "the label is longer than the strip";
    FreeImage(plain);
}

// >> Per-frame drawing

// The characters a DrawTime call drew, read back from the quads' texture
// coordinates, and checks on the quads' geometry.
struct DrawnTime {
    std::string text; // characters in code order 0x30..0x3C
    int firstX = -1;  // x of the first quad's left edge
    bool inOnePrimitive = false;
};
// Reads back the characters and quads of the last DrawTime.
DrawnTime ReadDrawnTime() {
    // Indexed by glyph number, in the same order as the columns below and DigitWidths.
    static const char codes[] = "0123456789:;<";
    const int firstColumns[DIGIT_GLYPHS] = {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 52, 54};
    DrawnTime drawn;
    auto coords = GlCallsNamed("glTexCoord2f");
    auto vertices = GlVertices();
    // Coordinates and vertices are paired by index from here on, which needs exactly one
    // coordinate per vertex.
    EXPECT_EQ(coords.size(), vertices.size());
    int expectedX = -1;
    for (size_t q = 0; q + 3 < vertices.size(); q += 4) {
        // The left coordinate times 64 gives back the font column. For example 0.8125 gives 52,
        // which is glyph 11 and so ';'.
        int column = (int)std::lround(coords[q].args[0] * 64);
        int k = 0;
        while (k < DIGIT_GLYPHS && firstColumns[k] != column) ++k;
        EXPECT_LT(k, DIGIT_GLYPHS);
        // An unknown column has no entry in codes or DigitWidths, so reading stops here.
        if (k == DIGIT_GLYPHS) break;
        drawn.text += codes[k];
        int x = vertices[q].first, w = DigitWidths[k];
        if (q == 0)
            drawn.firstX = x;
        else
            EXPECT_EQ(x, expectedX) << "one blank column between characters";
        // The quad is 8 rows high and as wide as the glyph, so each font texel covers one pixel.
        const std::pair<int, int> quad[4] = {{x, 442}, {x, 450}, {x + w, 450}, {x + w, 442}};
        const double t[4] = {0, 1, 1, 0};
        for (int v = 0; v < 4; ++v) {
            EXPECT_EQ(vertices[q + v], quad[v]);
            EXPECT_FLOAT_EQ((float)coords[q + v].args[1], (float)t[v]);
        }
        EXPECT_NEAR(coords[q + 2].args[0] - coords[q].args[0], w / 64.0, 1e-6);
        // The next character starts one column after this one ends: a digit at 28 covers 28 to 32,
        // and its neighbour starts at 34.
        expectedX = x + w + 1;
    }
    auto begins = GlCallsNamed("glBegin");
    drawn.inOnePrimitive =
        begins.size() == 1 && begins[0].args[0] == GL_QUADS && GlCallsNamed("glEnd").size() == 1;
    return drawn;
}

TEST_F(TextTextures, DrawTime) {
    struct Case {
        // Elapsed time is positive. A negative value is remaining time and is drawn with a leading
        // minus.
        int32_t centiseconds, centreX;
        const char* text; // null: nothing drawn
        int firstX;
    };
    // The first x is the centre minus half the total width, rounded down. "00:00;00" has 34 glyph
    // columns and 7 gaps, 41 in all, so 48 - 20 = 28. "<1:40:00;00" has 44 and 10, 54 in all, so
    // 233 - 27 = 206. Whole seconds are cut, not rounded: 3723499 is 10:20:34.99 and shows 34.
    const Case cases[] = {
        {0, 48, "00:00;00", 28},          // total width 41
        {-1, 233, "<00:00;01", 233 - 22}, // the minus adds 4 columns
        {12507, 48, "02:05;07", 28},      // 2 min 5.07 s
        {599999, 48, "99:59;99", 28},     // the largest time shown
        {-599999, 233, "<99:59;99", 211}, //
        {360000, 100, "60:00;00", 80},    // an hour
        {599, 0, "00:05;99", -20},        // centred off the left edge
        // Beyond 99:59.99 with the hours, in forms that fit the 54-column
        // elapsed field (50 columns; 54 with the minus in the remaining one).
        {600000, 48, "1:40:00;00", 23},         // 100 minutes
        {-600000, 233, "<1:40:00;00", 206},     //
        {-720000, 233, "<2:00:00;00", 206},     // a 2-hour track's length
        {3599999, 48, "9:59:59;99", 23},        // the largest with hundredths
        {3600000, 48, "10:00:00", 28},          // from 10 hours on, whole seconds
        {-3723499, 233, "<10:20:34", 233 - 22}, //
        {359999999, 48, "999:59:59", 25},       // the largest time shown
        {360000000, 48, nullptr, 0},            // beyond 999:59:59
        {-360000000, 233, nullptr, 0},          //
        {INT32_MAX, 48, nullptr, 0},            //
        {INT32_MIN, 233, nullptr, 0},           // its magnitude does not fit 32 bits
    };
    for (const Case& c : cases) {
        ResetGl();
        DrawTime(c.centiseconds, c.centreX);
        if (!c.text) {
            // A time out of range must make no GL call at all, not even the texture bind.
            EXPECT_TRUE(GlCalls().empty()) << c.centiseconds;
            continue;
        }
        DrawnTime drawn = ReadDrawnTime();
        EXPECT_EQ(drawn.text, c.text) << c.centiseconds;
        EXPECT_EQ(drawn.firstX, c.firstX) << c.centiseconds;
        EXPECT_TRUE(drawn.inOnePrimitive) << c.centiseconds;
        auto binds = GlCallsNamed("glBindTexture");
        ASSERT_EQ(binds.size(), 1u);
        EXPECT_EQ(binds[0].args[1], DigitFontTexture);
    }
}

TEST_F(TextTextures, DrawSectionTitle) {
    for (int section : {0, 5, 11}) {
        ResetGl();
        DrawSectionTitle(section);
        auto binds = GlCallsNamed("glBindTexture");
        ASSERT_EQ(binds.size(), 1u);
        EXPECT_EQ(binds[0].args[1], SectionTitleTexture);
        // The quad is 512 x 20 with its corner at (6, 7), the size of one atlas band, so the title
        // is drawn unscaled.
        const std::vector<std::pair<int, int>> quad = {{6, 7}, {6, 27}, {518, 27}, {518, 7}};
        EXPECT_EQ(GlVertices(), quad);
        auto coords = GlCallsNamed("glTexCoord2d");
        ASSERT_EQ(coords.size(), 4u);
        // Section 5 reads rows 100 to 120 of the atlas, so t runs from 100 / 512 to 120 / 512.
        double t0 = section * 20 / 512.0, t1 = (section + 1) * 20 / 512.0;
        const double expected[4][2] = {{0, t0}, {0, t1}, {1, t1}, {1, t0}};
        for (int v = 0; v < 4; ++v) {
            EXPECT_DOUBLE_EQ(coords[v].args[0], expected[v][0]);
            EXPECT_DOUBLE_EQ(coords[v].args[1], expected[v][1]);
        }
        EXPECT_EQ(GlCallsNamed("glBegin").size(), 1u);
        EXPECT_EQ(GlCallsNamed("glEnd").size(), 1u);
    }
}

} // namespace
