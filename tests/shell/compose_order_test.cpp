// compose_order_test.cpp - the frame composition's steps and their order,
// read from the GL recorder: camera and lights, the room and the scene in the
// scene square (with and without the shader), the quit cover, the progress
// bar, the lamp, the controls, the frame image, the texts, leaving 2D.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/sound.h"
#include "common/shared_values.h"
#include "gfx/frame_image.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "harness/gl_recorder.h"
#include "platform/gl.h"
#include "player/player.h"
#include "player/track.h"
#include "scenes/room.h"
#include "scenes/scheduler.h"
#include "shell/compose.h"
#include "tests/shell/doubles_compose.h"

namespace {

// One expected call: its name and the first arguments it must have.
struct Step {
    const char* name;         // call name or stand-in mark
    std::vector<double> args; // leading arguments to match (all if as many)
};

// Whether a recorded call matches a step (doubles within 1e-6).
bool Matches(const GlCall& call, const Step& step) {
    if (call.name != step.name || call.args.size() < step.args.size()) return false;
    for (size_t i = 0; i < step.args.size(); i++)
        if (std::fabs(call.args[i] - step.args[i]) > 1e-6) return false;
    return true;
}

// Finds the steps in the log in order, each after the one before; returns
// the log positions, or fails naming the first step not found.
std::vector<int> FindInOrder(const std::vector<Step>& steps, size_t from = 0) {
    const std::vector<GlCall> log = GlCalls();
    std::vector<int> at;
    for (const Step& step : steps) {
        size_t i = from;
        while (i < log.size() && !Matches(log[i], step)) i++;
        if (i == log.size()) {
            ADD_FAILURE() << "not found in order: " << step.name;
            return at;
        }
        at.push_back((int)i);
        from = i + 1;
    }
    return at;
}

// Counts the calls matching a step between two log positions.
int CountBetween(const Step& step, int from, int to) {
    const std::vector<GlCall> log = GlCalls();
    int n = 0;
    for (int i = from; i < to && i < (int)log.size(); i++)
        if (Matches(log[(size_t)i], step)) n++;
    return n;
}

// The four corners of an overlay rectangle as DrawTexturedRect sends them.
std::vector<Step> Corners(int x0, int y0, int x1, int y1) {
    return {{"glVertex2i", {(double)x0, (double)y0}},
            {"glVertex2i", {(double)x0, (double)y1}},
            {"glVertex2i", {(double)x1, (double)y1}},
            {"glVertex2i", {(double)x1, (double)y0}}};
}

// Joins step lists.
std::vector<Step> Then(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class ComposeOrder : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetStandIns();
        StandInMark = [](const char* what, double value) { RecordGl(what, {value}); };
        CurrentRenderFlags = 0;
        ResetGl();
        SetUpBackgroundRoom();
        BuildFrameImage();
        // A playing track: frame 5000 of 24100 in section 2, scene 3 shown.
        PlayerState = PS_PLAYING;
        TotalFrames = 24100;
        PlayerPosition.currentFrame = 5000;
        PlayerPosition.currentSection = 2;
        FadeRamp.level.store(65536);
        SceneClock.time = 2.5f;
        SceneClock.showActive = 1;
        SceneClock.currentScene = 3;
        SceneClock.fadeOut = 1;
        ResetGl();
    }
};

