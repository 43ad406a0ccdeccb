// window.cpp - the desktop window over SDL2: the registered class with its
// X11 class and application name, the one borderless window with its icon,
// centring on the primary display, placement, always-on-top, minimise and
// destruction.
//
// Over: SDL_CreateWindow (SDL_WINDOW_BORDERLESS, hidden until shown),
// SDL_SetWindowIcon, SDL_GetDisplayBounds, SDL_SetWindowPosition/Size,
// SDL_SetWindowAlwaysOnTop, SDL_MinimizeWindow, SDL_SetWindowHitTest.
//
// Limitations: positions are the desktop's, measured from the top-left corner
// of the primary display (SDL lists it first); a client may move its own
// window on X11, but not on a native Wayland display, and a Wayland
// compositor's X window manager may refuse it under XWayland: there a press
// on empty space is handed to the compositor, which drags the window itself.
// A move waits for the end of the message pump, so a drag moves the window
// at most once per turn of the main loop. On create and resize the window's
// top-left corner is kept on the display. SDL reports no move event for a
// position the program set itself, so every placement sends WM_MOVE itself,
// as SetWindowPos does on Windows.
//
// Depends on: SDL2's video subsystem; assets/icon.h for the icon's pixels;
// the shared records of sdl_window.h (events.cpp delivers the messages).
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "assets/icon.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sdl/window_hooks.h"

WindowClassRecord WindowClass;

// >> Window

// The window whose move waits for the end of the message pump, or null.
static WindowHandle WindowAwaitingMove;

// Display bounds that tests give in place of SDL's.
struct DisplayOverrideRecord {
    bool active;   // the bounds below stand for the primary display
    SDL_Rect rect; // its bounds in X root coordinates
};
static DisplayOverrideRecord DisplayOverride;

void SdlUsePrimaryDisplayBounds(int x, int y, int width, int height) {
    DisplayOverride = {width > 0 && height > 0, {x, y, width, height}};
}

// The primary display's bounds in SDL's (X root) coordinates; SDL lists the
// primary display first. False when SDL knows of no display.
static bool PrimaryBounds(SDL_Rect* bounds) {
    if (DisplayOverride.active) {
        *bounds = DisplayOverride.rect;
        return true;
    }
    return SDL_GetDisplayBounds(0, bounds) == 0;
}

// The top-left corner of the primary display in SDL's coordinates.
static SDL_Point PrimaryOrigin() {
    SDL_Rect bounds;
    if (!PrimaryBounds(&bounds)) return {0, 0};
    return {bounds.x, bounds.y};
}

// Where the window is or is about to be, in SDL's coordinates: where the
// last placement put it, though the move itself may still wait for the end
// of the message pump.
static SDL_Point PlacedPosition(WindowHandle window) {
    if (window->movePending) return {window->pendingX, window->pendingY};
    int x = 0, y = 0;
    SDL_GetWindowPosition(window->window, &x, &y);
    return {x, y};
}

SDL_Point WindowScreenPosition(WindowHandle window) {
    if (window->movePending) return {window->pendingX, window->pendingY};
    return {window->reportedX, window->reportedY};
}

// The client area's position, measured from the primary display's corner.
SDL_Point ClientPosition(WindowHandle window) {
    SDL_Point position = PlacedPosition(window);
    SDL_Point origin = PrimaryOrigin();
    return {position.x - origin.x, position.y - origin.y};
}

SDL_Point ReportPosition(WindowHandle window) {
    SDL_Point position = PlacedPosition(window);
    window->reportedX = position.x;
    window->reportedY = position.y;
    SDL_Point origin = PrimaryOrigin();
    return {position.x - origin.x, position.y - origin.y};
}

// The part of the display the window lies on (display index, or -1 for the
// primary one) that no panel of the desktop covers, in SDL's coordinates.
static SDL_Rect UsableBounds(int display) {
    SDL_Rect bounds = {0, 0, 0, 0};
    if (DisplayOverride.active) return DisplayOverride.rect;
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &bounds) != 0) {
        if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) PrimaryBounds(&bounds);
    }
    return bounds;
}

