// overlay_layout.h - the rectangles, in overlay units, that the frame
// composition and the controls fill every frame, as the player picture must
// expect them (x0 and y0 inside, x1 and y1 outside).
#pragma once

#include <cstdint>

// One filled rectangle.
struct OverlayRect {
    const char* name; // what it is
    int32_t x0, y0;   // first column and row inside
    int32_t x1, y1;   // first column and row outside
};

// clang-format off
constexpr OverlayRect SceneSquare  = {"scene square",      4,   4, 413, 413};
constexpr OverlayRect TitleStrip   = {"title strip",       4,   4, 413,  31};
constexpr OverlayRect ProgressSlot = {"progress bar",     23, 419, 264, 427};
constexpr OverlayRect LevelLamp    = {"level lamp",       29, 466,  50, 487};

// The drawn controls of the control table, in table order.
constexpr OverlayRect DrawnControls[] = {
    {"close",           472,   6, 494,  28},
    {"minimise",        442,   6, 464,  28},
    {"play",            112, 464, 145, 492},
    {"pause",           146, 464, 183, 492},
    {"previous",         69, 464, 111, 492},
    {"next",            223, 464, 265, 492},
    {"stop",            184, 464, 222, 492},
    {"download link",   101, 440, 184, 451},
    {"musician link",   456, 403, 494, 433},
    {"group link",      423, 435, 497, 474},
    {"label link",      385, 474, 496, 489},
};
// clang-format on

// Column where the label link's red-only piece begins.
constexpr int32_t LabelSplit = 439;

// True when (x, y) lies inside the rectangle.
constexpr bool Inside(const OverlayRect& r, int32_t x, int32_t y) {
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}
