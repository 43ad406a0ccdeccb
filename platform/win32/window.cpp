// window.cpp (Win32) - the one window over user32: the registered class
// whose procedure is the system's own window procedure, the borderless popup,
// the screen size, showing, minimised, placement, mouse capture and
// destruction.
//
// Every message reaches the system's procedure as Windows sends it, with
// Windows' wParam/lParam packing and virtual-key codes (events.cpp passes
// what it does not handle to DefWindowProcA). A window handle of the
// platform layer is the HWND itself.
//
// Over: RegisterClassA, LoadIconA, LoadCursorA, CreateWindowExA (WS_POPUP),
// GetSystemMetrics, ShowWindow, IsWindow, IsIconic, GetWindowRect,
// SetWindowPos, SetCapture, ReleaseCapture (WM_CAPTURECHANGED comes from
// Windows), ReleaseDC, DestroyWindow.
// Limitations: the window is centred on the primary display (SM_CXSCREEN);
// the letter keys follow their labels (virtual-key codes of the layout).
// Depends on: user32; the window record of win32_window.h.
#include "platform/win32/win32_window.h"

Win32WindowRecord Win32Window;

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
// A top-left corner moved onto the monitor's work area when it lies off it,
// so that the window's title and close control can be reached on a screen
// smaller than the window (where centring puts them above or left of the
// screen). A corner on the work area is left where it is.
static POINT KeepTopLeftOnMonitor(POINT corner, HMONITOR monitor) {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoA(monitor, &info)) return corner;
    const RECT& area = info.rcWork;
    if (corner.x < area.left) corner.x = area.left;
    if (corner.y < area.top) corner.y = area.top;
    if (corner.x >= area.right) corner.x = area.right - 1;
    if (corner.y >= area.bottom) corner.y = area.bottom - 1;
    return corner;
}

WindowHandle CreateMainWindow(const char* className, const char* title, int x, int y, int width,
                              int height) {
    POINT corner = KeepTopLeftOnMonitor({x, y}, MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY));
    x = corner.x;
    y = corner.y;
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
    HWND handle = WindowOf(window);
    if (!(flags & SWP_NOSIZE)) {
        // A new size keeps the corner on the monitor the window is on.
        RECT now;
        POINT corner = {x, y};
        if ((flags & SWP_NOMOVE) && GetWindowRect(handle, &now)) corner = {now.left, now.top};
        POINT kept =
            KeepTopLeftOnMonitor(corner, MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST));
        if (kept.x != corner.x || kept.y != corner.y || !(flags & SWP_NOMOVE)) {
            x = kept.x;
            y = kept.y;
            flags &= ~(uint32_t)SWP_NOMOVE;
        }
    }
    return SetWindowPos(handle, reinterpret_cast<HWND>(insertAfter), x, y, width, height, flags) !=
           0;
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
