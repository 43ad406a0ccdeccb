// gl_window.cpp - the test window: registered, created, given a context and
// shown once per test process through the platform interface.
#include "tests/gfx/gl_window.h"

namespace {

// Leaves every message to the default handling.
LRESULT TestWindowProc(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return DefaultWindowProcedure(window, message, wParam, lParam);
}

} // namespace

// Opens the window and its context the first time.
WindowHandle OpenTestWindow() {
    static WindowHandle window = nullptr;
    if (window) return window;
    if (!RegisterWindowClass("musicdisc", TestWindowProc, 0x1337)) return nullptr;
    WindowHandle created = CreateMainWindow("musicdisc", "musicdisc test", 0, 0, 1000, 1000);
    if (!created) return nullptr;
    PlatformGLContext* context = CreateGLContext(created);
    if (!context || !MakeGLContextCurrent(created, context)) return nullptr;
    ShowMainWindow(created, SW_SHOWNORMAL);
    window = created;
    return window;
}
