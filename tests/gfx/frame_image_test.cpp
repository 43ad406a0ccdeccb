// frame_image_test.cpp - the delta decoding, the texture built from the
// program's own picture and its drawing (on the GL recorder), and the
// picture's layout: every transparent pixel lies over something the frame
// composition draws each frame, since the colour buffer is never cleared.
#include <gtest/gtest.h>

#include <functional>

#include "gfx/frame_image.h"
#include "gfx/render_state.h"
#include "harness/gl_recorder.h"
#include "platform/gl.h"
#include "tests/support/overlay_layout.h"

namespace {

constexpr size_t BufferBytes = FRAME_TEXTURE_SIZE * FRAME_TEXTURE_SIZE * 2;

// Byte offset of picture pixel (row, column) in the texture buffer.
size_t TexelOffset(int row, int column) {
    return ((size_t)row * 512 + (size_t)column) * 2;
}

// The program's picture decoded: luminance and alpha of each pixel.
struct Picture {
    std::vector<uint8_t> buffer = std::vector<uint8_t>(BufferBytes, 0);
    Picture() {
        DecodeDeltaImage(FrameImageLuminance, buffer.data());
        DecodeDeltaImage(FrameImageAlpha, buffer.data() + 1);
    }
    uint8_t Lum(int x, int y) const { return buffer[TexelOffset(y, x)]; }
    uint8_t Alpha(int x, int y) const { return buffer[TexelOffset(y, x) + 1]; }
};

// Decoding: the running sum crosses row ends, every second byte is written,
// and the 12 texels past each row and the other channel stay untouched.
TEST(DeltaImage, DecodesRunningSums) {
    struct Case {
        const char* what;                       // the coded array
        std::function<uint8_t(int)> coded;      // byte i of it
        std::function<uint8_t(int, int)> pixel; // expected value at (row, column)
    };
    const Case cases[] = {
        {"all zero: black, transparent", [](int) { return 0; }, [](int, int) { return 0; }},
        {"a single 1: every pixel 1", [](int i) { return i == 0 ? 1 : 0; },
         [](int, int) { return 1; }},
        {"steps of 1: the sum wraps and runs across rows", [](int) { return 1; },
         [](int r, int c) { return (uint8_t)((r * 500 + c + 1) & 0xFF); }},
        {"a rise and a fall inside each row",
         [](int i) { return i % 500 == 7 ? 200 : (i % 500 == 9 ? 56 : 0); },
         [](int, int c) { return (uint8_t)(c < 7 ? 0 : (c < 9 ? 200 : 0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> coded(FRAME_IMAGE_BYTES);
        for (int i = 0; i < FRAME_IMAGE_BYTES; i++) coded[(size_t)i] = c.coded(i);
        std::vector<uint8_t> buffer(BufferBytes, 0xAA);
        DecodeDeltaImage(coded.data(), buffer.data() + 1);
        int wrong = 0, touched = 0;
        for (int r = 0; r < 512; r++) {
            for (int col = 0; col < 512; col++) {
                size_t at = TexelOffset(r, col);
                if (buffer[at] != 0xAA) touched++;
                bool inPicture = r < 500 && col < 500;
                uint8_t want = inPicture ? c.pixel(r, col) : 0xAA;
                if (buffer[at + 1] != want) wrong++;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(touched, 0);
    }
}

class FrameImageGl : public ::testing::Test {
  protected:
    void SetUp() override {
        CurrentRenderFlags = 0;
        FrameImageTexture = 0;
        ResetGl();
    }
};

// The texture: nearest and clamped, 512 x 512 luminance-alpha, holding the
// picture at one texel per pixel.
TEST_F(FrameImageGl, BuildUploadsThePicture) {
    BuildFrameImage();
    EXPECT_EQ(FrameImageTexture, 1u);
    std::vector<GlCall> params = GlCallsNamed("glTexParameteri");
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[0].args[2], GL_NEAREST);
    EXPECT_EQ(params[1].args[2], GL_NEAREST);
    EXPECT_EQ(params[2].args[2], GL_CLAMP);
    std::vector<GlCall> uploads = GlCallsNamed("glTexImage2D");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].args, (std::vector<double>{GL_TEXTURE_2D, 0, 2, 512, 512, 0,
                                                    GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE}));
    ASSERT_EQ(GlUploads[0].bytes.size(), BufferBytes);
    Picture picture;
    int wrong = 0;
    for (int r = 0; r < 500; r++)
        for (int c = 0; c < 500; c++)
            for (int k = 0; k < 2; k++)
                if (GlUploads[0].bytes[TexelOffset(r, c) + (size_t)k] !=
                    picture.buffer[TexelOffset(r, c) + (size_t)k])
                    wrong++;
    EXPECT_EQ(wrong, 0);
}

// Drawing: the picture's blend state, white, its texture, one quad over the
// whole overlay with 500 of the 512 texels.
TEST_F(FrameImageGl, DrawCoversTheOverlay) {
    BuildFrameImage();
    ResetGl();
    DrawFrameImage();
    EXPECT_EQ(CurrentRenderFlags, 0x208Cu);
    int bind = GlFind("glBindTexture");
    ASSERT_GE(bind, 0);
    EXPECT_EQ(GlCalls()[(size_t)bind].args[1], FrameImageTexture);
    EXPECT_EQ(GlCallsNamed("glColor4ub")[0].args, (std::vector<double>{255, 255, 255, 255}));
    std::vector<GlCall> vertices = GlCallsNamed("glVertex2i");
    std::vector<GlCall> coords = GlCallsNamed("glTexCoord2d");
    ASSERT_EQ(vertices.size(), 4u);
    EXPECT_EQ(vertices[0].args, (std::vector<double>{0, 0}));
    EXPECT_EQ(vertices[2].args, (std::vector<double>{500, 500}));
    EXPECT_EQ(coords[2].args, (std::vector<double>{0.9765625, 0.9765625}));
    EXPECT_EQ(GlCallsNamed("glBegin").size(), 1u);
    EXPECT_EQ(GlCallsNamed("glEnd").size(), 1u);
}

// Without a texture nothing is drawn (the default texture would paint the
// window white).
TEST_F(FrameImageGl, NothingDrawnWithoutTexture) {
    DrawFrameImage();
    EXPECT_TRUE(GlCalls().empty());
}

// True when something the composition fills every frame lies under (x, y).
bool FilledEveryFrame(int x, int y) {
    if (Inside(SceneSquare, x, y) || Inside(ProgressSlot, x, y) || Inside(LevelLamp, x, y))
        return true;
    for (const OverlayRect& r : DrawnControls)
        if (Inside(r, x, y)) return true;
    return false;
}

// Counts the pixels of a rectangle that satisfy a test.
int CountIn(const OverlayRect& r, const std::function<bool(int, int)>& test) {
    int n = 0;
    for (int y = r.y0; y < r.y1; y++)
        for (int x = r.x0; x < r.x1; x++)
            if (test(x, y)) n++;
    return n;
}

// Nothing of what was drawn before shows through where nothing is redrawn.
TEST(FramePicture, TransparencyOnlyOverWhatIsRedrawn) {
    Picture p;
    int stray = 0;
    for (int y = 0; y < 500; y++)
        for (int x = 0; x < 500; x++)
            if (p.Alpha(x, y) != 255 && !FilledEveryFrame(x, y)) stray++;
    EXPECT_EQ(stray, 0);
}

// The scene window, its strip, the slot and the lamp lie where the
// composition draws them.
TEST(FramePicture, WindowStripSlotAndLamp) {
    Picture p;
    auto clear = [&](int x, int y) { return p.Alpha(x, y) == 0; };
    auto opaque = [&](int x, int y) { return p.Alpha(x, y) == 255; };
    // The window is clear below the strip, except its rounded lower right.
    EXPECT_EQ(CountIn({"window", 4, 31, 389, 413}, clear), 385 * 382);
    EXPECT_EQ(CountIn({"window", 389, 31, 413, 389}, clear), 24 * 358);
    EXPECT_TRUE(opaque(412, 412)) << "the lower right corner is rounded";
    // The strip is opaque black across the top of the window.
    EXPECT_EQ(CountIn(TitleStrip, [&](int x, int y) { return opaque(x, y) && p.Lum(x, y) == 0; }),
              409 * 27);
    // The slot is clear exactly over the bar; the frame is opaque round it.
    EXPECT_EQ(CountIn(ProgressSlot, clear), 241 * 8);
    EXPECT_EQ(CountIn({"above", 23, 418, 264, 419}, opaque), 241);
    EXPECT_EQ(CountIn({"below", 23, 427, 264, 428}, opaque), 241);
    EXPECT_TRUE(opaque(22, 423) && opaque(264, 423));
    // The lamp shows through a round hole in its rectangle.
    EXPECT_TRUE(clear(39, 476));
    EXPECT_GT(CountIn(LevelLamp, clear), 200);
    // The picture's outer edge is opaque all round.
    for (int i = 0; i < 500; i++) {
        EXPECT_TRUE(opaque(i, 0) && opaque(i, 499) && opaque(0, i) && opaque(499, i)) << i;
    }
}

// Each control shows through its symbol or lettering, and the label link
// through both of its pieces.
TEST(FramePicture, EveryControlHasACutOut) {
    Picture p;
    auto clear = [&](int x, int y) { return p.Alpha(x, y) < 128; };
    for (const OverlayRect& r : DrawnControls) {
        SCOPED_TRACE(r.name);
        int shown = CountIn(r, clear);
        EXPECT_GT(shown, 12);
        EXPECT_LT(shown, (r.x1 - r.x0) * (r.y1 - r.y0) / 2) << "a symbol, not the whole area";
    }
    const OverlayRect& label = DrawnControls[10];
    EXPECT_GT(CountIn({"grey piece", label.x0, label.y0, LabelSplit, label.y1}, clear), 12);
    EXPECT_GT(CountIn({"red piece", LabelSplit, label.y0, label.x1, label.y1}, clear), 12);
}

} // namespace
