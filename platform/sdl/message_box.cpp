// message_box.cpp - the error and information boxes over SDL2, and links
// opened with the desktop's handler.
//
// Over: on X11 (and where no video driver runs, in case a display can still
// be reached) the box of platform/x11/message_box.cpp, drawn in this process
// and transient for the main window (SDL_GetWindowWMInfo gives its X id);
// on other video drivers SDL_ShowSimpleMessageBox. Links: SDL_OpenURL (which
// runs xdg-open).
//
// SDL's own X11 box is not used: SDL draws it in a process forked from the
// program, which by then runs the GL driver's threads, and that child now and
// then died before it showed anything; while it was up the program waited
// for it and SIGINT or SIGTERM did nothing.
//
// Limitations: every message also goes to the terminal (standard error),
// which is the only place it can go without a display. A close asked for
// before the box (SIGINT or SIGTERM during the loading, say) leaves the box
// out; the program then ends as asked. On a native Wayland display SDL's box
// is shown and a signal waits for it.
//
// Depends on: SDL2's video subsystem, Xlib, xdg-utils for links; the window
// record of sdl_window.h for the owner.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/sdl/sdl_window.h"
#include "platform/x11/message_box.h"

// True when SDL holds a quit (a signal or the desktop asked the program to
// end) that the program has not taken yet.
static bool QuitPending() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    SDL_PumpEvents();
    return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
}

// The owner's X window id, or 0.
static unsigned long XWindowOf(WindowHandle owner) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!owner || !owner->window) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(owner->window, &info) && info.subsystem == SDL_SYSWM_X11)
        return (unsigned long)info.info.x11.window;
#else
    (void)owner;
#endif
    return 0;
}

void ShowMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t type) {
    bool error = (type & MB_ICONERROR) != 0;
    // The message also goes to the terminal: a program started from one is
    // read there, and without a display it is the only place it can go.
    fprintf(stderr, "%s %s\n", caption, text);
    fflush(stderr);
    if (QuitPending()) return;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || strcmp(driver, "x11") == 0) {
        ShowXMessageBox(XWindowOf(owner), text, caption, error);
        return;
    }
    uint32_t flags = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(flags, caption, text, owner ? owner->window : nullptr);
}

// Opens the address with the desktop's handler for it.
void OpenWithShell(WindowHandle, const char*, const char* address, int) {
    SDL_OpenURL(address);
}
