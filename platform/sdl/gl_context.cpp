// gl_context.cpp - the OpenGL context over SDL2: the context on the main
// window, making it current, swapping buffers, and the entry points fetched
// by name (the swap interval under its desktop name wglSwapIntervalEXT).
//
// Over: SDL_GL_CreateContext, SDL_GL_MakeCurrent, SDL_GL_SwapWindow,
// SDL_GL_SetSwapInterval, SDL_GL_GetProcAddress.
//
// Limitations: the compatibility profile is asked for first, then no profile,
// so a driver that offers only OpenGL 1.x still gives a context (the
// fixed-function look, without the shader). GLX hands out a pointer for any
// name, so the system checks the GL version before it calls an entry point.
// Under Xvfb there is no vertical retrace and the swap interval call fails.
//
// Depends on: SDL2's video subsystem and its GL loader; the window record of
// sdl_window.h.
#include <SDL.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/sdl/sdl_window.h"

// The GL context record.
struct PlatformGLContext {
    SDL_GLContext context; // SDL's context
};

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
