// window.cpp - the desktop window over SDL2: the one borderless window with
// its icon and X11 class, the OpenGL context on it, the message pump that
// turns SDL events into window messages with virtual-key codes and packed
// positions, placement, message boxes and links.
//
// The system sees a window procedure that receives WM_ messages; this unit
// keeps a small queue because one SDL event may become a message and the
// system takes messages one at a time.
//
// Positions are the desktop's: measured from the top-left corner of the
// primary display, whatever the arrangement of the displays around it.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/icon.h"
#include "platform/platform.h"
#include "platform/sdl/window_hooks.h"

// >> Window records

// The registered window class.
struct WindowClassRecord {
    char name[64];             // class name: the X11 class and the app name
    WindowProcedure procedure; // receives every message of the window
    int iconId;                // resource id of the icon to set
};
static WindowClassRecord WindowClass;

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
};

// The GL context record.
struct PlatformGLContext {
    SDL_GLContext context; // SDL's context
};

// Messages translated from SDL events and not yet taken.
constexpr int MESSAGE_QUEUE_SIZE = 64;
struct MessageQueueRecord {
    WindowMessage entries[MESSAGE_QUEUE_SIZE]; // ring of waiting messages
    int first;                                 // index of the oldest
    int count;                                 // messages waiting
};
static MessageQueueRecord MessageQueue;

// >> Window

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

// The client area's position, measured from the primary display's corner.
static SDL_Point ClientPosition(WindowHandle window) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(window->window, &x, &y);
    SDL_Point origin = PrimaryOrigin();
    return {x - origin.x, y - origin.y};
}

// Hands WM_MOVE with the window's present client position to its procedure,
// as the desktop does when a window moved.
static void SendMoveMessage(WindowHandle window) {
    if (!window->procedure) return;
    SDL_Point position = ClientPosition(window);
    window->procedure(window, WM_MOVE, 0, MakePointParam(position.x, position.y));
}

