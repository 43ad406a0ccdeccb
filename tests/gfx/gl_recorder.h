// gl_recorder.h - a recording layer in place of OpenGL 1.1 and GLU: the GL
// functions the render state switch, the room, the frame image and the frame
// composition call are defined here and only write down each call with its
// arguments, so a test can read exactly which calls a function issued and in
// what order. Linked instead of the GL library.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// One recorded call: the function's name and its arguments as numbers
// (array arguments such as glLightfv's are spread out in order).
struct GlCall {
    std::string name;         // e.g. "glEnable"
    std::vector<double> args; // the arguments in order
};

// One recorded glTexImage2D upload with a copy of its texels.
struct GlUpload {
    int32_t internalFormat;     // components or internal format
    int32_t width;              // texels per row
    int32_t height;             // rows
    uint32_t format;            // pixel format
    std::vector<uint8_t> bytes; // width x height x channels bytes
};

// Everything recorded since the last ResetGl.
extern std::vector<GlCall> GlLog;
extern std::vector<GlUpload> GlUploads;

// Forgets the records and restarts the texture and list names at 1.
void ResetGl();

// Adds a call to the log; also used by test stand-ins to mark their place.
void RecordGl(const char* name, std::initializer_list<double> args = {});

// The recorded calls of one name, in order.
std::vector<GlCall> GlCallsNamed(const char* name);

// The names of all recorded calls, in order.
std::vector<std::string> GlCallNames();

// Position of the first call of that name at or after start; -1 when none.
int GlFind(const char* name, int start = 0);
