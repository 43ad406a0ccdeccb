// recording_gl.h - a stand-in for the GL calls of the overlay drawing: each
// call is recorded instead of drawn, so tests can read the quads, colours and
// texture uploads a function issues without a GL context. Linking
// recording_gl.cpp into a test executable puts its definitions in front of
// the driver's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One recorded GL call: its name and its arguments as numbers.
struct GlCall {
    std::string name;         // the GL function, e.g. "glVertex2i"
    std::vector<double> args; // its arguments in order
};

// One recorded texture upload.
struct GlUpload {
    std::string name;           // "glTexImage2D" or "gluBuild2DMipmaps"
    int32_t components;         // internal format / component count
    int32_t width;              // texels per row
    int32_t height;             // rows
    uint32_t format;            // GL pixel format
    int32_t unpackAlignment;    // GL_UNPACK_ALIGNMENT at the upload
    std::vector<uint8_t> bytes; // width * height * channels bytes as read
};

// Everything recorded since the last ResetGlRecording.
extern std::vector<GlCall> GlCalls;
extern std::vector<GlUpload> GlUploads;

// Behaviour of the recorded driver.
struct GlDriverModel {
    bool rejectClampToEdge; // GL_CLAMP_TO_EDGE gives GL_INVALID_ENUM (an OpenGL 1.1 driver)
    const char* version;    // what glGetString(GL_VERSION) returns (may be null)
    uint32_t pendingError;  // an error left over from before, reported by the next glGetError
};
extern GlDriverModel GlDriver;

// Clears the records and restores the default driver ("2.1 Mesa", clamp to edge).
void ResetGlRecording();

// The recorded calls of one name.
std::vector<GlCall> GlCallsNamed(const char* name);

// The vertices of all recorded glVertex2i calls, as (x, y) pairs.
std::vector<std::pair<int, int>> GlVertices();
