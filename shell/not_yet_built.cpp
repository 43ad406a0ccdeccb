// not_yet_built.cpp - empty definitions of the operations and values of the
// units that are still being written, so the program links and starts. Each
// piece goes away when its unit arrives.
#include "audio/sound.h"
#include "gfx/frame_image.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/text.h"
#include "player/player.h"
#include "scenes/room.h"
#include "scenes/scheduler.h"
#include "shell/compose.h"

// >> gfx/shader
ShaderEntryPointsRecord ShaderEntryPoints = {};
int32_t ShaderEnabled = 0;
uint32_t ReflectionProgram = 0;
int32_t ReflexLocation = -1;
// Only the swap-interval control is fetched; shading stays off.
const char* LoadShaderEntryPoints() {
    ShaderEntryPoints.wglSwapIntervalEXT =
        (SwapIntervalFunction)GetGLProcAddress("wglSwapIntervalEXT");
    return "glCreateProgram";
}
// No program.
uint32_t BuildReflectionProgram() {
    return 0;
}

// >> gfx/render_state
// No light colours.
void SetAmbientLight(float) {}
// No light colours.
void SetLightColours(uint32_t, float, float) {}

// >> gfx/frame_image, gfx/text, scenes/room
// No frame image.
void BuildFrameImage() {}
// No text textures.
void BuildTextTextures() {}
// No room.
void SetUpBackgroundRoom() {}

// >> scenes/scheduler
const SceneEntry SceneTable[SCENE_COUNT + 1] = {};
SceneClockRecord SceneClock = {};
// No schedule.
void SeedRandom() {}
// No schedule.
void StartSceneSchedule() {}
// No scene clock.
void UpdateSceneClock() {}

// >> audio/sound
// No sound.
void StartSound() {}
// No sound.
void StopSound() {}

// >> player/player
// No player.
void UpdatePlayer() {}
// No player.
void StartPlaybackAt(int32_t, int32_t, int32_t, int32_t) {}

// >> shell/compose
// Nothing drawn.
void ComposeFrame() {}