// A top-left corner moved onto the display when it lies off it, so that the
// window's title and close control can be reached on a display smaller than
// the window (where centring puts them above or left of the display). A
// corner on the display is left where it is.
static SDL_Point KeepTopLeftOnDisplay(SDL_Point corner, int display) {
    SDL_Rect bounds = UsableBounds(display);
    if (bounds.w <= 0 || bounds.h <= 0) return corner;
    if (corner.x < bounds.x) corner.x = bounds.x;
    if (corner.y < bounds.y) corner.y = bounds.y;
    if (corner.x >= bounds.x + bounds.w) corner.x = bounds.x + bounds.w - 1;
    if (corner.y >= bounds.y + bounds.h) corner.y = bounds.y + bounds.h - 1;
    return corner;
}

// Hands WM_MOVE with the window's present client position to its procedure,
// as the desktop does when a window moved.
void SendMoveMessage(WindowHandle window) {
    SDL_Point position = ReportPosition(window);
    if (!window->procedure) return;
    window->procedure(window, WM_MOVE, 0, MakePointParam(position.x, position.y));
}

// The video drivers that put a window on a screen. SDL also has drivers that
// draw into memory only ("offscreen", "dummy", "evdev"), which it falls back
// to when no display can be reached.
static const char* const ScreenVideoDrivers[] = {"x11", "wayland", "KMSDRM",
                                                 "RPI", "vivante", "directfb"};

// True when the named video driver shows its windows on a screen.
static bool ShowsOnAScreen(const char* driver) {
    if (!driver) return false;
    for (const char* name : ScreenVideoDrivers)
        if (strcasecmp(driver, name) == 0) return true;
    return false;
}

// How often, and how far apart, a named X11 display is asked for before it
// is taken to be out of reach.
constexpr int DISPLAY_ATTEMPTS = 10;
constexpr int DISPLAY_RETRY_MS = 100;

// Says on the terminal why no window can be shown: a video driver that draws
// into memory only (chosen with SDL_VIDEODRIVER, say), no X display where
// SDL's Wayland driver is not trusted, no display named, or the named one out
// of reach.
static void SayWhyThereIsNoDisplay(const char* memoryDriver, bool withoutWayland) {
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    const char* chosen = getenv("SDL_VIDEODRIVER");
    if (memoryDriver[0] && chosen && *chosen) {
        fprintf(stderr,
                "musicdisc: the video driver \"%s\" (SDL_VIDEODRIVER=%s) draws into memory "
                "only: no window could be seen\n",
                memoryDriver, chosen);
    } else if ((!x11 || !*x11) && wayland && *wayland && withoutWayland) {
        SDL_version version;
        SDL_GetVersion(&version);
        fprintf(stderr,
                "musicdisc: there is no X display (DISPLAY is not set), and SDL %d.%d's Wayland "
                "driver is not used unless SDL_VIDEODRIVER=wayland asks for it\n",
                version.major, version.minor);
    } else if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        fprintf(stderr, "musicdisc: there is no display to show the window on (DISPLAY is not "
                        "set)\n");
    } else {
        fprintf(stderr, "musicdisc: the display \"%s\" cannot be reached\n",
                x11 && *x11 ? x11 : wayland);
    }
    fflush(stderr);
}

// True when DISPLAY names an X screen other than the first (":0.1"). SDL
// lists every screen's outputs through XRandR, each screen's from (0, 0),
// and makes the window on the first that holds its position: screen 0.
static bool NamesALaterXScreen() {
    const char* display = getenv("DISPLAY");
    const char* colon = display ? strrchr(display, ':') : nullptr;
    const char* dot = colon ? strchr(colon, '.') : nullptr;
    return dot && atoi(dot + 1) > 0;
}

// True when SDL's Wayland driver may be chosen without being asked for: in
// SDL 2.26 it crashed while starting under a headless compositor, and SDL
// tries it when no X display answers.
static bool WaylandDriverTrusted() {
    SDL_version version;
    SDL_GetVersion(&version);
    return SDL_VERSIONNUM(version.major, version.minor, version.patch) >= SDL_VERSIONNUM(2, 32, 0);
}

