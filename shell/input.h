// input.h - the window procedure: keys, mouse, the on-screen controls and links.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// >> Controls

// Ids of the four link areas; the player controls carry the CMD_ numbers.
enum : int32_t {
    LINK_DOWNLOAD = 0xF00, // the track's download page on the label's site
    LINK_MUSICIAN = 0xF01, // the musician's home page
    LINK_GROUP = 0xF02,    // the home page of the group that made the disc
    LINK_LABEL = 0xF03,    // the label's home page
};

// One on-screen control: an invisible rectangle in overlay units, filled
// with its fading colour before the player frame image is laid over it.
struct ButtonEntry {
    int32_t id;              // command or link number; 0 ends the table
    int32_t kind;            // 0: hit-tested only; 1: one rectangle; 2: two pieces split at x = 439
    int32_t x0, y0;          // top-left corner, inside the rectangle
    int32_t x1, y1;          // bottom-right corner, outside the rectangle
    uint32_t normalColour;   // 0x00BBGGRR when not hovered
    uint32_t hoverColour;    // 0x00BBGGRR approached while hovered
    double currentColour[3]; // red, green, blue 0..1 as drawn
};

// The controls in hit-test order, ended by a row with id 0.
constexpr int CONTROL_COUNT = 12;
extern ButtonEntry ControlTable[CONTROL_COUNT + 1];

// The addresses of the links, indexed by id - LINK_DOWNLOAD.
extern const char* const LinkTable[4];

// >> Input state (main thread)

extern int32_t HoveredId;      // control under the mouse at the last move or press; 0 for none
extern int32_t PressedId;      // control the left button went down on; 0 when released
extern int32_t Dragging;       // 1 while a press on empty space moves the window
extern int32_t TopMost;        // 1 while the window stays above all others
extern int32_t MouseDownX;     // window-pixel x where the left button went down
extern int32_t MouseDownY;     // window-pixel y where the left button went down
extern int32_t MouseHeld;      // 1 while the window holds the mouse for a drag or a seek
extern double LastControlTime; // controlTime at which the controls were last drawn

// Receives every message of the main window.
LRESULT WindowProc(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);

// The id of the first control whose rectangle holds the overlay point, or 0.
int32_t HitTest(int32_t x, int32_t y);

// Seeks to the point of overlay column x on the progress bar (23..263).
void SeekFromMouse(int32_t x);

// Gives every control its starting colour.
void InitControlColours();

// Draws the controls with their hover fades (inside the frame composition).
void DrawControls();
