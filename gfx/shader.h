// shader.h - the optional per-pixel lighting and reflection program the
// scenes are drawn with when the driver offers GL 2.0 shading.
#pragma once

#include <cstdint>

#include "platform/gl.h"
#include "platform/platform.h"

// The fifteen entry points fetched by name at start-up, in fetch order; all
// null until LoadShaderEntryPoints has run.
struct ShaderEntryPointsRecord {
    PFNGLCREATEPROGRAMPROC glCreateProgram;           // building the program
    PFNGLUSEPROGRAMPROC glUseProgram;                 // binding and unbinding it
    PFNGLUNIFORM1FPROC glUniform1f;                   // setting reflex each frame
    PFNGLGETPROGRAMINFOLOGPROC glGetProgramInfoLog;   // not called
    SwapIntervalFunction wglSwapIntervalEXT;          // swap-interval control
    PFNGLCREATESHADERPROC glCreateShader;             // compiling
    PFNGLGETPROGRAMIVPROC glGetProgramiv;             // reading the link status
    PFNGLGETSHADERINFOLOGPROC glGetShaderInfoLog;     // not called
    PFNGLGETUNIFORMLOCATIONPROC glGetUniformLocation; // locating reflex
    PFNGLGETATTRIBLOCATIONPROC glGetAttribLocation;   // not called
    PFNGLLINKPROGRAMPROC glLinkProgram;               // linking
    PFNGLSHADERSOURCEPROC glShaderSource;             // compiling
    PFNGLGETSHADERIVPROC glGetShaderiv;               // reading the compile status
    PFNGLATTACHSHADERPROC glAttachShader;             // building the program
    PFNGLCOMPILESHADERPROC glCompileShader;           // compiling
};
extern ShaderEntryPointsRecord ShaderEntryPoints;

// 1 when scenes are drawn with the reflection program, else 0.
extern int32_t ShaderEnabled;
// The GL program name; 0 when there is none.
extern uint32_t ReflectionProgram;
// Location of the "reflex" uniform in ReflectionProgram.
extern int32_t ReflexLocation;

// Fetches the entry points. Returns null when every shading entry point was
// found (and the context offers GL 2.0), else the name of the first missing
// one; fills wglSwapIntervalEXT whenever that one was found.
const char* LoadShaderEntryPoints();

// The vertex and fragment shader of the reflection program in one text: a
// shared first line, then "#vert" and the vertex stage, then "#frag" and the
// fragment stage (760 characters).
extern const char ReflectionShaderText[];

// Compiles and links the reflection program from ReflectionShaderText and
// leaves it bound; returns its name or 0.
uint32_t BuildReflectionProgram();

// Splits a combined shader text at its "#vert" and "#frag" (or "#pix")
// markers, with the text before "#vert" shared by both stages, then compiles,
// links and binds the program; returns its name or 0.
uint32_t BuildShaderProgram(const char* text);

// Compiles one shader of type (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER) from
// count pieces of explicit lengths; returns the shader name or 0.
uint32_t CompileShaderSection(uint32_t type, int32_t count, const char* const* strings,
                              const int32_t* lengths);
