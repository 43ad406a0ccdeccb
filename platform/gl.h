// gl.h - the OpenGL 1.1 fixed-function interface, GLU, and the types of the
// optional GL 2.0 shading entry points, for the system code. The system calls
// GL directly; the context it draws into comes from platform.h.
#pragma once

// Windows' GL headers need three of its macros; defined here they keep
// <windows.h> out of the system code. The GL functions are then called through
// the import library's stubs, which also lets tests link recording stand-ins.
#if defined(_WIN32) && !defined(APIENTRY)
#define APIENTRY __stdcall
#endif
#if defined(_WIN32) && !defined(WINGDIAPI)
#define WINGDIAPI
#endif
#if defined(_WIN32) && !defined(CALLBACK)
#define CALLBACK __stdcall
#endif

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