// The whole frame in its order while playing, shader off.
TEST_F(ComposeOrder, PlayingFrame) {
    ComposeFrame();
    // The projection and camera come first, exactly.
    const std::vector<GlCall> log = GlCalls();
    ASSERT_GE(log.size(), 5u);
    EXPECT_TRUE(Matches(log[0], {"glMatrixMode", {GL_PROJECTION}}));
    EXPECT_TRUE(Matches(log[1], {"glLoadIdentity", {}}));
    EXPECT_TRUE(Matches(log[2], {"gluPerspective", {45, 1, 0.01, 28}}));
    EXPECT_TRUE(Matches(log[3], {"glMatrixMode", {GL_MODELVIEW}}));
    EXPECT_TRUE(Matches(log[4], {"glLoadIdentity", {}}));

    const int elapsed = 5000 * 1152 / 441;
    const std::vector<Step> steps = Then({
        {{"gluLookAt", {}}},
        {{"glLightfv", {GL_LIGHT0, GL_POSITION, 1, 1, 1, 0}}, {"glEnable", {GL_LIGHT0}}},
        {{"glLightfv", {GL_LIGHT1, GL_POSITION, -1, -1, -1, 0}}, {"glEnable", {GL_LIGHT1}}},
        {{"glMaterialfv", {GL_FRONT_AND_BACK, GL_SPECULAR, 1, 1, 1, 1}}},
        {{"glClear", {GL_DEPTH_BUFFER_BIT}}},
        {{"glViewport", {4, 87, 409, 409}}},
        {{"glColor3ub", {64, 16, 16}}, {"glCallList", {(double)BackgroundRoom.list}}},
        {{"glEnable", {GL_LIGHTING}}, {"glColor3ub", {255, 255, 255}}, {"scene draw", {3}}},
        {{"glViewport", {0, 0, 500, 500}}},
        {{"glColor3ub", {64, 0, 0}}},
        Corners(23, 419, 264, 427),
        {{"glColor3ub", {128, 128, 128}}},
        Corners(23, 419, 23 + 50, 427),
        {{"glColor3d", {0.5, 0, 0}}},
        Corners(29, 466, 50, 487),
        {{"DrawControls", {}}},
        {{"glBindTexture", {GL_TEXTURE_2D, (double)FrameImageTexture}}},
        Corners(0, 0, 500, 500),
        {{"glBlendFunc", {GL_ONE, GL_ONE}}, {"glColor3ub", {192, 192, 192}}},
        {{"DrawTime", {(double)elapsed}}, {"DrawTime centre", {48}}},
        {{"DrawTime", {(double)(elapsed - 24100 * 1152 / 441)}}, {"DrawTime centre", {233}}},
        {{"DrawSectionTitle", {2}}},
        {{"glPopMatrix", {}}, {"glPopMatrix", {}}},
    });
    EXPECT_EQ(FindInOrder(steps).size(), steps.size());
    // The depth buffer alone is cleared, once; the colour buffer never.
    EXPECT_EQ(GlCallsNamed("glClear").size(), 1u);
    // No quit cover and no shader program in this frame.
    EXPECT_EQ(GlCallsNamed("glColor4d").size(), 0u);
    EXPECT_EQ(GlCallsNamed("glUseProgram").size(), 0u);
    // The frame ends out of 2D with texturing and additive blending still on.
    EXPECT_EQ(CurrentRenderFlags, 0x004Cu);
}

// The camera: on the sphere of radius 8 (to the fast square root's
// precision) in the direction of the three sines, z up, looking at the origin.
TEST_F(ComposeOrder, CameraCirclesTheOrigin) {
    for (float t : {0.0f, 2.5f, 100.75f, 1234.5f}) {
        SCOPED_TRACE(t);
        SceneClock.time = t;
        ResetGl();
        ComposeFrame();
        std::vector<GlCall> look = GlCallsNamed("gluLookAt");
        ASSERT_EQ(look.size(), 1u);
        const std::vector<double>& a = look[0].args;
        double d[3] = {(float)std::sin(0.182 * t + 1.568), (float)std::sin(0.386 * t + 5.142),
                       (float)std::sin(0.552 * t + 4.623)};
        double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        double el = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        EXPECT_NEAR(el, 8, 8 * 0.002);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(a[(size_t)i] / el, d[i] / dl, 1e-6);
        EXPECT_EQ(std::vector<double>(a.begin() + 3, a.end()),
                  (std::vector<double>{0, 0, 0, 0, 0, 1}));
    }
}

// With the shader on the scene is drawn inside the reflection program with
// its row's strength; the program is unbound right after.
TEST_F(ComposeOrder, ShaderWrapsTheScene) {
    ShaderEnabled = 1;
    ReflectionProgram = 7;
    ReflexLocation = 5;
    SceneClock.currentScene = 9;
    ComposeFrame();
    const std::vector<Step> steps = {
        {"glEnable", {GL_LIGHTING}},     {"glUseProgram", {7}}, {"glUniform1f location", {5}},
        {"glUniform1f value", {1.0}},    {"scene draw", {9}},   {"glUseProgram", {0}},
        {"glViewport", {0, 0, 500, 500}}};
    EXPECT_EQ(FindInOrder(steps).size(), steps.size());
    EXPECT_EQ(GlCallsNamed("glUseProgram").size(), 2u);
}

