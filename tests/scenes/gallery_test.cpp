// gallery_test.cpp - the twelve scenes one after another as the show presents
// them: the program's own graphics set-up and scene schedule, the scene clock
// driven through UpdateSceneClock, a short track made by make_track decoded
// and analysed into the level history as it would play, and whole frames
// composed by ComposeFrame in a real window under Xvfb.
//
// For every scene the scene square is read back 8 s into the scene and
// compared with the same frame drawn without the scene (the room alone): a
// scene that vanishes or draws black fails. Its depths are compared with those
// of its back faces drawn alone: a scene wound inside out shows its far side,
// and fails. The twelve squares, at half size in table order, each with the
// title strip of the section of its number, are written as a 4 x 3 grid to
// gallery.png in the build directory, and with MUSICDISC_SCREENSHOT set also
// to docs/gallery.png.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/levels.h"
#include "audio/sound.h"
#include "gfx/shader.h"
#include "mp3/decoder.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "player/player.h"
#include "scenes/scheduler.h"
#include "shell/compose.h"
#include "shell/entry.h"
#include "tests/support/gl_window.h"
#include "tests/support/mp3_test_util.h"
#include "tools/assets/png_write.h"

namespace {

// >> The track

constexpr int TRACK_FRAMES = 1200; // about 31 s of the default track's opening
constexpr int FRAME_VALUES = 2304; // interleaved 16-bit values of one decoded frame
constexpr int HISTORY_FRAMES = 80; // frames that fill the delay line, peaks and history
constexpr double FRAMES_PER_MS = 44.1 / 1152;

// The decoded track: every frame's PCM and band magnitudes.
struct DecodedTrack {
    std::vector<int16_t> pcm;                            // FRAME_VALUES per frame
    std::vector<std::array<int32_t, LEVEL_BANDS>> bands; // bandMagnitude per frame
};

// Makes the short track with make_track in a scratch directory and reads it.
std::vector<uint8_t> MakeTrackFile() {
    char pattern[] = "/tmp/disc_gallery_XXXXXX";
    if (!mkdtemp(pattern)) return {};
    std::string file = std::string(pattern) + "/track.mp3";
    std::string command = std::string(TEST_BINARY_DIR) + "/make_track --frames " +
                          std::to_string(TRACK_FRAMES) + " '" + file + "' >/dev/null 2>&1";
    std::vector<uint8_t> bytes;
    if (std::system(command.c_str()) == 0) {
        FILE* in = std::fopen(file.c_str(), "rb");
        if (in) {
            uint8_t chunk[65536];
            for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
                bytes.insert(bytes.end(), chunk, chunk + n);
            std::fclose(in);
        }
    }
    std::filesystem::remove_all(pattern);
    return bytes;
}

// Decodes every frame of the file with the program's decoder.
DecodedTrack DecodeTrack(const std::vector<uint8_t>& file) {
    DecodedTrack track;
    std::array<int32_t, LEVEL_BANDS> bands;
    DecodeFrames(
        file, -1,
        [&](const DecodedFrame& f) {
            if (f.consumed == 0) return false;
            if (f.pcmBytes != SOUND_BLOCK_BYTES) return true;
            track.pcm.insert(track.pcm.end(), f.pcm, f.pcm + FRAME_VALUES);
            track.bands.push_back(bands);
            return true;
        },
        bands.data());
    return track;
}

// Analyses the track's frames, looping as the disc does, up to the frame
// that plays at the show's tick; frames long since out of the history are
// passed over.
void PlayTo(const DecodedTrack& track, uint32_t tick, int64_t* analysed) {
    const int64_t count = (int64_t)track.bands.size();
    const int64_t target = (int64_t)(tick * FRAMES_PER_MS);
    if (*analysed < target - HISTORY_FRAMES) *analysed = target - HISTORY_FRAMES;
    for (; *analysed < target; ++*analysed) {
        const int64_t frame = *analysed % count;
        AnalyseBands(&track.pcm[(size_t)(frame * FRAME_VALUES)], track.bands[(size_t)frame].data());
    }
}

// >> The show's tick

// The platform's tick runs on in real time while frames are drawn; the show
// runs on its own tick instead. The scene clock only ever takes differences
// of ticks, so shifting all the ticks it holds by the same amount is the
// same as moving the tick counter: the clock then reads `tick` as now.
uint32_t ClockShift = 0; // real tick minus the show's tick, held in the clock's ticks

// Makes the scene clock's next update see the show's tick as now.
void SetShowTick(uint32_t tick) {
    const uint32_t shift = GetTickCount32() - tick;
    const uint32_t by = shift - ClockShift;
    SceneClock.startTick += by;
    SceneClock.lastSwitchTick += by;
    if (SceneClock.nextSwitchTick != 0xFFFFFFFFu) SceneClock.nextSwitchTick += by;
    ClockShift = shift;
}

// >> Reading back

constexpr int SQUARE = 409;       // scene square in window pixels
constexpr int SQUARE_LEFT = 4;    // its left edge
constexpr int SQUARE_BOTTOM = 87; // its lower edge, GL's origin being the lower left
constexpr int THUMB = SQUARE / 2; // the square at half size in the gallery
constexpr int GAP = 4;            // space around the gallery's squares
constexpr int COLUMNS = 4;        // gallery columns
constexpr int ROWS = 3;           // gallery rows
constexpr int GALLERY_WIDTH = COLUMNS * THUMB + (COLUMNS + 1) * GAP;
constexpr int GALLERY_HEIGHT = ROWS * THUMB + (ROWS + 1) * GAP;

// RGB pixels of the scene square, top row first.
using Square = std::vector<uint8_t>;

// Reads the scene square of the frame just composed.
Square ReadSquare() {
    Square bottomUp((size_t)SQUARE * SQUARE * 3), rgb(bottomUp.size());
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(SQUARE_LEFT, SQUARE_BOTTOM, SQUARE, SQUARE, GL_RGB, GL_UNSIGNED_BYTE,
                 bottomUp.data());
    const size_t row = (size_t)SQUARE * 3;
    for (int y = 0; y < SQUARE; y++)
        std::copy(bottomUp.begin() + (long)((SQUARE - 1 - y) * row),
                  bottomUp.begin() + (long)((SQUARE - y) * row), rgb.begin() + (long)(y * row));
    return rgb;
}

// Window depths of the scene square, top row first.
using Depths = std::vector<float>;

// Reads the depth buffer under the scene square of the frame just composed.
Depths ReadDepths() {
    Depths bottomUp((size_t)SQUARE * SQUARE), depths(bottomUp.size());
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(SQUARE_LEFT, SQUARE_BOTTOM, SQUARE, SQUARE, GL_DEPTH_COMPONENT, GL_FLOAT,
                 bottomUp.data());
    for (int y = 0; y < SQUARE; y++)
        std::copy(bottomUp.begin() + (long)(SQUARE - 1 - y) * SQUARE,
                  bottomUp.begin() + (long)(SQUARE - y) * SQUARE,
                  depths.begin() + (long)y * SQUARE);
    return depths;
}

// Pixels where the faces the scene shows lie nearer than (front) or beyond
// (back) its own back faces, drawn alone. A surface wound inside out shows
// its far side, so its shown faces lie beyond what the back faces show.
struct FacingCount {
    int front; // the shown face is the nearer one
    int back;  // the shown face lies behind a back face
};

// Compares the shown depths with the back faces' depths, pixel by pixel.
FacingCount CountFacing(const Depths& shown, const Depths& backFaces) {
    constexpr float EPSILON = 1e-5f; // depth steps below this count as the same surface
    FacingCount count = {0, 0};
    for (size_t i = 0; i < shown.size(); i++) {
        if (shown[i] < backFaces[i] - EPSILON) count.front++;
        if (shown[i] > backFaces[i] + EPSILON) count.back++;
    }
    return count;
}

// Pixels where the scene makes the square clearly brighter than the room
// alone (by more than 60 over the three channels).
int LitPixels(const Square& scene, const Square& room) {
    int lit = 0;
    for (size_t i = 0; i < scene.size(); i += 3) {
        int gain = (scene[i] + scene[i + 1] + scene[i + 2]) - (room[i] + room[i + 1] + room[i + 2]);
        if (gain > 60) lit++;
    }
    return lit;
}

// >> The gallery

// Places a scene square at half size (each pixel the mean of four) in its
// grid cell.
void PutSquare(std::vector<uint8_t>* image, const Square& square, int index) {
    const int left = GAP + (index % COLUMNS) * (THUMB + GAP);
    const int top = GAP + (index / COLUMNS) * (THUMB + GAP);
    for (int y = 0; y < THUMB; y++)
        for (int x = 0; x < THUMB; x++) {
            uint8_t* to = &(*image)[((size_t)(top + y) * GALLERY_WIDTH + (size_t)(left + x)) * 3];
            for (int c = 0; c < 3; c++) {
                int sum = 2;
                for (int s = 0; s < 4; s++)
                    sum += square[((size_t)(2 * y + s / 2) * SQUARE + 2 * x + s % 2) * 3 + c];
                to[c] = (uint8_t)(sum / 4);
            }
        }
}

// >> The show

constexpr uint32_t SETTLE_TICKS = 7000; // into the scene, where the drawn frames begin
constexpr int SETTLE_FRAMES = 60;       // frames drawn from there, 60 a second
constexpr double FRAME_TICKS = 1000.0 / 60;

// What one scene looked like at its capture.
struct SceneCapture {
    Square shown;     // the composed frame's scene square
    Depths depths;    // its depths
    Depths backFaces; // the depths of the same frame with the front faces culled instead
    Square room;      // the same frame without the scene
};

// Shows the scene due next from its switch to 8 s in, as the schedule
// does, with the track playing; the next scene after it is `next`.
SceneCapture ShowScene(const DecodedTrack& track, int32_t next, int64_t* analysed) {
    SceneCapture capture;
    // The switch, on the tick it is due: the fade-in begins.
    const uint32_t due = SceneClock.nextSwitchTick - ClockShift;
    SetShowTick(due);
    UpdateSceneClock();
    EXPECT_EQ(SceneClock.lastSwitchTick - ClockShift, due);
    SceneClock.nextScene = next;

    // On into the scene, then a second of frames so that what moves by the
    // frame delta has settled.
    SetShowTick(due + SETTLE_TICKS);
    UpdateSceneClock();
    for (int frame = 1; frame <= SETTLE_FRAMES; frame++) {
        const uint32_t tick = due + SETTLE_TICKS + (uint32_t)(frame * FRAME_TICKS);
        PlayTo(track, tick, analysed);
        SetShowTick(tick);
        UpdateSceneClock();
        ComposeFrame();
    }
    capture.shown = ReadSquare();
    capture.depths = ReadDepths();

    // The same frame again, the clock standing still (no frame delta, so
    // nothing moves on): with the back faces in place of the front faces,
    // and the room alone. The render state switch never sets the culled
    // face for the scenes, so it stays as set here.
    const float frameDelta = SceneClock.frameDelta;
    SceneClock.frameDelta = 0;
    glCullFace(GL_FRONT);
    ComposeFrame();
    glCullFace(GL_BACK);
    capture.backFaces = ReadDepths();
    SceneClock.showActive = 0;
    ComposeFrame();
    SceneClock.showActive = 1;
    capture.room = ReadSquare();
    SceneClock.frameDelta = frameDelta;
    return capture;
}

TEST(Gallery, EverySceneShowsLitGeometryOverTheRoom) {
    ASSERT_NE(OpenTestWindow(), nullptr);
    DecodedTrack track = DecodeTrack(MakeTrackFile());
    ASSERT_GE(track.bands.size(), (size_t)TRACK_FRAMES - 2) << "make_track or the decoder failed";

    // The start-up's graphics set-up, which ends by starting the show; the
    // decibel table as the sound's start builds it.
    ShaderEnabled = LoadShaderEntryPoints() == nullptr ? 1 : 0;
    BuildDecibelTable();
    InitGraphics();
    ASSERT_EQ(SceneClock.sceneCount, (uint32_t)SCENE_COUNT);
    ASSERT_EQ(SceneClock.showActive, 1);
    // The show's tick 0 is the moment the schedule started.
    ClockShift = SceneClock.nextSwitchTick;
    PlayerState = PS_PLAYING;
    FadeRamp.level.store(65536);

    // The schedule's random order becomes table order: row 0 first, and
    // after each switch the next row is the one chosen to follow. Each square
    // carries the title strip of the section of the same number.
    SceneClock.currentScene = SceneClock.nextScene = 0;
    std::vector<uint8_t> gallery((size_t)GALLERY_WIDTH * GALLERY_HEIGHT * 3, 24);
    int64_t analysed = 0;
    for (int32_t scene = 0; scene < SCENE_COUNT; scene++) {
        PlayerPosition.currentSection = scene;
        SceneCapture capture = ShowScene(track, (scene + 1) % SCENE_COUNT, &analysed);
        ASSERT_EQ(SceneClock.currentScene, scene);
        EXPECT_EQ(SceneClock.visibility, 1.0f) << "scene row " << scene;
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "scene row " << scene;

        const int lit = LitPixels(capture.shown, capture.room);
        EXPECT_GT(lit, SQUARE * SQUARE / 100) << "scene row " << scene << ": little lit geometry";
        const FacingCount facing = CountFacing(capture.depths, capture.backFaces);
        EXPECT_GT(facing.front, 0)
            << "scene row " << scene << ": nothing nearer than its back faces";
        EXPECT_LE(facing.back, facing.front / 50)
            << "scene row " << scene << ": shows faces from behind (wound inside out)";
        std::printf("scene row %2d: %6d of %d pixels lit over the room; %6d in front of their "
                    "back faces, %d behind\n",
                    scene, lit, SQUARE * SQUARE, facing.front, facing.back);
        PutSquare(&gallery, capture.shown, scene);
    }

    std::string path = std::string(TEST_BINARY_DIR) + "/gallery.png";
    EXPECT_TRUE(WritePng(path.c_str(), GALLERY_WIDTH, GALLERY_HEIGHT, 3, gallery.data())) << path;
    if (std::getenv("MUSICDISC_SCREENSHOT")) {
        std::filesystem::path docs =
            std::filesystem::path(TEST_DATA_DIR).parent_path().parent_path() / "docs";
        std::filesystem::create_directories(docs);
        docs /= "gallery.png";
        EXPECT_TRUE(WritePng(docs.c_str(), GALLERY_WIDTH, GALLERY_HEIGHT, 3, gallery.data()))
            << docs;
    }
}

} // namespace
