// standins_screenshot_text.cpp - no text textures and no text, until the
// text unit is in the library.
#include "gfx/text.h"

// No textures.
void BuildTextTextures() {}
// No time display.
void DrawTime(int32_t, int32_t) {}
// No title.
void DrawSectionTitle(int32_t) {}
