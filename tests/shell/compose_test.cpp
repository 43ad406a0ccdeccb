// compose_test.cpp - composed frames read back from a real window and GL
// context (under Xvfb): the progress-bar fill, the level lamp, the title
// strip, the room grid in the scene square, the quit cover, the player
// picture's opaque frame, and the same layout at double size.
//
// The window is 1000 x 1000. At normal size the frame is drawn into its lower
// left 500 x 500 pixels (GL viewports start at the lower left corner), so
// both sizes are read from the same window without resizing it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "audio/sound.h"
#include "common/shared_values.h"
#include "gfx/frame_image.h"
#include "gfx/render_state.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "player/player.h"
#include "player/track.h"
#include "scenes/room.h"
#include "scenes/scheduler.h"
#include "shell/compose.h"
#include "tests/shell/doubles_compose.h"
#include "tests/support/gl_window.h"
#include "tests/support/overlay_layout.h"

namespace {

// One read-back frame, top row first.
struct Frame {
    int size = 0;             // pixels per side (500 or 1000)
    std::vector<uint8_t> rgb; // size x size x 3 bytes
    // The pixel under overlay unit (x, y), at its centre.
    const uint8_t* At(int x, int y) const {
        int scale = size / 500;
        return &rgb[((size_t)(y * scale + scale / 2) * (size_t)size +
                     (size_t)(x * scale + scale / 2)) *
                    3];
    }
};

// The player picture decoded: luminance and alpha per pixel.
struct Picture {
    std::vector<uint8_t> texels = std::vector<uint8_t>(512 * 512 * 2, 0);
    Picture() {
        DecodeDeltaImage(FrameImageLuminance, texels.data());
        DecodeDeltaImage(FrameImageAlpha, texels.data() + 1);
    }
    uint8_t Lum(int x, int y) const { return texels[((size_t)y * 512 + (size_t)x) * 2]; }
    uint8_t Alpha(int x, int y) const { return texels[((size_t)y * 512 + (size_t)x) * 2 + 1]; }
};

// Opens the window and context once and sets up what the start-up would:
// the GL hints, the room, the frame image, the lights.
class GlWindow : public ::testing::Environment {
  public:
    void SetUp() override {
        ASSERT_NE(OpenTestWindow(), nullptr);
        glEnable(GL_COLOR_MATERIAL);
        glEnable(GL_NORMALIZE);
        glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
        SetUpBackgroundRoom();
        BuildFrameImage();
        SetAmbientLight(0.1f);
        glEnable(GL_LIGHT0);
        SetLightColours(GL_LIGHT0, 0.3f, 0.5f);
        glEnable(GL_LIGHT1);
        SetLightColours(GL_LIGHT1, 0.15f, 0.3f);
    }
};

// Composes one frame and reads it back from the back buffer.
Frame ComposeAndRead() {
    ComposeFrame();
    glFinish();
    Frame frame;
    frame.size = 500 * SizeFactor;
    std::vector<uint8_t> bottomUp((size_t)frame.size * (size_t)frame.size * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, frame.size, frame.size, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    frame.rgb.resize(bottomUp.size());
    size_t row = (size_t)frame.size * 3;
    for (int y = 0; y < frame.size; y++)
        std::copy(bottomUp.begin() + (long)(row * (size_t)(frame.size - 1 - y)),
                  bottomUp.begin() + (long)(row * (size_t)(frame.size - y)),
                  frame.rgb.begin() + (long)(row * (size_t)y));
    return frame;
}

// Whether a pixel has the colour, within tolerance.
bool Near(const uint8_t* p, int r, int g, int b, int tolerance = 0) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
           std::abs(p[2] - b) <= tolerance;
}

class Compose : public ::testing::Test {
  protected:
    // A playing track at frame 5000 of 24100, the show stopped so that the
    // scene square shows the room alone.
    void SetUp() override {
        ResetStandIns();
        PlayerState = PS_PLAYING;
        TotalFrames = 24100;
        PlayerPosition.currentFrame = 5000;
        FadeRamp.level.store(65536);
        SceneClock.time = 3;
        SceneClock.showActive = 0;
        SceneClock.fadeOut = 1;
    }
};

// The fill covers one unit per seek point passed, in grey over dark red.
TEST_F(Compose, ProgressBarFill) {
    const struct {
        int32_t total, frame, width;
    } cases[] = {{24100, 5000, 50}, {24100, 0, 0}, {24100, 24100, 241}, {1000, 999, 240}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame << " of " << c.total);
        TotalFrames = c.total;
        PlayerPosition.currentFrame = c.frame;
        Frame frame = ComposeAndRead();
        int wrong = 0;
        for (int y = ProgressSlot.y0; y < ProgressSlot.y1; y++) {
            for (int x = ProgressSlot.x0; x < ProgressSlot.x1; x++) {
                bool filled = x < ProgressSlot.x0 + c.width;
                if (!Near(frame.At(x, y), filled ? 128 : 64, filled ? 128 : 0, filled ? 128 : 0))
                    wrong++;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The lamp glows with the volume while playing and pulses while paused.
TEST_F(Compose, LevelLamp) {
    const double pi = 3.14159265358979;
    const struct {
        int32_t state, level;
        float time;
        double red; // 0..1
    } cases[] = {
        {PS_PLAYING, 65536, 3, 0.5},
        {PS_PLAYING, 16384, 3, 0.125},
        {PS_PAUSED, 0, (float)(pi / 8), 0.45},
        {PS_PAUSED, 0, (float)(3 * pi / 8), 0.35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " time " << c.time);
        PlayerState = c.state;
        FadeRamp.level.store(c.level);
        SceneClock.time = c.time;
        Frame frame = ComposeAndRead();
        EXPECT_TRUE(Near(frame.At(39, 476), (int)std::lround(c.red * 255), 0, 0, 1))
            << (int)frame.At(39, 476)[0];
        EXPECT_TRUE(Near(frame.At(35, 480), (int)std::lround(c.red * 255), 0, 0, 1));
    }
}

// The title strip is black (the stand-in title draws nothing).
TEST_F(Compose, TitleStripIsBlack) {
    Frame frame = ComposeAndRead();
    int lit = 0;
    for (int y = TitleStrip.y0; y < TitleStrip.y1; y++)
        for (int x = TitleStrip.x0; x < TitleStrip.x1; x++)
            if (!Near(frame.At(x, y), 0, 0, 0)) lit++;
    EXPECT_EQ(lit, 0);
}

// The scene square below the strip shows the room: dark red grid lines,
// colour (64, 16, 16) scaled by the grid texel, on black.
TEST_F(Compose, RoomGridFillsTheSceneSquare) {
    for (float t : {0.0f, 7.5f}) {
        SCOPED_TRACE(t);
        SceneClock.time = t;
        Frame frame = ComposeAndRead();
        int offColour = 0, bright = 0, black = 0, total = 0;
        for (int y = 31; y < 389; y++) {
            for (int x = 4; x < 413; x++) {
                const uint8_t* p = frame.At(x, y);
                total++;
                if (p[0] > 64 || std::abs(p[1] - p[2]) > 1 || std::abs(p[0] - 4 * p[1]) > 4)
                    offColour++;
                if (p[0] >= 48) bright++;
                if (p[0] <= 2) black++;
            }
        }
        EXPECT_EQ(offColour, 0);
        EXPECT_GT(bright, total / 50) << "grid lines";
        EXPECT_GT(black, total / 5) << "dark between the lines";
    }
}

// While quitting the scene square darkens with the fade; the overlay does not.
TEST_F(Compose, QuitCoverDarkensOnlyTheScene) {
    Frame lit = ComposeAndRead();
    PlayerState = PS_QUITTING;
    FadeRamp.level.store(65536 / 4);
    SceneClock.fadeOut = 0.25f;
    Frame dark = ComposeAndRead();
    int wrong = 0;
    for (int y = 31; y < 389; y += 3) {
        for (int x = 4; x < 413; x += 3) {
            int want = (int)std::lround(lit.At(x, y)[0] * 0.25);
            if (std::abs(dark.At(x, y)[0] - want) > 1) wrong++;
        }
    }
    EXPECT_EQ(wrong, 0);
    // The frame around is untouched (the lamp aside, which follows the level).
    EXPECT_EQ(std::vector<uint8_t>(dark.At(0, 420), dark.At(0, 420) + 3 * 20),
              std::vector<uint8_t>(lit.At(0, 420), lit.At(0, 420) + 3 * 20));
}

// Wherever the picture is opaque the window shows exactly its grey.
void ExpectOpaqueFrame(const Frame& frame) {
    Picture picture;
    int wrong = 0, opaque = 0;
    for (int y = 0; y < 500; y++) {
        for (int x = 0; x < 500; x++) {
            if (picture.Alpha(x, y) != 255) continue;
            opaque++;
            int lum = picture.Lum(x, y);
            if (!Near(frame.At(x, y), lum, lum, lum, 1)) wrong++;
        }
    }
    EXPECT_GT(opaque, 500 * 500 / 4);
    EXPECT_EQ(wrong, 0);
}

// The player picture covers everything outside its transparent parts.
TEST_F(Compose, PictureFrameIsOpaque) {
    ExpectOpaqueFrame(ComposeAndRead());
}

// At double size the same layout fills the 1000 x 1000 window: every overlay
// unit is two by two pixels, the scene square 818 pixels at (8, 8).
TEST_F(Compose, DoubleSizeLayout) {
    SizeFactor = 2;
    Frame frame = ComposeAndRead();
    SizeFactor = 1;
    ExpectOpaqueFrame(frame);
    // The progress fill at both pixels of a unit, its edge between units.
    auto pixel = [&](int x, int y) { return &frame.rgb[((size_t)y * 1000 + (size_t)x) * 3]; };
    for (int py = 2 * 419; py < 2 * 427; py++) {
        EXPECT_TRUE(Near(pixel(2 * 72 + 1, py), 128, 128, 128)) << py;
        EXPECT_TRUE(Near(pixel(2 * 73, py), 64, 0, 0)) << py;
    }
    // The scene square starts 8 pixels in: the room's dark red shows there,
    // the frame's opaque grey one unit further out.
    int roomPixels = 0;
    for (int py = 8 + 2 * 27; py < 826 - 60; py++) {
        const uint8_t* p = pixel(8, py);
        if (p[0] <= 64 && std::abs(p[1] - p[2]) <= 1 && std::abs(p[0] - 4 * p[1]) <= 4)
            roomPixels++;
    }
    EXPECT_EQ(roomPixels, 826 - 60 - 8 - 54);
}

// The window is opened before the first test runs.
::testing::Environment* const WindowEnvironment = ::testing::AddGlobalTestEnvironment(new GlWindow);

} // namespace
