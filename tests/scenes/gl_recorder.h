// gl_recorder.h - a stand-in for the OpenGL calls the scenes make. It keeps a
// log of the calls instead of drawing, so the tests (and the benchmarks) run
// the scenes' draws without a context and can check what they asked for.
#pragma once

#include <cstdint>

enum GlRecordedOp : int32_t {
    GL_OP_PUSH_MATRIX = 1,
    GL_OP_POP_MATRIX,
    GL_OP_SCALE,
    GL_OP_ROTATE,
    GL_OP_TRANSLATE,
    GL_OP_INTERLEAVED_ARRAYS,
    GL_OP_DRAW_ELEMENTS,
};

// One recorded call.
struct GlRecordedCall {
    int32_t op;          // GL_OP_...
    float args[4];       // scale x, y, z; rotate angle, x, y, z; translate x, y, z
    uint32_t mode;       // glDrawElements mode; glInterleavedArrays format
    int32_t count;       // glDrawElements count; glInterleavedArrays stride
    uint32_t type;       // glDrawElements index type
    const void* pointer; // index list or vertex array
};

constexpr int GL_LOG_CAPACITY = 64;

// The calls since the last ResetGlLog; calls past the capacity are counted only.
struct GlLogRecord {
    GlRecordedCall calls[GL_LOG_CAPACITY]; // the first calls, in order
    int32_t count;                         // calls made, even past the capacity
    int32_t depth;                         // push minus pop
    int32_t lowestDepth;                   // the least depth seen (negative: a pop too many)
};
extern GlLogRecord GlLog;

// Empties the log.
void ResetGlLog();

// The index-th recorded call of the given op, or null.
const GlRecordedCall* FindGlCall(int32_t op, int index = 0);
