// doubles_compose.cpp - test doubles of the units the frame composition calls
// and reads but that its tests do not exercise: plain values the tests set,
// and drawing functions that only report themselves (the controls draw their
// rectangles in their normal colours, as they look when nothing is hovered).
#include "tests/shell/doubles_compose.h"

#include "audio/sound.h"
#include "common/shared_values.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/text.h"
#include "platform/gl.h"
#include "player/player.h"
#include "player/track.h"
#include "scenes/scheduler.h"
#include "shell/input.h"

void (*StandInMark)(const char* what, double value) = nullptr;
void (*StandInSceneDraw)(int32_t scene) = nullptr;

PlayerPositionRecord PlayerPosition;
// TotalFrames and TrackSampleRate are the track index's own (track/track_index.cpp).
FadeRampRecord FadeRamp;
int32_t ShaderEnabled = 0;
uint32_t ReflectionProgram = 0;
int32_t ReflexLocation = -1;
ShaderEntryPointsRecord ShaderEntryPoints;

namespace {

// Reports a call to the test's hook.
void Mark(const char* what, double value) {
    if (StandInMark) StandInMark(what, value);
}

// The draw of scene row N.
template <int N> void DrawScene() {
    Mark("scene draw", N);
    if (StandInSceneDraw) StandInSceneDraw(N);
}

// The shader entry points the composition calls.
void APIENTRY UseProgram(GLuint program) {
    Mark("glUseProgram", program);
}
void APIENTRY Uniform1f(GLint location, GLfloat value) {
    Mark("glUniform1f location", location);
    Mark("glUniform1f value", value);
}

} // namespace

// Twelve scenes with reflection strengths 0.1 to 1.2, then the end row.
const SceneEntry SceneTable[SCENE_COUNT + 1] = {
    {EmptySetUp, DrawScene<0>, 0.1f},
    {EmptySetUp, DrawScene<1>, 0.2f},
    {EmptySetUp, DrawScene<2>, 0.3f},
    {EmptySetUp, DrawScene<3>, 0.4f},
    {EmptySetUp, DrawScene<4>, 0.5f},
    {EmptySetUp, DrawScene<5>, 0.6f},
    {EmptySetUp, DrawScene<6>, 0.7f},
    {EmptySetUp, DrawScene<7>, 0.8f},
    {EmptySetUp, DrawScene<8>, 0.9f},
    {EmptySetUp, DrawScene<9>, 1.0f},
    {EmptySetUp, DrawScene<10>, 1.1f},
    {EmptySetUp, DrawScene<11>, 1.2f},
    {nullptr, nullptr, 0},
};

// A scene that builds nothing.
void EmptySetUp() {}

// Puts every value back to a stopped player.
void ResetStandIns() {
    StandInMark = nullptr;
    StandInSceneDraw = nullptr;
    SizeFactor = 1;
    PlayerState = PS_STOPPED;
    PlayerPosition = PlayerPositionRecord{};
    TotalFrames = 0;
    TrackSampleRate = 44100;
    FadeRamp.level.store(0);
    FadeRamp.step.store(0);
    FadeRamp.fadeInStep.store(0);
    SceneClock = SceneClockRecord{};
    ShaderEnabled = 0;
    ReflectionProgram = 0;
    ReflexLocation = -1;
    ShaderEntryPoints = ShaderEntryPointsRecord{};
    ShaderEntryPoints.glUseProgram = UseProgram;
    ShaderEntryPoints.glUniform1f = Uniform1f;
}

// Reports the elapsed or remaining time.
void DrawTime(int32_t centiseconds, int32_t centreX) {
    Mark("DrawTime", centiseconds);
    Mark("DrawTime centre", centreX);
}

// Reports the section title.
void DrawSectionTitle(int32_t section) {
    Mark("DrawSectionTitle", section);
}

// The controls in their normal colours: grey buttons, dark red download
// link, grey musician and group links, the label link grey then red only.
void DrawControls() {
    Mark("DrawControls", 0);
    struct Control {
        int32_t x0, y0, x1, y1; // rectangle
        uint8_t grey;           // normal colour, grey level (red only for the download)
        int32_t kind;           // 1 one piece, 2 split at x = 439, 3 red only
    };
    static const Control controls[] = {
        {472, 6, 494, 28, 128, 1},    {442, 6, 464, 28, 128, 1},   {112, 464, 145, 492, 128, 1},
        {146, 464, 183, 492, 128, 1}, {69, 464, 111, 492, 128, 1}, {223, 464, 265, 492, 128, 1},
        {184, 464, 222, 492, 128, 1}, {101, 440, 184, 451, 64, 3}, {456, 403, 494, 433, 64, 1},
        {423, 435, 497, 474, 64, 1},  {385, 474, 496, 489, 96, 2},
    };
    SetRenderState(RF_2D);
    glBegin(GL_QUADS);
    for (const Control& c : controls) {
        uint8_t g = c.kind == 3 ? 0 : c.grey;
        glColor3ub(c.grey, g, g);
        if (c.kind == 2) {
            DrawTexturedRect(c.x0, c.y0, 439, c.y1, 0, 0, 0, 1, 1);
            glColor3ub(c.grey, 0, 0);
            DrawTexturedRect(439, c.y0, c.x1, c.y1, 0, 0, 0, 1, 1);
        } else {
            DrawTexturedRect(c.x0, c.y0, c.x1, c.y1, 0, 0, 0, 1, 1);
        }
    }
    glEnd();
}
