// screenshot_test.cpp - the picture the README shows: one frame of the disc
// playing, composed with the real scenes, text and reflection shader over a
// steady made-up spectrum in the level history, read back and written to screenshot.png in the
// build directory; with MUSICDISC_SCREENSHOT set also to docs/screenshot.png.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/levels.h"
#include "audio/sound.h"
#include "gfx/shader.h"
#include "platform/gl.h"
#include "player/player.h"
#include "player/track.h"
#include "scenes/scheduler.h"
#include "shell/compose.h"
#include "shell/entry.h"
#include "tests/support/gl_window.h"
#include "tools/assets/png_write.h"

namespace {

// A spectrum falling from the bass to the treble that breathes over the
// history rows, and a gentle waveform.
void FillLevels(float t) {
    for (int row = 0; row < LEVEL_ROWS; row++) {
        for (int band = 0; band < LEVEL_BANDS; band++) {
            double level = 0.85 - band * 0.018 + 0.1 * std::sin(t * 3 + row * 0.4 + band * 0.7);
            LevelHistory.rows[row][band].store(
                (int32_t)(32767 * std::fmax(0, std::fmin(1, level))));
        }
    }
    LevelHistory.newestRow.store(0);
    for (int row = 0; row < WAVEFORM_ROWS; row++)
        for (int i = 0; i < WAVEFORM_POINTS; i++)
            WaveformRing[row][i].store(
                (int32_t)(9000 * std::sin(i * 0.35 + row) * std::sin(i * 0.05 + 0.3)));
}

// Reads the 500 x 500 frame at the lower left of the window, top row first.
std::vector<uint8_t> ReadFrame() {
    std::vector<uint8_t> bottomUp(500 * 500 * 3), rgb(500 * 500 * 3);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 500, 500, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    for (int y = 0; y < 500; y++)
        std::copy(bottomUp.begin() + (499 - y) * 1500, bottomUp.begin() + (500 - y) * 1500,
                  rgb.begin() + y * 1500);
    return rgb;
}

TEST(Screenshot, WritesThePlayerPlaying) {
    ASSERT_NE(OpenTestWindow(), nullptr);
    // The program's own graphics set-up, with the shader where the driver has it.
    ShaderEnabled = LoadShaderEntryPoints() == nullptr ? 1 : 0;
    InitGraphics();

    // Section 4 of the track, a third of the way through, at full volume.
    PlayerState = PS_PLAYING;
    TotalFrames = 77000;
    PlayerPosition.currentFrame = 25700;
    PlayerPosition.currentSection = 3;
    FadeRamp.level.store(65536);
    SceneClock.showActive = 1;
    SceneClock.currentScene = 0;
    SceneClock.fadeIn = SceneClock.fadeOut = SceneClock.visibility = 1;

    // A few frames, so that scenes that move by the frame delta settle.
    std::vector<uint8_t> rgb;
    for (int frame = 0; frame < 30; frame++) {
        SceneClock.frameDelta = 1.0f / 60;
        SceneClock.time = 14.0f + frame / 60.0f;
        FillLevels(SceneClock.time);
        ComposeFrame();
    }
    rgb = ReadFrame();

    std::string path = std::string(TEST_BINARY_DIR) + "/screenshot.png";
    EXPECT_TRUE(WritePng(path.c_str(), 500, 500, 3, rgb.data())) << path;
    if (std::getenv("MUSICDISC_SCREENSHOT")) {
        std::filesystem::path docs =
            std::filesystem::path(TEST_DATA_DIR).parent_path().parent_path() / "docs";
        std::filesystem::create_directories(docs);
        docs /= "screenshot.png";
        EXPECT_TRUE(WritePng(docs.c_str(), 500, 500, 3, rgb.data())) << docs;
    }
    // Something of the scene is lit in front of the room's dark red.
    int bright = 0;
    for (int y = 40; y < 400; y++)
        for (int x = 10; x < 400; x++)
            if (rgb[(size_t)(y * 500 + x) * 3 + 1] > 80) bright++;
    EXPECT_GT(bright, 500);
}

} // namespace
