// not_yet_built.cpp - empty definitions of the operations and values of the
// units that are still being written, so the program links and starts. Each
// piece goes away when its unit arrives.
#include "gfx/frame_image.h"
#include "gfx/render_state.h"
#include "scenes/room.h"
#include "shell/compose.h"

// >> gfx/render_state
// No state switch.
void SetRenderState(RenderFlags) {}
// Nothing drawn.
void DrawTexturedRect(int32_t, int32_t, int32_t, int32_t, int32_t, double, double, double, double) {
}
// No texture.
uint32_t CreateTexture(uint32_t, uint32_t) {
    return 0;
}
// No light colours.
void SetAmbientLight(float) {}
// No light colours.
void SetLightColours(uint32_t, float, float) {}

// >> gfx/frame_image, scenes/room
// No frame image.
void BuildFrameImage() {}
// No room.
void SetUpBackgroundRoom() {}

// >> shell/compose
// Nothing drawn.
void ComposeFrame() {}
