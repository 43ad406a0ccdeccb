// gl.h - the OpenGL 1.1 fixed-function interface, GLU, and the types of the
// optional GL 2.0 shading entry points, for the system code. The system calls
// GL directly; the context it draws into comes from platform.h.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
