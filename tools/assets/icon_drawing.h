// icon_drawing.h - the window icon drawn at a larger size for the desktop's
// icon theme: the same disc as the 32 x 32 character table, its rings drawn
// as circles at the size asked for (smooth edges, four by four samples a
// pixel) rather than the small picture's pixels blown up.
#pragma once

#include <cstdint>

// Smallest and largest size drawn.
constexpr int ICON_DRAWN_MIN = 16;
constexpr int ICON_DRAWN_MAX = 512;

// Writes size x size pixels as bytes red, green, blue, alpha, rows from the
// top, into rgba (room for size * size * 4 bytes). The 32 x 32 size is the
// character table itself, pixel for pixel.
void DrawIcon(int size, uint8_t* rgba);
