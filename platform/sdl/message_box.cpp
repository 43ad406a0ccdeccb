// message_box.cpp - the error and information boxes over SDL2, and links
// opened with the desktop's handler.
//
// Over: SDL_ShowSimpleMessageBox (SDL draws it with X core fonts in a forked
// helper process), SDL_OpenURL (which runs xdg-open).
//
// Limitations: every message also goes to the terminal (standard error),
// which is the only place it can go without a display. SDL's helper now and
// then dies while it looks up the owner window's display; the box is then
// shown again without an owner.
//
// Depends on: SDL2's video subsystem, xdg-utils for links; the window record
// of sdl_window.h for the owner.
#include <SDL.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/sdl/sdl_window.h"

void ShowMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t type) {
    uint32_t flags = (type & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    SDL_Window* parent = owner ? owner->window : nullptr;
    // The message also goes to the terminal: a program started from one is
    // read there, and without a display it is the only place it can go.
    fprintf(stderr, "%s %s\n", caption, text);
    fflush(stderr);
    // SDL draws the box in a forked helper process, which now and then dies
    // while it looks up the owner window's display; the box is then shown
    // again without an owner.
    if (SDL_ShowSimpleMessageBox(flags, caption, text, parent) == 0) return;
    if (parent) SDL_ShowSimpleMessageBox(flags, caption, text, nullptr);
}

// Opens the address with the desktop's handler for it.
void OpenWithShell(WindowHandle, const char*, const char* address, int) {
    SDL_OpenURL(address);
}