// While the show is stopped the room is still drawn and the scene is not;
// the lit scene state is never asked for.
TEST_F(ComposeOrder, NoSceneWhileTheShowIsStopped) {
    SceneClock.showActive = 0;
    ShaderEnabled = 1;
    ReflectionProgram = 7;
    ComposeFrame();
    EXPECT_EQ(GlCallsNamed("glCallList").size(), 1u);
    EXPECT_EQ(GlCallsNamed("scene draw").size(), 0u);
    EXPECT_EQ(GlCallsNamed("glUseProgram").size(), 0u);
    EXPECT_EQ(CountBetween({"glEnable", {GL_LIGHTING}}, 0, (int)GlCalls().size()), 0);
}

// The progress fill: one unit per seek point passed; none at frame 0 or
// before the track is indexed.
TEST_F(ComposeOrder, ProgressFillWidth) {
    const struct {
        int32_t total, frame, width; // -1: no fill drawn
    } cases[] = {
        {24100, 5000, 50},   {24100, 24099, 240},
        {24100, 24100, 241}, {24100, 99, 0},
        {24100, 0, -1},      {0, 5000, -1},
        {77000, 38500, 120}, {20000000, 10000000, 120}, // past 32 bits in the product
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame << " of " << c.total);
        TotalFrames = c.total;
        PlayerPosition.currentFrame = c.frame;
        ResetGl();
        ComposeFrame();
        std::vector<int> at = FindInOrder({{"glColor3ub", {64, 0, 0}}, {"glColor3d", {}}});
        ASSERT_EQ(at.size(), 2u);
        int fills = CountBetween({"glColor3ub", {128, 128, 128}}, at[0], at[1]);
        if (c.width < 0) {
            EXPECT_EQ(fills, 0);
        } else {
            ASSERT_EQ(fills, 1);
            const std::vector<Step> quad = Then({{{"glColor3ub", {128, 128, 128}}},
                                                 Corners(23, 419, 23 + c.width, 427),
                                                 {{"glColor3d", {}}}});
            std::vector<int> found = FindInOrder(quad, (size_t)at[0]);
            ASSERT_EQ(found.size(), quad.size());
            EXPECT_EQ(found.back(), at[1]);
        }
    }
}

// The lamp: the volume while playing, a pulse while paused or resuming.
TEST_F(ComposeOrder, LampColour) {
    const double pi = 3.14159265358979;
    const struct {
        int32_t state;
        int32_t level;
        float time;
        double red;
    } cases[] = {
        {PS_PLAYING, 65536, 1, 0.5},
        {PS_PLAYING, 32768, 1, 0.25},
        {PS_STOPPED, 0, 1, 0},
        {PS_QUITTING, 16384, 1, 0.125},
        {PS_PAUSED, 0, (float)(pi / 8), 0.45},
        {PS_PAUSED, 0, (float)(3 * pi / 8), 0.35},
        {PS_RESUMING, 32768, (float)(pi / 8), 0.45 * 0.5 + 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " level " << c.level);
        PlayerState = c.state;
        FadeRamp.level.store(c.level);
        SceneClock.time = c.time;
        ResetGl();
        ComposeFrame();
        std::vector<GlCall> lamp = GlCallsNamed("glColor3d");
        ASSERT_EQ(lamp.size(), 1u);
        EXPECT_NEAR(lamp[0].args[0], c.red, 1e-6);
        EXPECT_EQ(lamp[0].args[1], 0);
        EXPECT_EQ(lamp[0].args[2], 0);
    }
}

