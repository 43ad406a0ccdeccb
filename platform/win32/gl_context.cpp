// gl_context.cpp (Win32) - the OpenGL context over WGL: the pixel format on
// the window's own device context, the context, making it current, swapping
// buffers, and the entry points fetched by name.
//
// Over: GetDC, ChoosePixelFormat, SetPixelFormat, wglCreateContext,
// wglMakeCurrent, wglDeleteContext, SwapBuffers, wglGetProcAddress.
// Limitations: the main window's device context is kept in the window record
// (the class has CS_OWNDC) and released as the window is destroyed.
// Depends on: gdi32, opengl32; the window record of win32_window.h.
#include "platform/win32/win32_window.h"

// The GL context record: the rendering context and the window's own device
// context (the class has CS_OWNDC, so the DC lives as long as the window).
struct PlatformGLContext {
    HGLRC context; // WGL rendering context
    HDC dc;        // the window's device context
};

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
