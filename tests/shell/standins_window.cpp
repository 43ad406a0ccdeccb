// standins_window.cpp - recording stand-ins of the window backend calls the
// window procedure makes, used until the null window backend is part of the
// build.
#include <string>

#include "input_doubles.h"
#include "platform/platform.h"

// The handle is left out of the event, so the text can't tell which window was placed. Placing at
// 10, 20 sized 500 by 400, with insertAfter 0 and flags 4, records "SetWindowPlacement 0 10 20 500
// 400 4".
bool SetWindowPlacement(WindowHandle, intptr_t insertAfter, int x, int y, int width, int height,
                        uint32_t flags) {
    InputEvents.push_back("SetWindowPlacement " + std::to_string(insertAfter) + " " +
                          std::to_string(x) + " " + std::to_string(y) + " " +
                          std::to_string(width) + " " + std::to_string(height) + " " +
                          std::to_string(flags));
    return true;
}

void ShowMainWindow(WindowHandle, int showCommand) {
    InputEvents.push_back("ShowMainWindow " + std::to_string(showCommand));
}

void OpenWithShell(WindowHandle owner, const char* verb, const char* address, int showCommand) {
    // verb and address must not be null, as both are appended as C strings; a null owner shows
    // only as the suffix.
    InputEvents.push_back(std::string("OpenWithShell ") + verb + " " + address + " " +
                          std::to_string(showCommand) + (owner ? "" : " without owner"));
}

LRESULT DefaultWindowProcedure(WindowHandle, uint32_t message, WPARAM, LPARAM) {
    InputEvents.push_back("DefaultWindowProcedure " + std::to_string(message));
    // Nonzero, so a result passed on from here differs from a plain 0.
    return 0x5A5A;
}

void* GetGLProcAddress(const char*) {
    return nullptr;
}