// Puts one message at the end of the queue; drops it when the queue is full.
static void QueueMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (MessageQueue.count == MESSAGE_QUEUE_SIZE) return;
    int index = (MessageQueue.first + MessageQueue.count) % MESSAGE_QUEUE_SIZE;
    MessageQueue.entries[index] = {window, message, wParam, lParam};
    MessageQueue.count++;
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
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Hands a press on empty space to the desktop for dragging (native Wayland).
static SDL_HitTestResult WaylandHitTest(SDL_Window*, const SDL_Point* area, void* data) {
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
    SDL_Window* sdlWindow =
        SDL_CreateWindow(title, origin.x + x, origin.y + y, width, height,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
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

    WindowHandle window =
        new PlatformWindow{sdlWindow, WindowClass.procedure, nullptr, 0, false, false, 0, 0};
    // The X events themselves carry the pointer's screen position, which SDL's
    // mouse events leave out (see TranslateEvent).
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && strcmp(driver, "wayland") == 0)
        SDL_SetWindowHitTest(sdlWindow, WaylandHitTest, window);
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
    if (!(flags & SWP_NOSIZE)) SDL_SetWindowSize(window->window, width, height);
    if (!(flags & SWP_NOMOVE)) {
        SDL_Point origin = PrimaryOrigin();
        SDL_SetWindowPosition(window->window, origin.x + x, origin.y + y);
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

int DestroyMainWindow(WindowHandle window) {
    if (!window || !window->window) return 0;
    if (window->procedure) window->procedure(window, WM_DESTROY, 0, 0);
    SDL_DestroyWindow(window->window);
    window->window = nullptr;
    return 1;
}

// >> Message pump

// The virtual-key code of a physical letter or digit key, or 0.
static WPARAM VirtualKeyOfScanCode(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return 'A' + (code - SDL_SCANCODE_A);
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return '1' + (code - SDL_SCANCODE_1);
    if (code == SDL_SCANCODE_0) return '0';
    return 0;
}

// The arrow keys of the keypad while Num Lock is off, or 0.
static WPARAM VirtualKeyOfKeypad(SDL_Scancode code, uint16_t modifiers) {
    if (modifiers & KMOD_NUM) return 0;
    switch (code) {
    case SDL_SCANCODE_KP_4:
        return VK_LEFT;
    case SDL_SCANCODE_KP_8:
        return VK_UP;
    case SDL_SCANCODE_KP_6:
        return VK_RIGHT;
    case SDL_SCANCODE_KP_2:
        return VK_DOWN;
    default:
        return 0;
    }
}

// The virtual-key code of a key event, or 0 for keys the system has no code
// for. A letter or digit follows the layout's symbol when that is a Latin
// letter or a digit, else the physical key, as the desktop's key codes do
// under any layout (a Cyrillic layout's D key is still 'D').
static WPARAM VirtualKeyOf(const SDL_Keysym& keysym) {
    SDL_Keycode key = keysym.sym;
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (WPARAM physical = VirtualKeyOfScanCode(keysym.scancode)) return physical;
    if (WPARAM arrow = VirtualKeyOfKeypad(keysym.scancode, keysym.mod)) return arrow;
    if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + (key - SDLK_F1);
    switch (key) {
    case SDLK_BACKSPACE:
        return 0x08;
    case SDLK_TAB:
        return 0x09;
    case SDLK_RETURN:
        return 0x0D;
    case SDLK_KP_ENTER:
        return 0x0D;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 0x11;
    case SDLK_LALT:
    case SDLK_RALT:
        return 0x12;
    case SDLK_PAUSE:
        return 0x13;
    case SDLK_CAPSLOCK:
        return 0x14;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_PAGEUP:
        return 0x21;
    case SDLK_PAGEDOWN:
        return 0x22;
    case SDLK_END:
        return 0x23;
    case SDLK_HOME:
        return 0x24;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_INSERT:
        return 0x2D;
    case SDLK_DELETE:
        return 0x2E;
    case SDLK_AUDIONEXT:
        return VK_MEDIA_NEXT_TRACK;
    case SDLK_AUDIOPREV:
        return VK_MEDIA_PREV_TRACK;
    case SDLK_AUDIOSTOP:
        return VK_MEDIA_STOP;
    case SDLK_AUDIOPLAY:
        return VK_MEDIA_PLAY_PAUSE;
    default:
        return 0;
    }
}

// The MK_ flags of a mouse message: SDL's button mask and the Shift and Ctrl keys.
static WPARAM KeyStateFlags(uint32_t buttons) {
    WPARAM flags = 0;
    if (buttons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
    SDL_Keymod mods = SDL_GetModState();
    if (mods & KMOD_SHIFT) flags |= MK_SHIFT;
    if (mods & KMOD_CTRL) flags |= MK_CONTROL;
    return flags;
}

// Remembers the pointer's screen position from the X event that SDL is about
// to turn into a mouse event; forgets it at any other X event.
static void NotePointer(WindowHandle window, const SDL_SysWMmsg* message) {
    window->pointerKnown = false;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (message->subsystem != SDL_SYSWM_X11) return;
    const XEvent& event = message->msg.x11.event;
    if (event.type == MotionNotify) {
        window->pointerKnown = true;
        window->pointerX = event.xmotion.x_root;
        window->pointerY = event.xmotion.y_root;
    } else if (event.type == ButtonPress || event.type == ButtonRelease) {
        window->pointerKnown = true;
        window->pointerX = event.xbutton.x_root;
        window->pointerY = event.xbutton.y_root;
    }
#endif
}

// The client position of a mouse event, measured from where the window is
// now. The X server measured SDL's position from where the window was when
// the pointer moved, which during a drag is often a move or two behind; the
// pointer's screen position less the window's present one is what the
// window procedure needs to keep the grabbed point under the cursor.
static LPARAM MousePoint(WindowHandle window, int x, int y) {
    if (window->pointerKnown) {
        window->pointerKnown = false;
        int windowX = 0, windowY = 0;
        SDL_GetWindowPosition(window->window, &windowX, &windowY);
        x = window->pointerX - windowX;
        y = window->pointerY - windowY;
    }
    return MakePointParam(x, y);
}

// Turns one SDL event into the messages the window procedure expects.
static void TranslateEvent(WindowHandle window, const SDL_Event& event) {
    switch (event.type) {
    case SDL_SYSWMEVENT:
        NotePointer(window, event.syswm.msg);
        break;
    case SDL_KEYDOWN: {
        WPARAM key = VirtualKeyOf(event.key.keysym);
        // lParam: repeat count 1, bit 30 set when the key was already down.
        LPARAM keyData = 1 | (event.key.repeat ? (LPARAM)1 << 30 : 0);
        if (key) QueueMessage(window, WM_KEYDOWN, key, keyData);
        break;
    }
    case SDL_MOUSEMOTION:
        window->buttons = event.motion.state;
        QueueMessage(window, WM_MOUSEMOVE, KeyStateFlags(event.motion.state),
                     MousePoint(window, event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        uint32_t mask = SDL_BUTTON(event.button.button);
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        window->buttons = down ? (window->buttons | mask) : (window->buttons & ~mask);
        LPARAM point = MousePoint(window, event.button.x, event.button.y);
        if (event.button.button == SDL_BUTTON_LEFT) {
            QueueMessage(window, down ? WM_LBUTTONDOWN : WM_LBUTTONUP,
                         KeyStateFlags(window->buttons), point);
        }
        break;
    }
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_MOVED) {
            // A move by the desktop or the user. SDL has taken in every X event
            // waiting, so the window's present position is newer than the
            // event's own.
            SDL_Point position = ClientPosition(window);
            QueueMessage(window, WM_MOVE, 0, MakePointParam(position.x, position.y));
        } else if (event.window.event == SDL_WINDOWEVENT_CLOSE && !window->closeSent) {
            window->closeSent = true;
            QueueMessage(window, WM_CLOSE, 0, 0);
        }
        break;
    case SDL_QUIT:
        // Also what SIGINT and SIGTERM become: the program closes as usual.
        if (!window->closeSent) {
            window->closeSent = true;
            QueueMessage(window, WM_CLOSE, 0, 0);
        }
        break;
    default:
        break;
    }
}

bool PeekWindowMessage(WindowHandle window, WindowMessage* message) {
    if (!window) return false;
    SDL_Event event;
    while (MessageQueue.count == 0 && window->window && SDL_PollEvent(&event)) {
        TranslateEvent(window, event);
    }
    if (MessageQueue.count == 0) return false;
    *message = MessageQueue.entries[MessageQueue.first];
    MessageQueue.first = (MessageQueue.first + 1) % MESSAGE_QUEUE_SIZE;
    MessageQueue.count--;
    return true;
}

LRESULT DispatchWindowMessage(const WindowMessage* message) {
    WindowHandle window = message->window;
    if (!window || !window->procedure) return 0;
    return window->procedure(window, message->message, message->wParam, message->lParam);
}

LRESULT DefaultWindowProcedure(WindowHandle window, uint32_t message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) DestroyMainWindow(window);
    return 0;
}

// >> OpenGL context

PlatformGLContext* CreateGLContext(WindowHandle window) {
    if (!window || !window->window) return nullptr;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GLContext context = SDL_GL_CreateContext(window->window);
    if (!context) {
        // With a profile SDL asks for OpenGL 2.1 at least, which a 1.x driver
        // refuses; without a profile it asks for no version, and the driver
        // gives the context it has: the fixed-function pipeline needs no more.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
        context = SDL_GL_CreateContext(window->window);
    }
    if (!context) return nullptr;
    return new PlatformGLContext{context};
}

bool MakeGLContextCurrent(WindowHandle window, PlatformGLContext* context) {
    if (!context) return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    if (!window || !window->window) return false;
    return SDL_GL_MakeCurrent(window->window, context->context) == 0;
}

void DeleteGLContext(PlatformGLContext* context) {
    if (!context) return;
    SDL_GL_DeleteContext(context->context);
    delete context;
}

void SwapWindowBuffers(WindowHandle window) {
    if (window && window->window) SDL_GL_SwapWindow(window->window);
}

// The swap-interval control handed out under its desktop name.
static int SetSwapInterval(int interval) {
    return SDL_GL_SetSwapInterval(interval) == 0;
}

void* GetGLProcAddress(const char* name) {
    if (strcmp(name, "wglSwapIntervalEXT") == 0) return (void*)&SetSwapInterval;
    return SDL_GL_GetProcAddress(name);
}

// >> Message boxes and links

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

void OpenWithShell(WindowHandle, const char*, const char* address, int) {
    SDL_OpenURL(address);
}
