// window.cpp - the desktop window over SDL2: the one borderless window with
// its icon and X11 class, the OpenGL context on it, the message pump that
// turns SDL events into window messages with virtual-key codes and packed
// positions, placement, message boxes and links.
//
// The system sees a window procedure that receives WM_ messages; this unit
// keeps a small queue because one SDL event may become a message and the
// system takes messages one at a time.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/icon.h"
#include "platform/platform.h"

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
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* sdlWindow = SDL_CreateWindow(
        title, x, y, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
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

    WindowHandle window = new PlatformWindow{sdlWindow, WindowClass.procedure, nullptr, 0, false};
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && strcmp(driver, "wayland") == 0)
        SDL_SetWindowHitTest(sdlWindow, WaylandHitTest, window);
    return window;
}

void SetWindowDragTest(WindowHandle window, DragTestFunction test) {
    if (window) window->dragTest = test;
}

void GetScreenSize(int* width, int* height) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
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
    int x, y, width, height;
    SDL_GetWindowPosition(window->window, &x, &y);
    SDL_GetWindowSize(window->window, &width, &height);
    *rect = {x, y, x + width, y + height};
    return true;
}

bool SetWindowPlacement(WindowHandle window, intptr_t insertAfter, int x, int y, int width,
                        int height, uint32_t flags) {
    if (!window || !window->window) return false;
    if (!(flags & SWP_NOSIZE)) SDL_SetWindowSize(window->window, width, height);
    if (!(flags & SWP_NOMOVE)) SDL_SetWindowPosition(window->window, x, y);
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST) SDL_SetWindowAlwaysOnTop(window->window, SDL_TRUE);
        if (insertAfter == HWND_NOTOPMOST) SDL_SetWindowAlwaysOnTop(window->window, SDL_FALSE);
    }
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

// The virtual-key code of an SDL key, or 0 for keys the system has no code for.
static WPARAM VirtualKeyOf(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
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

// Turns one SDL event into the messages the window procedure expects.
static void TranslateEvent(WindowHandle window, const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN: {
        WPARAM key = VirtualKeyOf(event.key.keysym.sym);
        // lParam: repeat count 1, bit 30 set when the key was already down.
        LPARAM keyData = 1 | (event.key.repeat ? (LPARAM)1 << 30 : 0);
        if (key) QueueMessage(window, WM_KEYDOWN, key, keyData);
        break;
    }
    case SDL_MOUSEMOTION:
        window->buttons = event.motion.state;
        QueueMessage(window, WM_MOUSEMOVE, KeyStateFlags(event.motion.state),
                     MakePointParam(event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        uint32_t mask = SDL_BUTTON(event.button.button);
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        window->buttons = down ? (window->buttons | mask) : (window->buttons & ~mask);
        if (event.button.button == SDL_BUTTON_LEFT) {
            QueueMessage(window, down ? WM_LBUTTONDOWN : WM_LBUTTONUP,
                         KeyStateFlags(window->buttons),
                         MakePointParam(event.button.x, event.button.y));
        }
        break;
    }
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_MOVED) {
            QueueMessage(window, WM_MOVE, 0,
                         MakePointParam(event.window.data1, event.window.data2));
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
    SDL_GLContext context = SDL_GL_CreateContext(window->window);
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
    // Without a display the message still reaches the user on the terminal.
    if (SDL_ShowSimpleMessageBox(flags, caption, text, parent) != 0) {
        fprintf(stderr, "%s %s\n", caption, text);
    }
}

void OpenWithShell(WindowHandle, const char*, const char* address, int) {
    SDL_OpenURL(address);
}
