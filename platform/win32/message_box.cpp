// message_box.cpp (Win32) - the error and information boxes over user32, and
// links opened with the shell's verb.
//
// Over: MessageBoxA with the window as owner; ShellExecuteA.
// Limitations: the box waits for the user; ShellExecuteA's result is not
// examined.
// Depends on: user32, shell32; the HWND of a handle from win32_window.h.
#include "platform/win32/win32_window.h"

#include <shellapi.h>

// MessageBoxA with the window as owner.
void ShowMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t type) {
    MessageBoxA(WindowOf(owner), text, caption, type);
}

// ShellExecuteA with the verb; the result is not examined.
void OpenWithShell(WindowHandle owner, const char* verb, const char* address, int showCommand) {
    ShellExecuteA(WindowOf(owner), verb, address, nullptr, nullptr, showCommand);
}
