// text.h - the textures the times and section titles are drawn from.
#pragma once

#include <cstdint>

// Builds the digit and section-title textures.
void BuildTextTextures();

// Draws a time of hundredths of a second (negative: with a minus sign)
// centred on centreX between overlay rows 442 and 450.
void DrawTime(int32_t centiseconds, int32_t centreX);

// Draws the title of section 0..11 on the strip above the scene.
void DrawSectionTitle(int32_t section);
