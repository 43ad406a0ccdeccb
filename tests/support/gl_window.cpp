// gl_window.cpp - the test window: registered, created, given a context and
// shown once per test process through the platform interface, and closed
// again when the process ends.
#include "tests/support/gl_window.h"

#include <cstdlib>

namespace {

WindowHandle TestWindow = nullptr;        // the open window
PlatformGLContext* TestContext = nullptr; // its context

// Leaves every message to the default handling.
LRESULT TestWindowProc(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return DefaultWindowProcedure(window, message, wParam, lParam);
}

// Releases the context and destroys the window at exit.
void CloseTestWindow() {
    MakeGLContextCurrent(nullptr, nullptr);
    DeleteGLContext(TestContext);
    DestroyMainWindow(TestWindow);
    TestContext = nullptr;
}

} // namespace

// Opens the window and its context the first time.
WindowHandle OpenTestWindow() {
    if (TestWindow) return TestWindow;
    if (!RegisterWindowClass("musicdisc", TestWindowProc, 0x1337)) return nullptr;
    WindowHandle window = CreateMainWindow("musicdisc", "musicdisc test", 0, 0, 1000, 1000);
    if (!window) return nullptr;
    PlatformGLContext* context = CreateGLContext(window);
    if (!context || !MakeGLContextCurrent(window, context)) return nullptr;
    ShowMainWindow(window, SW_SHOWNORMAL);
    TestWindow = window;
    TestContext = context;
    std::atexit(CloseTestWindow);
    return TestWindow;
}