bool RegisterWindowClass(const char* className, WindowProcedure procedure, int iconId) {
    snprintf(WindowClass.name, sizeof WindowClass.name, "%s", className);
    WindowClass.procedure = procedure;
    WindowClass.iconId = iconId;
    // SDL reads the window class from the environment when video starts.
    setenv("SDL_VIDEO_X11_WMCLASS", className, 1);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", className, 1);
    SDL_SetHint(SDL_HINT_APP_NAME, className);
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A click on an inactive window reaches the window procedure as well.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Without XRandR SDL lists the named screen alone, and the window opens on it.
    if (NamesALaterXScreen()) SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
    // A driver the user named (SDL_VIDEODRIVER) is used as named; otherwise
    // an SDL older than 2.32 is given its screen drivers but Wayland's.
    const char* named = getenv("SDL_VIDEODRIVER");
    bool withoutWayland = (!named || !*named) && !WaylandDriverTrusted();
    if (withoutWayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM,RPI,vivante,directfb");
    // A named X11 display is asked again for up to a second, through SDL's
    // X11 driver alone: on a busy machine that driver now and then failed to
    // open a display that answered a moment later (about 1 start in 40 with
    // the cores loaded), and the program ended with "the window could not be
    // opened".
    // A driver chosen in the environment is the one SDL takes every time:
    // one that draws into memory only is not asked again.
    const char* chosen = getenv("SDL_VIDEODRIVER");
    for (int attempt = 0;; attempt++) {
        // A driver that draws into memory only (SDL's fallback) would make
        // the window invisible and the music impossible to stop.
        char memoryDriver[32] = "";
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            const char* driver = SDL_GetCurrentVideoDriver();
            if (ShowsOnAScreen(driver)) break;
            snprintf(memoryDriver, sizeof memoryDriver, "%s", driver ? driver : "");
        }
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        const char* x11 = getenv("DISPLAY");
        if (!x11 || !*x11 || (memoryDriver[0] && chosen && *chosen) ||
            attempt == DISPLAY_ATTEMPTS - 1) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
            SayWhyThereIsNoDisplay(memoryDriver, withoutWayland);
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        SDL_Delay(DISPLAY_RETRY_MS);
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    return true;
}

// Hands a press on empty space to the desktop for dragging (Wayland, and
// XWayland in a Wayland session).
static SDL_HitTestResult CompositorHitTest(SDL_Window*, const SDL_Point* area, void* data) {
    WindowHandle window = (WindowHandle)data;
    if (window->dragTest && window->dragTest(area->x, area->y)) return SDL_HITTEST_DRAGGABLE;
    return SDL_HITTEST_NORMAL;
}

WindowHandle CreateMainWindow(const char* className, const char* title, int x, int y, int width,
                              int height) {
    if (strcmp(className, WindowClass.name) != 0) return nullptr;
    // The pixel format: RGBA 8888, depth 24, stencil 8, double buffered.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Point origin = PrimaryOrigin();
    SDL_Point corner = KeepTopLeftOnDisplay({origin.x + x, origin.y + y}, -1);
    const uint32_t flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    SDL_Window* sdlWindow =
        SDL_CreateWindow(title, corner.x, corner.y, width, height, flags | SDL_WINDOW_OPENGL);
    // A display without OpenGL (an X server without GLX) refuses a GL window;
    // the window is then made without it, and the context, which cannot be
    // made on it, is what the program reports missing.
    if (!sdlWindow) sdlWindow = SDL_CreateWindow(title, corner.x, corner.y, width, height, flags);
    if (!sdlWindow) return nullptr;

    if (WindowClass.iconId == ICON_RESOURCE_ID) {
        static uint8_t pixels[ICON_SIZE * ICON_SIZE * 4];
        BuildIconPixels(pixels);
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
            pixels, ICON_SIZE, ICON_SIZE, 32, ICON_SIZE * 4, SDL_PIXELFORMAT_RGBA32);
        if (icon) {
            SDL_SetWindowIcon(sdlWindow, icon);
            SDL_FreeSurface(icon);
        }
    }

    WindowHandle window = new PlatformWindow{};
    window->window = sdlWindow;
    window->procedure = WindowClass.procedure;
    ReportPosition(window);
    // The X events themselves carry the pointer's screen position, which SDL's
    // mouse events leave out (see TranslateEvent).
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    const char* driver = SDL_GetCurrentVideoDriver();
    bool compositorDrags = driver && strcmp(driver, "wayland") == 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdlWindow, &info) && info.subsystem == SDL_SYSWM_X11) {
        window->x11Window = (unsigned long)info.info.x11.window;
        // XWayland's X server: a Wayland compositor's window manager may
        // refuse a client's own moves (sway put the window back where it
        // was at every one), but carries out the drag it is handed.
        int opcode = 0, event = 0, error = 0;
        if (XQueryExtension(info.info.x11.display, "XWAYLAND", &opcode, &event, &error))
            compositorDrags = true;
    }
