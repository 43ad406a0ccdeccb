// window.cpp (Win32) - the one window over user32, its OpenGL context over WGL,
// message boxes and links.
//
// The window class's procedure is the system's own window procedure: every
// message reaches it as Windows sends it, with Windows' wParam/lParam packing
// and virtual-key codes, and what it does not handle it passes on to
// DefWindowProcA through DefaultWindowProcedure. A window handle of the
// platform layer is the HWND itself.
//
// Over: RegisterClassA, CreateWindowExA (WS_POPUP), GetSystemMetrics,
// SetWindowPos, ShowWindow, DestroyWindow, SetCapture, ReleaseCapture
// (WM_CAPTURECHANGED comes from Windows), PeekMessageA, TranslateMessage,
// DispatchMessageA, DefWindowProcA; ChoosePixelFormat, SetPixelFormat,
// wglCreateContext, wglMakeCurrent, wglGetProcAddress, SwapBuffers;
// MessageBoxA; ShellExecuteA.
// Limitations: the window is centred on the primary display (SM_CXSCREEN);
// the letter keys follow their labels (virtual-key codes of the layout).
// Depends on: user32, gdi32, opengl32, shell32.
#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

static_assert(sizeof(WindowHandle) == sizeof(HWND), "a window handle is an HWND");
static_assert(sizeof(WPARAM) == sizeof(UINT_PTR) && sizeof(LPARAM) == sizeof(LONG_PTR),
              "message parameters have the Windows layout");

// The GL context record: the rendering context and the window's own device
// context (the class has CS_OWNDC, so the DC lives as long as the window).
struct PlatformGLContext {
    HGLRC context; // WGL rendering context
    HDC dc;        // the window's device context
};

// The registered class's procedure and the device context handed out.
struct Win32WindowRecord {
    WindowProcedure procedure; // the system's window procedure
    HWND window;               // the main window; null before it exists
    HDC dc;                    // its device context once a GL context was made
};
static Win32WindowRecord Win32Window;

// The HWND of a platform window handle.
static HWND WindowOf(WindowHandle window) {
    return reinterpret_cast<HWND>(window);
}

// >> Window

// The class's window procedure: hands every message to the system's procedure.
static LRESULT CALLBACK ClassWindowProcedure(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (!Win32Window.procedure) return DefWindowProcA(window, message, wParam, lParam);
    return Win32Window.procedure(reinterpret_cast<WindowHandle>(window), message, wParam, lParam);
}

// Registers the class: CS_OWNDC, the procedure, the icon resource and the arrow cursor.
bool RegisterWindowClass(const char* className, WindowProcedure procedure, int iconId) {
    Win32Window.procedure = procedure;
    WNDCLASSA windowClass = {};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = ClassWindowProcedure;
    windowClass.hInstance = nullptr;
    windowClass.hIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(iconId));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className;
    return RegisterClassA(&windowClass) != 0;
}

// The borderless popup with its title, at (x, y) on the screen.
WindowHandle CreateMainWindow(const char* className, const char* title, int x, int y, int width,
                              int height) {
    HWND window =
        CreateWindowExA(WS_EX_APPWINDOW, className, title,
                        WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU, x,
                        y, width, height, nullptr, nullptr, nullptr, nullptr);
    Win32Window.window = window;
    return reinterpret_cast<WindowHandle>(window);
}

// SetCapture: moves and the release reach the window wherever the pointer is.
void CaptureMouse(WindowHandle window) {
    if (window) SetCapture(WindowOf(window));
}

// ReleaseCapture; Windows then sends WM_CAPTURECHANGED itself.
void ReleaseMouse() {
    ReleaseCapture();
}

// Windows moves the window itself as the window procedure asks; no test needed.
void SetWindowDragTest(WindowHandle, DragTestFunction) {}

// GetSystemMetrics of the primary screen.
void GetScreenSize(int* width, int* height) {
    *width = GetSystemMetrics(SM_CXSCREEN);
    *height = GetSystemMetrics(SM_CYSCREEN);
}

