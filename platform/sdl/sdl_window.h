// sdl_window.h - what the SDL window units share: the window record, the
// queue of translated messages and the position helpers. Internal to
// platform/sdl/; the system sees only platform.h.
#pragma once

#include <SDL.h>

#include "platform/platform.h"

// The registered window class.
struct WindowClassRecord {
    char name[64];             // class name: the X11 class and the app name
    WindowProcedure procedure; // receives every message of the window
    int iconId;                // resource id of the icon to set
};
extern WindowClassRecord WindowClass;

// The one main window. Never freed, so its handle stays a valid pointer
// after the window is destroyed.
struct PlatformWindow {
    SDL_Window* window;        // null once destroyed
    WindowProcedure procedure; // the class's procedure
    DragTestFunction dragTest; // asked at a press where the desktop must drag
    uint32_t buttons;          // SDL button mask as the delivered events left it
    bool closeSent;            // a WM_CLOSE was queued for this window
    bool pointerKnown;         // the X event just seen gave the pointer's screen position
    int pointerX, pointerY;    // that position, in X root coordinates
    bool buttonKnown;          // the X button event just seen gave the pointer's screen position
    int buttonX, buttonY;      // that position, in X root coordinates
    bool motionSent;           // the X motion just seen became WM_MOUSEMOVE already
    bool pointerWatched;       // its XInput2 motions are followed (events.cpp)
    unsigned long x11Window;   // the window's X id; 0 when not on X11
    int reportedX, reportedY;  // the position the last WM_MOVE gave, in SDL's coordinates
    bool movePending;          // a move was asked for and waits for the end of the pump
    int pendingX, pendingY;    // where to, in SDL's coordinates
};

// The window's position in SDL's coordinates as the window procedure knows
// it: where the last placement put it (its move may still wait for the end
// of the message pump), else what the last WM_MOVE said. SDL's own position
// runs ahead of its queue: it takes in every waiting X event at once, so a
// motion still queued behind a move would be measured from the window's
// later place, and the window procedure, which adds the motion to the
// place it was told of, would put the window off the pointer.
SDL_Point WindowScreenPosition(WindowHandle window);

// The window's present client position, recorded as the one the window
// procedure is told of next (by the WM_MOVE that carries it).
SDL_Point ReportPosition(WindowHandle window);

// Carries out the move that waits, if any: the window goes where the latest
// placement said. The pump calls it once it has handed over every message,
// so the window moves at most once per turn of the main loop.
void MovePendingWindow();

// The client area's position, measured from the primary display's corner.
SDL_Point ClientPosition(WindowHandle window);

// Hands WM_MOVE with the window's present client position to its procedure,
// as the desktop does when a window moved.
void SendMoveMessage(WindowHandle window);

// Puts one message at the end of the queue; drops it when the queue is full.
void QueueMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);
