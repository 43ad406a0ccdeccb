// window.cpp - the null window backend: no window, no GL context, no display.
// Every request is recorded in NullWindow so unit tests can see what the
// system asked for; messages come from NullPostMessage.
//
// Limitations: nothing is drawn; GL calls go to whatever GL the test links.
// Depends on: nothing but the standard library.
#include <cstring>

#include "platform/null/null_window.h"
#include "platform/platform.h"

// A fresh record, as after NullResetWindow.
static NullWindowRecord FreshNullWindow() {
    NullWindowRecord record = {};
    record.screenWidth = 1920;
    record.screenHeight = 1080;
    return record;
}

NullWindowRecord NullWindow = FreshNullWindow();

// The one window the backend hands out; its address is the handle.
struct PlatformWindow {
    int unused; // the record carries no state: NullWindow does
};
static PlatformWindow TheWindow;

// The one context the backend hands out.
struct PlatformGLContext {
    int unused; // no state
};
static PlatformGLContext TheContext;

void NullResetWindow() {
    NullWindow = FreshNullWindow();
}

void NullPostMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
    NullWindow.queue.push_back({&TheWindow, message, wParam, lParam});
}

// True when the handle is the live window.
static bool IsLiveWindow(WindowHandle window) {
    return window == &TheWindow && NullWindow.created && !NullWindow.destroyed;
}

// >> Window

bool RegisterWindowClass(const char* className, WindowProcedure procedure, int iconId) {
    NullWindow.className = className;
    NullWindow.procedure = procedure;
    NullWindow.iconId = iconId;
    NullWindow.events.push_back("RegisterWindowClass");
    return true;
}

WindowHandle CreateMainWindow(const char* className, const char* title, int x, int y, int width,
                              int height) {
    NullWindow.events.push_back("CreateMainWindow");
    if (NullWindow.className != className) return nullptr;
    NullWindow.title = title;
    NullWindow.created = true;
    NullWindow.destroyed = false;
    NullWindow.rect = {x, y, x + width, y + height};
    return &TheWindow;
}

void CaptureMouse(WindowHandle window) {
    NullWindow.events.push_back("CaptureMouse");
    NullWindow.mouseCaptures++;
    NullWindow.mouseHeld = IsLiveWindow(window);
}

// As on the desktop, letting a held mouse go tells the window procedure.
void ReleaseMouse() {
    NullWindow.events.push_back("ReleaseMouse");
    NullWindow.mouseReleases++;
    bool held = NullWindow.mouseHeld;
    NullWindow.mouseHeld = false;
    if (held && NullWindow.procedure) NullWindow.procedure(&TheWindow, WM_CAPTURECHANGED, 0, 0);
}

void NullTakeMouseAway() {
    if (!NullWindow.mouseHeld) return;
    NullWindow.mouseHeld = false;
    if (NullWindow.procedure) NullWindow.procedure(&TheWindow, WM_CAPTURECHANGED, 0, 1);
}

void SetWindowDragTest(WindowHandle, DragTestFunction test) {
    NullWindow.dragTest = test;
}

void GetScreenSize(int* width, int* height) {
    *width = NullWindow.screenWidth;
    *height = NullWindow.screenHeight;
}

void ShowMainWindow(WindowHandle window, int showCommand) {
    if (!IsLiveWindow(window)) return;
    NullWindow.showCommands.push_back(showCommand);
    NullWindow.minimised = showCommand == SW_MINIMIZE;
    NullWindow.events.push_back("ShowMainWindow");
}

bool IsWindowMinimised(WindowHandle window) {
    return !IsLiveWindow(window) || NullWindow.minimised;
}

bool GetWindowRectangle(WindowHandle window, WindowRect* rect) {
    if (!IsLiveWindow(window)) return false;
    *rect = NullWindow.rect;
    return true;
}

bool SetWindowPlacement(WindowHandle window, intptr_t insertAfter, int x, int y, int width,
                        int height, uint32_t flags) {
    if (!IsLiveWindow(window)) return false;
    NullWindow.placements.push_back({insertAfter, x, y, width, height, flags});
    WindowRect& rect = NullWindow.rect;
    if (!(flags & SWP_NOSIZE)) {
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
    }
    if (!(flags & SWP_NOMOVE)) {
        int w = rect.right - rect.left, h = rect.bottom - rect.top;
        rect = {x, y, x + w, y + h};
    }
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST) NullWindow.topMost = true;
        if (insertAfter == HWND_NOTOPMOST) NullWindow.topMost = false;
    }
    // As on the desktop, a move or resize reports the new client position
    // to the window procedure before the call returns.
    if ((!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) && NullWindow.procedure)
        NullWindow.procedure(window, WM_MOVE, 0, MakePointParam(rect.left, rect.top));
    return true;
}

int DestroyMainWindow(WindowHandle window) {
    NullWindow.events.push_back("DestroyMainWindow");
    if (!IsLiveWindow(window)) return 0;
    if (NullWindow.procedure) NullWindow.procedure(window, WM_DESTROY, 0, 0);
    NullWindow.destroyed = true;
    return 1;
}

bool PeekWindowMessage(WindowHandle window, WindowMessage* message) {
    if (window != &TheWindow || NullWindow.queue.empty()) return false;
    *message = NullWindow.queue.front();
    NullWindow.queue.erase(NullWindow.queue.begin());
    return true;
}

LRESULT DispatchWindowMessage(const WindowMessage* message) {
    if (!NullWindow.procedure) return 0;
    return NullWindow.procedure(message->window, message->message, message->wParam,
                                message->lParam);
}

LRESULT DefaultWindowProcedure(WindowHandle window, uint32_t message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) DestroyMainWindow(window);
    return 0;
}

// >> OpenGL context

PlatformGLContext* CreateGLContext(WindowHandle window) {
    NullWindow.events.push_back("CreateGLContext");
    if (!IsLiveWindow(window) || NullWindow.refuseContext) return nullptr;
    NullWindow.contextCreated = true;
    return &TheContext;
}

bool MakeGLContextCurrent(WindowHandle window, PlatformGLContext* context) {
    NullWindow.events.push_back(context ? "MakeGLContextCurrent" : "ReleaseGLContext");
    NullWindow.contextCurrent = context && IsLiveWindow(window);
    return context == nullptr || NullWindow.contextCurrent;
}

void DeleteGLContext(PlatformGLContext*) {
    NullWindow.events.push_back("DeleteGLContext");
    NullWindow.contextDeleted = true;
}

void SwapWindowBuffers(WindowHandle window) {
    if (IsLiveWindow(window)) NullWindow.swapCount++;
}

// Records the swap interval asked for.
static int RecordSwapInterval(int interval) {
    NullWindow.swapIntervals.push_back(interval);
    NullWindow.events.push_back("SwapInterval" + std::to_string(interval));
    return 1;
}

void* GetGLProcAddress(const char* name) {
    if (NullWindow.offerSwapInterval && strcmp(name, "wglSwapIntervalEXT") == 0) {
        return (void*)&RecordSwapInterval;
    }
    return nullptr;
}

// >> Message boxes and links

void ShowMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t type) {
    NullWindow.messageBoxes.push_back({text, caption, type, owner == &TheWindow});
    NullWindow.events.push_back(std::string("MessageBox ") + caption);
}

void OpenWithShell(WindowHandle, const char*, const char* address, int) {
    NullWindow.openedLinks.push_back(address);
}
