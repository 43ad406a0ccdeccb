// input.h - the window procedure: keys, mouse, the on-screen controls and links.
#pragma once

#include "platform/platform.h"

// Receives every message of the main window.
LRESULT WindowProc(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Gives every control its starting colour.
void InitControlColours();

// Draws the controls with their hover fades (inside the frame composition).
void DrawControls();

// The id of the first control whose rectangle holds the point (overlay units), or 0.
int32_t HitTest(int32_t x, int32_t y);
