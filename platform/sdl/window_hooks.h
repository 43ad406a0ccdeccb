// window_hooks.h - a test hook of the desktop window backend: a virtual X
// server has one display at the origin, so tests of a desktop with several
// displays say where the primary one lies.
#pragma once

// From now on the backend takes these bounds (X root coordinates) as the
// primary display's instead of asking SDL; a width or height of 0 asks SDL
// again.
void SdlUsePrimaryDisplayBounds(int x, int y, int width, int height);
