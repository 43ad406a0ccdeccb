// compose.cpp - one whole frame: the circling camera's view of the room and
// the current scene in the square viewport at the upper left, then the player
// overlay in 500 x 500 units over the whole window. The order is what makes
// the overlay work: the bars, the lamp and the control rectangles are filled
// first and show through the transparent parts of the player frame image laid
// over them; the texts are added on top.
#include "shell/compose.h"

#include <cmath>

#include "audio/sound.h"
#include "common/shared_values.h"
#include "gfx/frame_image.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/text.h"
#include "platform/gl.h"
#include "player/player.h"
#include "player/track.h"
#include "scenes/geometry.h"
#include "scenes/room.h"
#include "scenes/scheduler.h"
#include "shell/input.h"

namespace {

// The camera circles the origin at this distance, z up.
constexpr double CAMERA_DISTANCE = 8;

// Sets the perspective and the camera on its slow path over the sphere of
// radius 8, then the two lights fixed in the scene.
void PlaceCamera(float t) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, 1, 0.01, 28);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    float direction[3] = {
        (float)std::sin(0.182 * (double)t + 1.568),
        (float)std::sin(0.386 * (double)t + 5.142),
        (float)std::sin(0.552 * (double)t + 4.623),
    };
    SetVectorLength(direction, 1.0f);
    gluLookAt(CAMERA_DISTANCE * direction[0], CAMERA_DISTANCE * direction[1],
              CAMERA_DISTANCE * direction[2], 0, 0, 0, 0, 0, 1);

    PlaceLight(GL_LIGHT0, 1, 1, 1, 0);
    PlaceLight(GL_LIGHT1, -1, -1, -1, 0);
    SetMaterialSpecular(1.0f);
}

// Draws the current scene in the lit, culled state, through the reflection
// program when it is on.
void DrawCurrentScene() {
    const SceneEntry& scene = SceneTable[SceneClock.currentScene];
    SetRenderState(RF_DEPTH_TEST | RF_LIGHTING | RF_CULL);
    glColor3ub(255, 255, 255);
    if (ShaderEnabled == 1) {
        ShaderEntryPoints.glUseProgram(ReflectionProgram);
        ShaderEntryPoints.glUniform1f(ReflexLocation, scene.reflex);
    }
    scene.draw();
    if (ShaderEnabled == 1) ShaderEntryPoints.glUseProgram(0);
}

// Where a time is held: far beyond the 999:59:59.99 the display can show,
// and far from the ends of 32 bits.
constexpr int64_t ELAPSED_LIMIT = 1000000000;

// Hundredths of a second at a frame (1152 pairs at the track's own rate),
// taken in 64 bits: a track of very many small frames would overflow 32.
int32_t ElapsedCentiseconds(int32_t frame) {
    int64_t elapsed = FrameCentiseconds(frame);
    return (int32_t)(elapsed < ELAPSED_LIMIT ? elapsed : ELAPSED_LIMIT);
}

// The lamp's red: the volume while it plays, a slow pulse while paused that
// gives way to the volume as a resume fades in.
double LampRed(float t, double level) {
    if (PlayerState == PS_PAUSED || PlayerState == PS_RESUMING) {
        return (std::sin(4 * (double)t) * 0.05 + 0.4) * (1 - level) + 0.5 * level;
    }
    return level / 2;
}

} // namespace

// Draws one complete frame into the back buffer.
void ComposeFrame() {
    const float t = SceneClock.time;
    const int32_t f = SizeFactor;
    const int32_t rampLevel = FadeRamp.level.load(std::memory_order_relaxed);

    PlaceCamera(t);

    // The colour buffer is never cleared: the room fills the scene square and
    // the frame image covers everything else.
    glClear(GL_DEPTH_BUFFER_BIT);
    glViewport(4 * f, 87 * f, 409 * f, 409 * f);
    DrawBackgroundRoom();
    if (SceneClock.showActive == 1) DrawCurrentScene();

    // While quitting, the scene darkens as the sound fades out.
    if (PlayerState == PS_QUITTING) {
        SetRenderState(RF_2D | RF_BLEND | RF_BLEND_ALPHA);
        glColor4d(0, 0, 0, 1 - (double)SceneClock.fadeOut);
        DrawTexturedRect(0, 0, 500, 500, 1, 0, 0, 1, 1);
    }

    glViewport(0, 0, 500 * f, 500 * f);

    // Progress bar: the slot, then one unit of fill per seek point passed
    // (in 64 bits, for tracks of more than 8.9 million frames).
    SetRenderState(RF_2D);
    glColor3ub(64, 0, 0);
    DrawTexturedRect(23, 419, 264, 427, 1, 0, 0, 1, 1);
    const int32_t frame = PlayerPosition.currentFrame;
    if (TotalFrames != 0 && frame != 0) {
        int32_t w = (int32_t)((int64_t)frame * 241 / TotalFrames);
        glColor3ub(128, 128, 128);
        DrawTexturedRect(23, 419, 23 + w, 427, 1, 0, 0, 1, 1);
    }

    // Level lamp.
    glColor3d(LampRed(t, rampLevel / 65536.0), 0, 0);
    DrawTexturedRect(29, 466, 50, 487, 1, 0, 0, 1, 1);

    DrawControls();
    DrawFrameImage();

    // Elapsed and remaining time, then the section title. The remaining
    // time counts down from the track's own length to zero, with its minus
    // (a shown frame past the end, which the player never shows, reads 0).
    SetRenderState(RF_2D | RF_TEXTURE | RF_BLEND | RF_BLEND_ADD);
    glColor3ub(192, 192, 192);
    const int32_t elapsed = ElapsedCentiseconds(frame);
    const int32_t length = ElapsedCentiseconds(TotalFrames);
    DrawTime(elapsed, 48);
    DrawTime(elapsed < length ? elapsed - length : 0, 233);
    DrawSectionTitle(PlayerPosition.currentSection);

    // Leave the overlay; the other flags stay for the next frame to switch.
    SetRenderState(CurrentRenderFlags & ~RF_2D);
}
