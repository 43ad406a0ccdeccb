// events.cpp (Win32) - the message pump over user32: the window's messages
// taken from the queue one at a time, translated and dispatched to the
// class's procedure, and Windows' own default handling of a message.
//
// Over: PeekMessageA (PM_REMOVE, the main window only), TranslateMessage,
// DispatchMessageA, GetMessageTime, DefWindowProcA.
// Depends on: user32; the HWND of a handle from win32_window.h.
#include "platform/win32/win32_window.h"

// PeekMessageA for the window only, removing the message.
bool PeekWindowMessage(WindowHandle window, WindowMessage* message) {
    if (!window) return false;
    MSG msg;
    if (!PeekMessageA(&msg, WindowOf(window), 0, 0, PM_REMOVE)) return false;
    *message = {reinterpret_cast<WindowHandle>(msg.hwnd), msg.message, msg.wParam, msg.lParam};
    return true;
}

// TranslateMessage and DispatchMessageA of one message taken from the queue.
LRESULT DispatchWindowMessage(const WindowMessage* message) {
    MSG msg = {};
    msg.hwnd = WindowOf(message->window);
    msg.message = message->message;
    msg.wParam = message->wParam;
    msg.lParam = message->lParam;
    msg.time = GetMessageTime();
    TranslateMessage(&msg);
    return DispatchMessageA(&msg);
}

// DefWindowProcA: Windows' own handling, whose result the procedure returns.
LRESULT DefaultWindowProcedure(WindowHandle window, uint32_t message, WPARAM wParam,
                               LPARAM lParam) {
    return DefWindowProcA(WindowOf(window), message, wParam, lParam);
}
