// gl_window.h - one real window with a current GL context for the tests
// that draw and read back pixels (under Xvfb).
#pragma once

#include "platform/platform.h"

// Opens the 1000 x 1000 test window at the top left of the screen with its
// context current; later calls return the same window. Null on failure.
WindowHandle OpenTestWindow();
