// gl_recorder.h - OpenGL 1.1 and GLU recorded instead of drawn, for test
// programs and benchmarks that run drawing code without a context. Every GL
// and GLU function the system calls is defined in gl_recorder.cpp; linked
// before the GL library (or without it), those definitions take the calls.
//
// What is recorded:
// - every call with its name and its arguments as numbers (array arguments
//   such as glLightfv's spread out in order) and its pointer argument (vertex
//   array, index list, texels), kept in a fixed log so that recording never
//   allocates; calls past its capacity are counted only;
// - the modelview matrix stack as GL keeps it (glPushMatrix, glPopMatrix,
//   glLoadIdentity, glTranslatef, glScalef, glRotatef while GL_MODELVIEW is
//   the matrix mode; glOrtho, gluPerspective and gluLookAt are logged only),
//   with each glDrawElements kept together with the matrix it was drawn with;
// - texture uploads with a copy of their texels as GL reads them;
// - a modelled driver: its version string, an error left from before, and
//   whether it refuses GL_CLAMP_TO_EDGE (an OpenGL 1.1 driver).
//
// Glossary: log - the calls in order since ResetGl; draw - one glDrawElements
// with the matrix and vertex array in force; depth - modelview pushes minus
// pops since ResetGl.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

constexpr int GL_LOG_CAPACITY = 65536; // calls kept in the log; later ones are counted only
constexpr int GL_CALL_ARGS = 9;        // numbers one call keeps at most (gluLookAt's nine)
constexpr int GL_DRAW_CAPACITY = 2048; // draws kept with their matrix; later ones are counted only
constexpr int GL_STACK_DEPTH = 32;     // modelview stack entries (GL guarantees 32)

// >> Records

// One call as the log keeps it (filled without allocating).
struct GlLogEntry {
    const char* name;          // the function's name, or a test's own mark
    int32_t argCount;          // numbers in args
    double args[GL_CALL_ARGS]; // the arguments in order
    const void* pointer;       // the array argument, null for none
};

// One glDrawElements as the drawing code issued it.
struct GlDrawRecord {
    uint32_t mode;       // GL_QUADS or GL_TRIANGLES
    int32_t count;       // number of indices
    uint32_t type;       // GL_UNSIGNED_INT or GL_UNSIGNED_BYTE
    const void* indices; // the index list
    const void* mesh;    // the array of the last glInterleavedArrays
    double matrix[16];   // modelview at the call, column-major, relative to ResetGl
    float translate[3];  // arguments of the last glTranslatef
    float scale[3];      // arguments of the last glScalef
};

// Everything the recorder has seen since ResetGl.
struct GlRecorderRecord {
    bool keep;                            // calls are logged and followed, not only counted
    int32_t callCount;                    // calls made (also past the log's capacity)
    GlLogEntry calls[GL_LOG_CAPACITY];    // the first calls, in order
    int32_t drawCount;                    // glDrawElements calls (also past the capacity)
    GlDrawRecord draws[GL_DRAW_CAPACITY]; // the first draws
    uint32_t matrixMode;                  // GL_MODELVIEW, GL_PROJECTION or GL_TEXTURE
    int32_t depth;                        // modelview pushes minus pops
    int32_t lowestDepth;                  // the smallest depth reached (below 0: a stray pop)
    int32_t nonFinite;                    // glTranslatef/glScalef/glRotatef arguments not finite
    int32_t badFormats;                   // glInterleavedArrays calls not GL_N3F_V3F, stride 0
    double stack[GL_STACK_DEPTH][16];     // the modelview stack; stack[depth] is current
    const void* mesh;                     // array of the last glInterleavedArrays
    float translate[3];                   // last glTranslatef
    float scale[3];                       // last glScalef
};
extern GlRecorderRecord GlRecorder;

// One texture upload (glTexImage2D or gluBuild2DMipmaps) with its texels.
struct GlUpload {
    std::string name;           // "glTexImage2D" or "gluBuild2DMipmaps"
    int32_t components;         // internal format or component count
    int32_t width;              // texels per row
    int32_t height;             // rows
    uint32_t format;            // pixel format
    int32_t unpackAlignment;    // GL_UNPACK_ALIGNMENT at the upload
    std::vector<uint8_t> bytes; // width x height x channels bytes as GL reads them
};
extern std::vector<GlUpload> GlUploads;

// Behaviour of the modelled driver.
struct GlDriverModel {
    bool rejectClampToEdge; // GL_CLAMP_TO_EDGE gives GL_INVALID_ENUM (an OpenGL 1.1 driver)
    const char* version;    // what glGetString(GL_VERSION) returns (may be null)
    uint32_t pendingError;  // an error left over from before, reported by the next glGetError
};
extern GlDriverModel GlDriver;

// One recorded call as the queries hand it out.
struct GlCall {
    std::string name;         // e.g. "glEnable"
    std::vector<double> args; // the arguments in order
    const void* pointer;      // the array argument, null for none
};

// >> Recording

// Forgets everything: empty log and uploads, identity modelview at depth 0,
// texture and list names from 1 again, the default driver ("2.1 Mesa",
// clamp to edge, no error). keep false: calls are only counted (with the
// depth and the argument checks), neither logged nor followed through the
// matrix stack, so that recording costs next to nothing in a benchmark.
void ResetGl(bool keep = true);

// Adds a call to the log; also used by test doubles to mark their place.
// The name must stay valid until the next ResetGl (a string literal).
void RecordGl(const char* name, std::initializer_list<double> args = {});

// >> Queries (those handing out vectors allocate: call them after the code under test)

// The logged calls in order.
std::vector<GlCall> GlCalls();

// The logged calls of one name, in order.
std::vector<GlCall> GlCallsNamed(const char* name);

// The names of all logged calls, in order.
std::vector<std::string> GlCallNames();

// Position of the first logged call of that name at or after start; -1 when none.
int GlFind(const char* name, int start = 0);

// The index-th logged call of that name, as the log keeps it; null when none.
const GlLogEntry* GlFindCall(const char* name, int index = 0);

// The vertices of all logged glVertex2i calls, as (x, y) pairs.
std::vector<std::pair<int, int>> GlVertices();

// True when the modelview is back at depth 0 and still the identity it started as.
bool GlMatrixIsIdentity();