// Quitting: a black cover over the scene square that grows opaque as the
// sound fades out; in other states none.
TEST_F(ComposeOrder, QuitCoverDarkensTheScene) {
    PlayerState = PS_QUITTING;
    SceneClock.fadeOut = 0.25f;
    ComposeFrame();
    const std::vector<Step> steps = Then(
        {{{"scene draw", {3}}},
         {{"glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}}, {"glColor4d", {0, 0, 0, 0.75}}},
         Corners(0, 0, 500, 500),
         {{"glViewport", {0, 0, 500, 500}}}});
    EXPECT_EQ(FindInOrder(steps).size(), steps.size());
}

// Double size: both viewports scale, the overlay stays in 500 units.
TEST_F(ComposeOrder, DoubleSizeViewports) {
    SizeFactor = 2;
    ComposeFrame();
    const std::vector<Step> steps = Then({{{"glViewport", {8, 174, 818, 818}}},
                                          {{"glViewport", {0, 0, 1000, 1000}}},
                                          Corners(23, 419, 264, 427)});
    EXPECT_EQ(FindInOrder(steps).size(), steps.size());
    std::vector<GlCall> ortho = GlCallsNamed("glOrtho");
    ASSERT_FALSE(ortho.empty());
    EXPECT_EQ(ortho[0].args, (std::vector<double>{0, 500, 500, 0, -1, 1}));
}

// The times of a frame count that would overflow 32 bits: the elapsed
// time is worked out in 64 bits and held far beyond what can be shown.
TEST_F(ComposeOrder, TimesOfAVeryLongTrack) {
    const struct {
        int32_t frame;
        int32_t elapsed;
    } cases[] = {
        {1864135, 4869577},       // 1864135 x 1152 < 2^31
        {2000000, 5224489},       // 2000000 x 1152 > 2^31
        {2147483647, 1000000000}, // held
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        TotalFrames = 2147483647;
        PlayerPosition.currentFrame = c.frame;
        ResetGl();
        ComposeFrame();
        // The length is held as the elapsed time is; at the end the remaining time reads 0.
        const int32_t remaining = c.elapsed < 1000000000 ? c.elapsed - 1000000000 : 0;
        const std::vector<Step> steps = {{"DrawTime", {(double)c.elapsed}},
                                         {"DrawTime", {(double)remaining}}};
        EXPECT_EQ(FindInOrder(steps).size(), steps.size());
    }
}

// The times at the track's own rate and length: the elapsed time from the
// frame at 1152 pairs a frame, the remaining time counting down from the
// track's length to zero, with its minus; and the progress fill over the
// real length.
TEST_F(ComposeOrder, TimesAtTheTracksRateAndLength) {
    const struct {
        const char* what;
        int32_t rate, total, frame;
        int32_t elapsed, remaining, width;
    } cases[] = {
        {"44.1 kHz", 44100, 24100, 5000, 13061, 13061 - 62955, 50},
        {"48 kHz", 48000, 24100, 5000, 12000, 12000 - 57840, 50},
        {"32 kHz", 32000, 24100, 5000, 18000, 18000 - 86760, 50},
        // A 2-hour track at 38:21: 1:21:39 to go, not the fixed 33:33.33's 4:48.
        {"two hours at 38:21", 44100, 275625, 88103, 230146, 230146 - 720000, 77},
        // 200 frames, 3 s in: 2.22 s to go, not -33:29.
        {"200 frames at 0:03", 44100, 200, 115, 300, 300 - 522, 138},
        {"at the last frame", 48000, 1000, 999, 2397, -3, 240},
        {"at frame 0", 32000, 1000, 0, 0, -3600, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrackSampleRate = c.rate;
        TotalFrames = c.total;
        PlayerPosition.currentFrame = c.frame;
        ResetGl();
        ComposeFrame();
        const std::vector<Step> steps = {{"DrawTime", {(double)c.elapsed}},
                                         {"DrawTime centre", {48}},
                                         {"DrawTime", {(double)c.remaining}},
                                         {"DrawTime centre", {233}}};
        EXPECT_EQ(FindInOrder(steps).size(), steps.size());
        std::vector<int> at = FindInOrder({{"glColor3ub", {64, 0, 0}}, {"glColor3d", {}}});
        ASSERT_EQ(at.size(), 2u);
        if (c.width < 0) {
            EXPECT_EQ(CountBetween({"glColor3ub", {128, 128, 128}}, at[0], at[1]), 0);
        } else {
            const std::vector<Step> quad =
                Then({{{"glColor3ub", {128, 128, 128}}}, Corners(23, 419, 23 + c.width, 427)});
            EXPECT_EQ(FindInOrder(quad, (size_t)at[0]).size(), quad.size());
        }
    }
}

// Stopped at frame 0: the elapsed time reads zero, the remaining time the
// full length.
TEST_F(ComposeOrder, StoppedTimes) {
    PlayerState = PS_STOPPED;
    PlayerPosition.currentFrame = 0;
    PlayerPosition.currentSection = 0;
    ComposeFrame();
    const std::vector<Step> steps = {{"DrawTime", {0}},
                                     {"DrawTime centre", {48}},
                                     {"DrawTime", {-(24100 * 1152 / 441)}},
                                     {"DrawTime centre", {233}},
                                     {"DrawSectionTitle", {0}}};
    EXPECT_EQ(FindInOrder(steps).size(), steps.size());
}

} // namespace