// ShowWindow with the show command.
void ShowMainWindow(WindowHandle window, int showCommand) {
    if (window) ShowWindow(WindowOf(window), showCommand);
}

// A destroyed window counts as minimised: there is nothing to draw into.
bool IsWindowMinimised(WindowHandle window) {
    HWND handle = WindowOf(window);
    return !handle || !IsWindow(handle) || IsIconic(handle);
}

// GetWindowRect; false when there is no window.
bool GetWindowRectangle(WindowHandle window, WindowRect* rect) {
    RECT r;
    if (!window || !GetWindowRect(WindowOf(window), &r)) return false;
    *rect = {r.left, r.top, r.right, r.bottom};
    return true;
}

// SetWindowPos; Windows sends WM_MOVE with the new client position itself.
bool SetWindowPlacement(WindowHandle window, intptr_t insertAfter, int x, int y, int width,
                        int height, uint32_t flags) {
    if (!window) return false;
    return SetWindowPos(WindowOf(window), reinterpret_cast<HWND>(insertAfter), x, y, width, height,
                        flags) != 0;
}

// Releases the window's device context, then DestroyWindow; 0 when it was gone.
int DestroyMainWindow(WindowHandle window) {
    HWND handle = WindowOf(window);
    if (!handle) return 0;
    if (Win32Window.dc && handle == Win32Window.window) {
        ReleaseDC(handle, Win32Window.dc);
        Win32Window.dc = nullptr;
    }
    return DestroyWindow(handle) ? 1 : 0;
}

// >> Message pump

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

// >> OpenGL context

// GetDC, ChoosePixelFormat and SetPixelFormat with the program's descriptor
// (RGBA 32, depth 24, stencil 8, double buffer), wglCreateContext.
PlatformGLContext* CreateGLContext(WindowHandle window) {
    HWND handle = WindowOf(window);
    if (!handle) return nullptr;
    HDC dc = GetDC(handle);
    PIXELFORMATDESCRIPTOR descriptor = {};
    descriptor.nSize = sizeof descriptor;
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 32;
    descriptor.cDepthBits = 24;
    descriptor.cStencilBits = 8;
    descriptor.iLayerType = PFD_MAIN_PLANE;
    int format = ChoosePixelFormat(dc, &descriptor);
    SetPixelFormat(dc, format, &descriptor);
    HGLRC context = wglCreateContext(dc);
    if (!context) {
        ReleaseDC(handle, dc);
        return nullptr;
    }
    if (handle == Win32Window.window) Win32Window.dc = dc;
    return new PlatformGLContext{context, dc};
}

// wglMakeCurrent on the window's device context; (null, null) releases.
bool MakeGLContextCurrent(WindowHandle window, PlatformGLContext* context) {
    if (!context) return wglMakeCurrent(nullptr, nullptr) != 0;
    if (!window) return false;
    return wglMakeCurrent(context->dc, context->context) != 0;
}

// wglDeleteContext and the record.
void DeleteGLContext(PlatformGLContext* context) {
    if (!context) return;
    wglDeleteContext(context->context);
    delete context;
}

// SwapBuffers of the window's device context.
void SwapWindowBuffers(WindowHandle window) {
    HWND handle = WindowOf(window);
    if (!handle || !IsWindow(handle)) return;
    HDC dc = handle == Win32Window.window && Win32Window.dc ? Win32Window.dc : GetDC(handle);
    SwapBuffers(dc);
}

// wglGetProcAddress; some drivers answer a missing name with 1, 2, 3 or -1.
void* GetGLProcAddress(const char* name) {
    PROC address = wglGetProcAddress(name);
    intptr_t value = reinterpret_cast<intptr_t>(address);
    if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) return nullptr;
    return reinterpret_cast<void*>(address);
}

// >> Message boxes and links

// MessageBoxA with the window as owner.
void ShowMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t type) {
    MessageBoxA(WindowOf(owner), text, caption, type);
}

// ShellExecuteA with the verb; the result is not examined.
void OpenWithShell(WindowHandle owner, const char* verb, const char* address, int showCommand) {
    ShellExecuteA(WindowOf(owner), verb, address, nullptr, nullptr, showCommand);
}
