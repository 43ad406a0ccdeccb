// icon.h - the program's window icon: a dark disc with a red ring, drawn as a
// 32 x 32 character table and expanded to RGBA pixels when the window opens.
#pragma once

#include <cstdint>

// Width and height of the icon in pixels.
constexpr int ICON_SIZE = 32;

// The icon's resource id.
constexpr int ICON_RESOURCE_ID = 0x1337;

// One character per pixel, rows from the top; see IconPalette in icon.cpp.
extern const char IconArt[ICON_SIZE][ICON_SIZE + 1];

// Writes ICON_SIZE x ICON_SIZE pixels as bytes red, green, blue, alpha, rows
// from the top, into rgba (room for 4096 bytes).
void BuildIconPixels(uint8_t* rgba);

// The art's colour for one of its characters (red, green, blue, alpha into
// rgba); clear for a character the palette does not list.
void IconColourOf(char key, uint8_t* rgba);
