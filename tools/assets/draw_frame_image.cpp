// draw_frame_image.cpp - the editable source of the player picture: draws the
// 500 x 500 luminance + alpha frame that lies over the scene, the bars and the
// controls, and writes it as a PAM image (tuple type GRAYSCALE_ALPHA) and a
// PNG preview. The build packs the PAM into the program; run this tool only
// to change the picture:
//
//   draw_frame_image assets/frame_image.pam assets/frame_image.png
//
// The picture is drawn with a few primitives of its own: shapes given by
// signed distance functions (rounded rectangles, circles, capsules, convex
// polygons), anti-aliased by their distance at each pixel centre; shaded fills
// and gradients; bevels lit from the upper left; cut-outs that make the
// picture transparent. The lettering comes from the platform's glyph
// rasteriser.
//
// What shows through: everything transparent must lie over something the
// frame composition draws every frame (the colour buffer is never cleared):
// the scene square, the progress-bar slot, the level lamp and the control
// rectangles. The layout constants below are those rectangles, in overlay
// units (x0 and y0 inside, x1 and y1 outside).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/platform.h"
#include "tools/assets/png_write.h"

namespace {

// >> layout

// An axis-aligned rectangle in overlay units; x1 and y1 lie outside.
struct Box {
    float x0, y0, x1, y1; // edges
};

constexpr int SIZE = 500; // picture side in pixels

// clang-format off
// What the frame composition and the controls fill every frame.
constexpr Box SCENE_SQUARE    = {  4,   4, 413, 413}; // scene viewport
constexpr Box TITLE_STRIP     = {  4,   4, 413,  31}; // black strip for the section title
constexpr Box PROGRESS_SLOT   = { 23, 419, 264, 427}; // progress bar
constexpr Box LEVEL_LAMP      = { 29, 466,  50, 487}; // level lamp
constexpr Box CLOSE_BUTTON    = {472,   6, 494,  28}; // CMD_CLOSE
constexpr Box MINIMISE_BUTTON = {442,   6, 464,  28}; // CMD_MINIMISE
constexpr Box PLAY_BUTTON     = {112, 464, 145, 492}; // CMD_PLAY
constexpr Box PAUSE_BUTTON    = {146, 464, 183, 492}; // CMD_PAUSE
constexpr Box PREVIOUS_BUTTON = { 69, 464, 111, 492}; // CMD_PREVIOUS
constexpr Box NEXT_BUTTON     = {223, 464, 265, 492}; // CMD_NEXT
constexpr Box STOP_BUTTON     = {184, 464, 222, 492}; // CMD_STOP
constexpr Box DOWNLOAD_LINK   = {101, 440, 184, 451}; // LINK_DOWNLOAD
constexpr Box MUSICIAN_LINK   = {456, 403, 494, 433}; // LINK_MUSICIAN
constexpr Box GROUP_LINK      = {423, 435, 497, 474}; // LINK_GROUP
constexpr Box LABEL_LINK      = {385, 474, 496, 489}; // LINK_LABEL, drawn in two pieces
constexpr float LABEL_SPLIT   = 439;                  // the label's red piece starts here

// Dark display wells: behind the time texts (rows 442 to 450, centred on
// x 48 and 233) and behind the link lettering.
constexpr Box ELAPSED_WELL    = { 22, 437,  76, 455}; // elapsed time
constexpr Box REMAINING_WELL  = {202, 437, 265, 455}; // remaining time
constexpr Box DOWNLOAD_WELL   = { 97, 437, 188, 455}; // download link
constexpr Box MUSICIAN_WELL   = {455, 400, 495, 436}; // musician link
constexpr float LABEL_WELL_TOP = 473, LABEL_WELL_BOTTOM = 491; // label link, round its ink
// clang-format on

constexpr float SCENE_CORNER = 24; // radius of the scene window's lower right corner

// >> canvas

// The picture being drawn: luminance 0..255 and alpha 0..1 per pixel.
struct Canvas {
    std::vector<float> lum;   // luminance, row after row
    std::vector<float> alpha; // opacity, row after row
};

// A shape: its signed distance (negative inside, in pixels) and the box
// outside which it has no effect.
struct Shape {
    std::function<float(float, float)> distance; // at a point in overlay units
    Box bounds;                                  // where the distance can be <= 0.5 + margin
};

// A luminance as a function of the position.
using Shade = std::function<float(float, float)>;

// Clamps a value to 0..1.
float Saturate(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Coverage of a pixel by a shape: its distance at the pixel centre turned
// into a ramp one pixel wide, so straight edges on pixel boundaries are crisp.
float Coverage(float distance) {
    return Saturate(0.5f - distance);
}

// Calls visit(x, y, index) for each pixel in the box, widened by margin.
void ForEachPixel(const Box& box, float margin, const std::function<void(int, int, int)>& visit) {
    int x0 = std::max(0, (int)std::floor(box.x0 - margin));
    int y0 = std::max(0, (int)std::floor(box.y0 - margin));
    int x1 = std::min(SIZE, (int)std::ceil(box.x1 + margin));
    int y1 = std::min(SIZE, (int)std::ceil(box.y1 + margin));
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) visit(x, y, y * SIZE + x);
}

// >> shapes

// A rectangle with its own radius at each corner (top left, top right,
// bottom right, bottom left).
Shape RoundedBox(Box b, float rTL, float rTR, float rBR, float rBL) {
    return {[=](float x, float y) {
                float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
                float hx = (b.x1 - b.x0) / 2, hy = (b.y1 - b.y0) / 2;
                float r = x < cx ? (y < cy ? rTL : rBL) : (y < cy ? rTR : rBR);
                float qx = std::fabs(x - cx) - hx + r;
                float qy = std::fabs(y - cy) - hy + r;
                float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
                return outside + std::min(std::max(qx, qy), 0.0f) - r;
            },
            b};
}

// A rectangle with the same radius at every corner.
Shape RoundedBox(Box b, float r) {
    return RoundedBox(b, r, r, r, r);
}

// A circle.
Shape Circle(float cx, float cy, float r) {
    return {[=](float x, float y) { return std::hypot(x - cx, y - cy) - r; },
            {cx - r, cy - r, cx + r, cy + r}};
}

// A line segment with round ends, r wide on either side.
Shape Capsule(float ax, float ay, float bx, float by, float r) {
    return {
        [=](float x, float y) {
            float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
            float h = Saturate((px * dx + py * dy) / (dx * dx + dy * dy));
            return std::hypot(px - dx * h, py - dy * h) - r;
        },
        {std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r, std::max(ay, by) + r}};
}

// A convex polygon, corners in either winding.
Shape Polygon(std::vector<std::pair<float, float>> points) {
    Box bounds = {1e9f, 1e9f, -1e9f, -1e9f};
    for (auto& p : points) {
        bounds = {std::min(bounds.x0, p.first), std::min(bounds.y0, p.second),
                  std::max(bounds.x1, p.first), std::max(bounds.y1, p.second)};
    }
    return {[=](float x, float y) {
                // Exact distance to the outline, signed by the crossing count.
                float best = 1e9f;
                bool inside = false;
                size_t n = points.size();
                for (size_t i = 0, j = n - 1; i < n; j = i++) {
                    float ax = points[j].first, ay = points[j].second;
                    float bx = points[i].first, by = points[i].second;
                    float ex = bx - ax, ey = by - ay, wx = x - ax, wy = y - ay;
                    float h = Saturate((wx * ex + wy * ey) / (ex * ex + ey * ey));
                    best = std::min(best, std::hypot(wx - ex * h, wy - ey * h));
                    if ((ay > y) != (by > y) && x < ax + (y - ay) * ex / ey) inside = !inside;
                }
                return inside ? -best : best;
            },
            bounds};
}

// The outline of a shape as a stroke of the given width.
Shape Stroke(const Shape& shape, float width) {
    auto d = shape.distance;
    Box b = shape.bounds;
    float w = width / 2;
    return {[=](float x, float y) { return std::fabs(d(x, y)) - w; },
            {b.x0 - w, b.y0 - w, b.x1 + w, b.y1 + w}};
}

// The union of two shapes.
Shape Union(const Shape& a, const Shape& b) {
    auto da = a.distance, db = b.distance;
    return {[=](float x, float y) { return std::min(da(x, y), db(x, y)); },
            {std::min(a.bounds.x0, b.bounds.x0), std::min(a.bounds.y0, b.bounds.y0),
             std::max(a.bounds.x1, b.bounds.x1), std::max(a.bounds.y1, b.bounds.y1)}};
}

// >> painting

// Paints an opaque shape with a shade, anti-aliased at its edge.
void Paint(Canvas* canvas, const Shape& shape, const Shade& shade) {
    ForEachPixel(shape.bounds, 1, [&](int x, int y, int i) {
        float c = Coverage(shape.distance(x + 0.5f, y + 0.5f));
        if (c <= 0) return;
        canvas->lum[i] += (shade(x + 0.5f, y + 0.5f) - canvas->lum[i]) * c;
        canvas->alpha[i] += (1 - canvas->alpha[i]) * c;
    });
}

// Paints a shape with one luminance.
void Paint(Canvas* canvas, const Shape& shape, float lum) {
    Paint(canvas, shape, [lum](float, float) { return lum; });
}

// A vertical gradient from top to bottom luminance across a box.
Shade VerticalGradient(const Box& box, float top, float bottom) {
    return [=](float, float y) {
        return top + (bottom - top) * Saturate((y - box.y0) / (box.y1 - box.y0));
    };
}

// Makes the picture transparent where the shape covers it.
void Cut(Canvas* canvas, const Shape& shape) {
    ForEachPixel(shape.bounds, 1, [&](int x, int y, int i) {
        float c = Coverage(shape.distance(x + 0.5f, y + 0.5f));
        canvas->alpha[i] *= 1 - c;
    });
}

// Makes the picture transparent by a coverage value at one pixel.
void CutPixel(Canvas* canvas, int x, int y, float coverage) {
    if (x < 0 || y < 0 || x >= SIZE || y >= SIZE) return;
    canvas->alpha[y * SIZE + x] *= 1 - Saturate(coverage);
}

// Lights the rim of a shape from the upper left: a band of the given width
// inside the edge (raised: the shape stands out) or outside it (sunken: the
// shape is a hole or a well). strength is the luminance change of an edge
// that faces the light squarely.
void Bevel(Canvas* canvas, const Shape& shape, float width, float strength, bool raised) {
    const float lightX = -0.6f, lightY = -0.8f; // towards the light
    ForEachPixel(shape.bounds, width + 1, [&](int x, int y, int i) {
        float px = x + 0.5f, py = y + 0.5f;
        float d = shape.distance(px, py);
        float depth = raised ? -d : d; // distance into the band
        if (depth <= -0.5f || depth >= width + 0.5f) return;
        float weight = Saturate(depth + 0.5f) * Saturate(width + 0.5f - depth);
        weight *= 1 - 0.5f * Saturate(depth / width); // strongest at the edge
        float gx = shape.distance(px + 0.5f, py) - shape.distance(px - 0.5f, py);
        float gy = shape.distance(px, py + 0.5f) - shape.distance(px, py - 0.5f);
        float length = std::hypot(gx, gy);
        if (length < 1e-6f) return;
        float facing = (gx * lightX + gy * lightY) / length; // outward normal towards the light
        float change = strength * facing * weight;
        canvas->lum[i] += raised ? change : -change;
    });
}

// A soft dark shadow below and right of a shape, painted before it.
void DropShadow(Canvas* canvas, const Shape& shape, float spread, float darkness) {
    ForEachPixel(shape.bounds, spread + 2, [&](int x, int y, int i) {
        float d = shape.distance(x + 0.5f - 1, y + 0.5f - 1);
        if (d <= 0 || d >= spread) return;
        float weight = 1 - d / spread;
        canvas->lum[i] *= 1 - darkness * weight * weight;
    });
}

// >> noise

// A repeatable pseudo-random value in -1..1 for an integer position.
float Hash(int x, int y) {
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (float)(h & 0xFFFF) / 32767.5f - 1;
}

// Fine horizontal streaks of brushed metal: each pixel is the mean of a
// row's noise over 13 columns, with a slow variation per row.
float BrushedMetal(int x, int y) {
    float sum = 0;
    for (int k = -6; k <= 6; k++) sum += Hash(x + k, y);
    return sum / 13 * 2.2f + Hash(7, y) * 0.8f;
}

// >> lettering

// Ink bounds and pen advance of a line of text at a scale, relative to the
// pen start on the baseline (y grows downwards).
struct TextExtent {
    int inkLeft, inkRight; // columns of the ink, right one outside
    int inkTop, inkBottom; // rows of the ink, bottom one outside
    int advance;           // pen movement over the whole text
    bool ok;               // every glyph could be measured
};

// Measures a text at a scale.
TextExtent MeasureText(PlatformGlyphFont* font, const char* text, double scale) {
    TextExtent e = {1 << 20, -(1 << 20), 1 << 20, -(1 << 20), 0, true};
    int pen = 0;
    for (const char* c = text; *c; c++) {
        GlyphMetrics m;
        if (!GetGlyphMetrics(font, (unsigned char)*c, scale, &m)) {
            e.ok = false;
            return e;
        }
        if (m.blackBoxX > 0 && m.blackBoxY > 0 && *c != ' ') {
            e.inkLeft = std::min(e.inkLeft, pen + m.originX);
            e.inkRight = std::max(e.inkRight, pen + m.originX + (int)m.blackBoxX);
            e.inkTop = std::min(e.inkTop, -m.originY);
            e.inkBottom = std::max(e.inkBottom, -m.originY + (int)m.blackBoxY);
        }
        pen += m.cellIncX;
    }
    e.advance = pen;
    return e;
}

// Cuts a text out of the picture with the pen starting at (penX, baselineY).
void CutText(Canvas* canvas, PlatformGlyphFont* font, const char* text, double scale, int penX,
             int baselineY) {
    std::vector<uint8_t> buffer;
    for (const char* c = text; *c; c++) {
        GlyphMetrics m;
        int32_t size = GetGlyphCoverage(font, (unsigned char)*c, scale, &m, nullptr, 0);
        if (size > 0 && *c != ' ') {
            buffer.assign((size_t)size, 0);
            if (GetGlyphCoverage(font, (unsigned char)*c, scale, &m, buffer.data(),
                                 (uint32_t)size) > 0) {
                int pitch = ((int)m.blackBoxX + 3) & ~3;
                int left = penX + m.originX, top = baselineY - m.originY;
                for (int r = 0; r < (int)m.blackBoxY; r++) {
                    for (int k = 0; k < (int)m.blackBoxX; k++) {
                        CutPixel(canvas, left + k, top + r,
                                 buffer[(size_t)(r * pitch + k)] / 64.0f);
                    }
                }
            }
        } else if (!GetGlyphMetrics(font, (unsigned char)*c, scale, &m)) {
            return;
        }
        penX += m.cellIncX;
    }
}

// The largest scale at which the text's ink fits in width x height; 0 when
// none from 0.2 to 4 does.
double FitScale(PlatformGlyphFont* font, const char* text, int width, int height) {
    for (double scale = 4.0; scale >= 0.2; scale -= 0.005) {
        TextExtent e = MeasureText(font, text, scale);
        if (!e.ok) return 0;
        if (e.inkRight - e.inkLeft <= width && e.inkBottom - e.inkTop <= height) return scale;
    }
    return 0;
}

// Cuts a text out at the largest size that fits inside the box less a margin,
// its ink centred in the box.
void CutTextInBox(Canvas* canvas, PlatformGlyphFont* font, const char* text, Box box, int margin) {
    int width = (int)(box.x1 - box.x0) - 2 * margin;
    int height = (int)(box.y1 - box.y0) - 2 * margin;
    double scale = FitScale(font, text, width, height);
    if (scale <= 0) {
        std::fprintf(stderr, "draw_frame_image: \"%s\" does not fit\n", text);
        return;
    }
    TextExtent e = MeasureText(font, text, scale);
    int penX = (int)box.x0 + margin + (width - (e.inkRight - e.inkLeft)) / 2 - e.inkLeft;
    int baseline = (int)box.y0 + margin + (height - (e.inkBottom - e.inkTop)) / 2 - e.inkTop;
    CutText(canvas, font, text, scale, penX, baseline);
}

// Where the label lettering goes: "[velmar" on the grey piece of the label
// link, "_038]" on its red piece, which starts at LABEL_SPLIT.
struct LabelLayout {
    bool ok;               // a size was found at which it fits
    double scale;          // glyph scale
    int leftPen;           // pen start of "[velmar"
    int rightPen;          // pen start of "_038]"
    int baseline;          // baseline row
    int inkLeft, inkRight; // columns of the ink, right one outside
};
const char* const LABEL_LEFT = "[velmar";
const char* const LABEL_RIGHT = "_038]";

// The largest label lettering that fits its link with the split between the
// two parts.
LabelLayout LayOutLabel(PlatformGlyphFont* font) {
    const int margin = 1;
    int height = (int)(LABEL_LINK.y1 - LABEL_LINK.y0) - 2 * margin;
    int split = (int)LABEL_SPLIT;
    for (double scale = 4.0; scale >= 0.2; scale -= 0.005) {
        TextExtent a = MeasureText(font, LABEL_LEFT, scale);
        TextExtent b = MeasureText(font, LABEL_RIGHT, scale);
        if (!a.ok || !b.ok) break;
        int rightPen = split - b.inkLeft;   // right ink starts at the split
        int leftPen = rightPen - a.advance; // the left part runs up to it
        int top = std::min(a.inkTop, b.inkTop), bottom = std::max(a.inkBottom, b.inkBottom);
        if (bottom - top > height) continue;
        if (leftPen + a.inkLeft < (int)LABEL_LINK.x0 + margin) continue;
        if (leftPen + a.inkRight > split) continue;
        if (rightPen + b.inkRight > (int)LABEL_LINK.x1 - margin) continue;
        int baseline = (int)LABEL_LINK.y0 + margin + (height - (bottom - top)) / 2 - top;
        return {
            true, scale, leftPen, rightPen, baseline, leftPen + a.inkLeft, rightPen + b.inkRight};
    }
    std::fprintf(stderr, "draw_frame_image: the label lettering does not fit\n");
    return {false, 0, 0, 0, 0, 0, 0};
}

// >> the picture

// Dark frame: brushed metal darkening downwards, a raised outer edge.
void DrawFrame(Canvas* canvas) {
    for (int y = 0; y < SIZE; y++) {
        for (int x = 0; x < SIZE; x++) {
            int i = y * SIZE + x;
            float gradient = 60 - 20 * (float)y / SIZE - 6 * (float)x / SIZE;
            canvas->lum[i] = gradient + BrushedMetal(x, y);
            canvas->alpha[i] = 1;
        }
    }
    Shape whole = RoundedBox({0, 0, SIZE, SIZE}, 0);
    Bevel(canvas, whole, 3, 28, true);
    Paint(canvas, Stroke(RoundedBox({0.5f, 0.5f, SIZE - 0.5f, SIZE - 0.5f}, 0), 1), 10);
}

// The transparent scene window with its rounded lower right corner, a sunken
// rim, and the black title strip across its top.
void DrawSceneWindow(Canvas* canvas) {
    Shape window = RoundedBox(SCENE_SQUARE, 0, 0, SCENE_CORNER, 0);
    Bevel(canvas, window, 3, 30, false);
    Cut(canvas, window);
    Paint(canvas, RoundedBox(TITLE_STRIP, 0), 0);
}

// The progress-bar slot: a recessed dark channel with the bar's rectangle
// cut out exactly.
void DrawProgressSlot(Canvas* canvas) {
    Box channel = {PROGRESS_SLOT.x0 - 2, PROGRESS_SLOT.y0 - 2, PROGRESS_SLOT.x1 + 2,
                   PROGRESS_SLOT.y1 + 2};
    Shape well = RoundedBox(channel, 2);
    Bevel(canvas, well, 2, 26, false);
    Paint(canvas, well, 16);
    Cut(canvas, RoundedBox(PROGRESS_SLOT, 0));
}

// A dark display well with a faint glow at its bottom, sunk into the frame.
void DrawDisplayWell(Canvas* canvas, const Box& box) {
    Shape well = RoundedBox(box, 3);
    Bevel(canvas, well, 2, 24, false);
    Paint(canvas, well, VerticalGradient(box, 3, 12));
}

// The level lamp: a chrome bezel around a round glass hole with a small
// highlight at its upper left.
void DrawLamp(Canvas* canvas) {
    float cx = (LEVEL_LAMP.x0 + LEVEL_LAMP.x1) / 2, cy = (LEVEL_LAMP.y0 + LEVEL_LAMP.y1) / 2;
    Shape bezel = Circle(cx, cy, 13);
    DropShadow(canvas, bezel, 3, 0.5f);
    Paint(canvas, bezel, [=](float x, float y) {
        // Brushed ring: lighter towards the upper left.
        float a = std::atan2(y - cy, x - cx);
        return 70 + 26 * std::cos(a + 2.2f);
    });
    Bevel(canvas, bezel, 1.5f, 30, true);
    Shape socket = Circle(cx, cy, 10.5f);
    Paint(canvas, socket, 12);
    Shape hole = Circle(cx, cy, 9.5f);
    Cut(canvas, hole);
    // Glass highlight: a partly opaque white crescent in the hole's upper left.
    ForEachPixel(hole.bounds, 1, [&](int x, int y, int i) {
        float px = x + 0.5f, py = y + 0.5f;
        float inHole = Coverage(hole.distance(px, py));
        float spot = Saturate(1 - std::hypot(px - (cx - 3.5f), py - (cy - 3.5f)) / 3.5f);
        float strength = inHole * spot * spot * 0.55f;
        if (strength <= 0) return;
        float opacity = canvas->alpha[i];
        float added = strength * (1 - opacity);
        canvas->lum[i] = (canvas->lum[i] * opacity + 255 * added) / (opacity + added);
        canvas->alpha[i] = opacity + added;
    });
}

// A raised button face with a symbol cut out of it and a fine sunken edge
// round the symbol.
void CutSymbol(Canvas* canvas, const Shape& symbol) {
    Bevel(canvas, symbol, 1.5f, 34, false);
    Cut(canvas, symbol);
}

// The transport bar: one raised rounded plate divided into the five buttons
// previous, play, pause, stop, next, each with its symbol cut out.
void DrawTransport(Canvas* canvas) {
    Box plate = {PREVIOUS_BUTTON.x0 - 3, PREVIOUS_BUTTON.y0 - 3, NEXT_BUTTON.x1 + 3,
                 NEXT_BUTTON.y1 + 3};
    Shape face = RoundedBox(plate, 6);
    DropShadow(canvas, face, 4, 0.6f);
    Paint(canvas, face, [=](float x, float y) {
        return 86 - 34 * (y - plate.y0) / (plate.y1 - plate.y0) + BrushedMetal((int)x, (int)y);
    });
    Bevel(canvas, face, 2, 30, true);
    Paint(canvas, Stroke(face, 1), 14);

    // Engraved dividers on the columns between the buttons.
    const float dividers[4] = {PREVIOUS_BUTTON.x1, PLAY_BUTTON.x1, PAUSE_BUTTON.x1, STOP_BUTTON.x1};
    for (float column : dividers) {
        Paint(canvas, RoundedBox({column, plate.y0 + 2, column + 1, plate.y1 - 2}, 0), 24);
        Box light = {column + 1, plate.y0 + 2, column + 2, plate.y1 - 2};
        Paint(canvas, RoundedBox(light, 0), VerticalGradient(light, 104, 70));
    }

    const float cy = (PLAY_BUTTON.y0 + PLAY_BUTTON.y1) / 2; // 478
    // Previous: a bar and a triangle pointing left.
    float px = (PREVIOUS_BUTTON.x0 + PREVIOUS_BUTTON.x1) / 2; // 90
    CutSymbol(canvas, Union(RoundedBox({px - 9, cy - 7, px - 6, cy + 7}, 0.5f),
                            Polygon({{px - 5, cy}, {px + 9, cy - 7}, {px + 9, cy + 7}})));
    // Play: a triangle pointing right.
    float qx = (PLAY_BUTTON.x0 + PLAY_BUTTON.x1) / 2 - 1.5f;
    CutSymbol(canvas, Polygon({{qx - 5.5f, cy - 8}, {qx + 8, cy}, {qx - 5.5f, cy + 8}}));
    // Pause: two bars.
    float ux = (PAUSE_BUTTON.x0 + PAUSE_BUTTON.x1) / 2; // 164.5
    CutSymbol(canvas, Union(RoundedBox({ux - 6.5f, cy - 7, ux - 2, cy + 7}, 0.5f),
                            RoundedBox({ux + 2, cy - 7, ux + 6.5f, cy + 7}, 0.5f)));
    // Stop: a square.
    float sx = (STOP_BUTTON.x0 + STOP_BUTTON.x1) / 2; // 203
    CutSymbol(canvas, RoundedBox({sx - 6.5f, cy - 6.5f, sx + 6.5f, cy + 6.5f}, 1));
    // Next: a triangle pointing right and a bar.
    float nx = (NEXT_BUTTON.x0 + NEXT_BUTTON.x1) / 2; // 244
    CutSymbol(canvas, Union(Polygon({{nx - 9, cy - 7}, {nx + 5, cy}, {nx - 9, cy + 7}}),
                            RoundedBox({nx + 6, cy - 7, nx + 9, cy + 7}, 0.5f)));
}

// The two window buttons in the top right corner: raised squares with a
// cross (close) and a low bar (minimise) cut out.
void DrawWindowButtons(Canvas* canvas) {
    for (const Box& button : {CLOSE_BUTTON, MINIMISE_BUTTON}) {
        Box face = {button.x0 - 1, button.y0 - 1, button.x1 + 1, button.y1 + 1};
        Shape shape = RoundedBox(face, 4);
        DropShadow(canvas, shape, 3, 0.6f);
        Paint(canvas, shape, VerticalGradient(face, 84, 50));
        Bevel(canvas, shape, 2, 30, true);
        Paint(canvas, Stroke(shape, 1), 14);
    }
    float cx = (CLOSE_BUTTON.x0 + CLOSE_BUTTON.x1) / 2,
          cy = (CLOSE_BUTTON.y0 + CLOSE_BUTTON.y1) / 2;
    CutSymbol(canvas, Union(Capsule(cx - 5, cy - 5, cx + 5, cy + 5, 1.6f),
                            Capsule(cx + 5, cy - 5, cx - 5, cy + 5, 1.6f)));
    float mx = (MINIMISE_BUTTON.x0 + MINIMISE_BUTTON.x1) / 2;
    CutSymbol(canvas, Capsule(mx - 5, cy + 4, mx + 5, cy + 4, 1.6f));
}

// A perforated grille in a sunken panel down the right-hand side.
void DrawGrille(Canvas* canvas) {
    Box panel = {421, 40, 493, 396};
    Shape shape = RoundedBox(panel, 6);
    Bevel(canvas, shape, 2, 26, false);
    Paint(canvas, shape, [](float x, float y) {
        return 40 - 10 * (y - 40) / 356 + BrushedMetal((int)x, (int)y) * 0.6f;
    });
    const float pitchX = 7, pitchY = 6;
    for (int row = 0; row * pitchY + 49 < panel.y1 - 6; row++) {
        float y = 49 + row * pitchY;
        float offset = (row % 2) ? pitchX / 2 : 0;
        for (float x = 429 + offset; x < panel.x1 - 6; x += pitchX) {
            Shape hole = Circle(x, y, 1.9f);
            Bevel(canvas, hole, 1.2f, 22, false);
            Paint(canvas, hole, 5);
        }
    }
}

// Dark wells behind the link lettering, so that the links' dim normal
// colours read against black, and a dark badge inside the group emblem's ring.
void DrawLinkPlates(Canvas* canvas, const LabelLayout& label) {
    DrawDisplayWell(canvas, DOWNLOAD_WELL);
    DrawDisplayWell(canvas, MUSICIAN_WELL);
    float x0 = label.ok ? (float)label.inkLeft - 5 : LABEL_LINK.x0 - 4;
    float x1 = label.ok ? (float)label.inkRight + 5 : LABEL_LINK.x1 + 2;
    DrawDisplayWell(canvas, {x0, LABEL_WELL_TOP, x1, LABEL_WELL_BOTTOM});
    Box badge = {GROUP_LINK.x0 + 3.5f, GROUP_LINK.y0 + 2.5f, GROUP_LINK.x1 - 3.5f,
                 GROUP_LINK.y1 - 2.5f};
    DropShadow(canvas, RoundedBox(badge, 9), 3, 0.6f);
    Paint(canvas, RoundedBox(badge, 9), VerticalGradient(badge, 4, 14));
}

// The group emblem "::" : four round dots inside a rounded ring.
void CutGroupEmblem(Canvas* canvas) {
    float cx = (GROUP_LINK.x0 + GROUP_LINK.x1) / 2, cy = (GROUP_LINK.y0 + GROUP_LINK.y1) / 2;
    Shape ring = Stroke(RoundedBox({GROUP_LINK.x0 + 3.5f, GROUP_LINK.y0 + 2.5f,
                                    GROUP_LINK.x1 - 3.5f, GROUP_LINK.y1 - 2.5f},
                                   9),
                        2);
    CutSymbol(canvas, ring);
    for (float dx : {-10.0f, 10.0f}) {
        for (float dy : {-7.5f, 7.5f}) CutSymbol(canvas, Circle(cx + dx, cy + dy, 4.6f));
    }
}

// Draws the whole picture; the lettering only when a font is given.
void DrawPicture(Canvas* canvas, PlatformGlyphFont* font) {
    DrawFrame(canvas);
    DrawSceneWindow(canvas);
    DrawGrille(canvas);
    DrawProgressSlot(canvas);
    DrawDisplayWell(canvas, ELAPSED_WELL);
    DrawDisplayWell(canvas, REMAINING_WELL);
    LabelLayout label = font ? LayOutLabel(font) : LabelLayout{false, 0, 0, 0, 0, 0, 0};
    DrawLinkPlates(canvas, label);
    DrawLamp(canvas);
    DrawTransport(canvas);
    DrawWindowButtons(canvas);
    CutGroupEmblem(canvas);
    if (font) {
        CutTextInBox(canvas, font, "droneclerk mix", DOWNLOAD_LINK, 1);
        CutTextInBox(canvas, font, "jx", MUSICIAN_LINK, 2);
        if (label.ok) {
            CutText(canvas, font, LABEL_LEFT, label.scale, label.leftPen, label.baseline);
            CutText(canvas, font, LABEL_RIGHT, label.scale, label.rightPen, label.baseline);
        }
    }
}

// >> output

// Rounds the canvas to bytes: luminance, alpha per pixel.
std::vector<uint8_t> ToBytes(const Canvas& canvas) {
    std::vector<uint8_t> bytes((size_t)SIZE * SIZE * 2);
    for (int i = 0; i < SIZE * SIZE; i++) {
        float lum = std::min(255.0f, std::max(0.0f, canvas.lum[(size_t)i]));
        bytes[(size_t)i * 2] = (uint8_t)std::lround(lum);
        bytes[(size_t)i * 2 + 1] = (uint8_t)std::lround(Saturate(canvas.alpha[(size_t)i]) * 255);
    }
    return bytes;
}

// Writes the image as PAM, tuple type GRAYSCALE_ALPHA.
bool WritePam(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    std::fprintf(out,
                 "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n",
                 SIZE, SIZE);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

} // namespace

// Draws the picture and writes the PAM and, when asked, the PNG preview.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: draw_frame_image OUT.pam [PREVIEW.png]\n");
        return 2;
    }
    Canvas canvas;
    canvas.lum.assign((size_t)SIZE * SIZE, 0);
    canvas.alpha.assign((size_t)SIZE * SIZE, 0);

    // A condensed bold face keeps the small lettering legible; any bold sans
    // stands in when it is not installed.
    PlatformGlyphFont* font = CreateGlyphFont("DejaVu Sans Condensed", 700);
    if (!font) std::fprintf(stderr, "draw_frame_image: no font, drawing without lettering\n");
    DrawPicture(&canvas, font);
    if (font) DeleteGlyphFont(font);

    std::vector<uint8_t> bytes = ToBytes(canvas);
    if (!WritePam(argv[1], bytes)) {
        std::fprintf(stderr, "draw_frame_image: %s: cannot be written\n", argv[1]);
        return 1;
    }
    if (argc == 3 && !WritePng(argv[2], SIZE, SIZE, 2, bytes.data())) {
        std::fprintf(stderr, "draw_frame_image: %s: cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
