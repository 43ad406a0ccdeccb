// doubles_compose.h - hooks of the test doubles the frame composition tests
// link in place of the units they do not test: the scene table, the scene
// clock, the shader, the text, the controls, the player and the sound values.
#pragma once

#include <cstdint>

// Called by the drawing stand-ins (scene draw, controls, times, title,
// shader entry points) with their name and first argument; null: not called.
extern void (*StandInMark)(const char* what, double value);

// Called by every scene's draw with the scene's row; null: scenes draw nothing.
extern void (*StandInSceneDraw)(int32_t scene);

// Puts every stand-in value back to a stopped player at frame 0, 500 x 500.
void ResetStandIns();
