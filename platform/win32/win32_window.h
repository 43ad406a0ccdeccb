// win32_window.h - what the Win32 window units share: the registered class's
// procedure, the main window and its device context, and the HWND of a
// platform window handle. Internal to platform/win32/; the system sees only
// platform.h.
#pragma once

#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

static_assert(sizeof(WindowHandle) == sizeof(HWND), "a window handle is an HWND");
static_assert(sizeof(WPARAM) == sizeof(UINT_PTR) && sizeof(LPARAM) == sizeof(LONG_PTR),
              "message parameters have the Windows layout");

// The registered class's procedure and the device context handed out.
struct Win32WindowRecord {
    WindowProcedure procedure; // the system's window procedure
    HWND window;               // the main window; null before it exists
    HDC dc;                    // its device context once a GL context was made
};
extern Win32WindowRecord Win32Window;

// The HWND of a platform window handle.
inline HWND WindowOf(WindowHandle window) {
    return reinterpret_cast<HWND>(window);
}