#endif
    if (compositorDrags) SDL_SetWindowHitTest(sdlWindow, CompositorHitTest, window);
    return window;
}

void SetWindowDragTest(WindowHandle window, DragTestFunction test) {
    if (window) window->dragTest = test;
}

void GetScreenSize(int* width, int* height) {
    SDL_Rect bounds;
    if (PrimaryBounds(&bounds)) {
        *width = bounds.w;
        *height = bounds.h;
    } else {
        *width = 0;
        *height = 0;
    }
}

void ShowMainWindow(WindowHandle window, int showCommand) {
    if (!window || !window->window) return;
    if (showCommand == SW_MINIMIZE) {
        SDL_MinimizeWindow(window->window);
        return;
    }
    if (showCommand == SW_HIDE) {
        SDL_HideWindow(window->window);
        return;
    }
    SDL_ShowWindow(window->window);
    if (SDL_GetWindowFlags(window->window) & SDL_WINDOW_MINIMIZED)
        SDL_RestoreWindow(window->window);
}

// A destroyed window counts as minimised: there is nothing to draw into.
bool IsWindowMinimised(WindowHandle window) {
    if (!window || !window->window) return true;
    return (SDL_GetWindowFlags(window->window) & SDL_WINDOW_MINIMIZED) != 0;
}

bool GetWindowRectangle(WindowHandle window, WindowRect* rect) {
    if (!window || !window->window) return false;
    int width, height;
    SDL_Point position = ClientPosition(window);
    SDL_GetWindowSize(window->window, &width, &height);
    *rect = {position.x, position.y, position.x + width, position.y + height};
    return true;
}

bool SetWindowPlacement(WindowHandle window, intptr_t insertAfter, int x, int y, int width,
                        int height, uint32_t flags) {
    if (!window || !window->window) return false;
    SDL_Point origin = PrimaryOrigin();
    if (!(flags & SWP_NOSIZE)) {
        // A new size is placed at once, its corner kept on the display the
        // window is on.
        int display = SDL_GetWindowDisplayIndex(window->window);
        SDL_Point corner = PlacedPosition(window);
        if (!(flags & SWP_NOMOVE)) corner = {origin.x + x, origin.y + y};
        corner = KeepTopLeftOnDisplay(corner, display);
        window->movePending = false;
        SDL_SetWindowSize(window->window, width, height);
        SDL_SetWindowPosition(window->window, corner.x, corner.y);
    } else if (!(flags & SWP_NOMOVE)) {
        // A move waits for the end of the message pump (MovePendingWindow):
        // SDL waits for the window manager to carry out every move, and a
        // drag under a fast mouse asks for one at every X motion event.
        if (WindowAwaitingMove != window) MovePendingWindow();
        WindowAwaitingMove = window;
        window->movePending = true;
        window->pendingX = origin.x + x;
        window->pendingY = origin.y + y;
    }
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST) SDL_SetWindowAlwaysOnTop(window->window, SDL_TRUE);
        if (insertAfter == HWND_NOTOPMOST) SDL_SetWindowAlwaysOnTop(window->window, SDL_FALSE);
    }
    // SDL reports no move event for a position the program set itself (it
    // takes the position as known already), so the new position is handed
    // over here, before the call returns, as the desktop's own call does.
    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) SendMoveMessage(window);
    return true;
}

void MovePendingWindow() {
    WindowHandle window = WindowAwaitingMove;
    WindowAwaitingMove = nullptr;
    if (!window || !window->window || !window->movePending) return;
    window->movePending = false;
    SDL_SetWindowPosition(window->window, window->pendingX, window->pendingY);
    // SDL takes the place the window manager gave it, which may not be the
    // one asked for (a window manager still busy with an earlier move).
    SendMoveMessage(window);
}

int DestroyMainWindow(WindowHandle window) {
    if (!window || !window->window) return 0;
    if (window->procedure) window->procedure(window, WM_DESTROY, 0, 0);
    SDL_DestroyWindow(window->window);
    window->window = nullptr;
    return 1;
}
