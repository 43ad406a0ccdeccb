// standins_screenshot_shader.cpp - no reflection program, until the shader
// unit is in the library.
#include "gfx/shader.h"

ShaderEntryPointsRecord ShaderEntryPoints;
int32_t ShaderEnabled = 0;
uint32_t ReflectionProgram = 0;
int32_t ReflexLocation = -1;

// Reports the first entry point as missing.
const char* LoadShaderEntryPoints() {
    return "glCreateProgram";
}
// No program.
uint32_t BuildReflectionProgram() {
    return 0;
}
