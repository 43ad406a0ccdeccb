// icon_drawing.cpp - the window icon as rings of the character table's colours.
#include "tools/assets/icon_drawing.h"

#include <cmath>

#include "assets/icon.h"

// The rings of the 32 x 32 art, from the centre out: each reaches out to the
// radius given in the art's pixels (its centre at 16, 16).
struct IconRing {
    float outer; // outer radius in the art's pixels
    char key;    // its character in IconArt
};
static const IconRing IconRings[] = {
    {2.0f, ' '},  // the hole
    {3.0f, 'o'},  // the hub's rim
    {4.4f, 'h'},  // the hub
    {9.4f, '#'},  // the disc inside the ring
    {10.3f, 'R'}, // the ring's bright inner edge
    {12.6f, 'r'}, // the ring
    {14.7f, '#'}, // the disc outside the ring
    {15.7f, 'o'}, // the disc's rim
};

// The character of the ring at the radius; clear past the rim.
static char KeyAt(float radius) {
    for (const IconRing& ring : IconRings) {
        if (radius < ring.outer) return ring.key;
    }
    return ' ';
}

void DrawIcon(int size, uint8_t* rgba) {
    if (size == ICON_SIZE) {
        BuildIconPixels(rgba);
        return;
    }
    constexpr int SAMPLES = 4; // per pixel and axis
    const float scale = (float)ICON_SIZE / (float)size;
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            // Colours weighted by their cover, so clear samples soften the rim.
            float sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < SAMPLES; sy++) {
                for (int sx = 0; sx < SAMPLES; sx++) {
                    float ax = (x + (sx + 0.5f) / SAMPLES) * scale - ICON_SIZE / 2.0f;
                    float ay = (y + (sy + 0.5f) / SAMPLES) * scale - ICON_SIZE / 2.0f;
                    uint8_t colour[4];
                    IconColourOf(KeyAt(std::sqrt(ax * ax + ay * ay)), colour);
                    float alpha = colour[3] / 255.0f;
                    for (int c = 0; c < 3; c++) sum[c] += colour[c] * alpha;
                    sum[3] += alpha;
                }
            }
            uint8_t* pixel = rgba + ((size_t)y * size + x) * 4;
            for (int c = 0; c < 3; c++) {
                pixel[c] = sum[3] > 0 ? (uint8_t)std::lround(sum[c] / sum[3]) : 0;
            }
            pixel[3] = (uint8_t)std::lround(sum[3] * 255.0f / (SAMPLES * SAMPLES));
        }
    }
}
