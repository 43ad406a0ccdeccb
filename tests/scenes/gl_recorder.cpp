// gl_recorder.cpp - records the scenes' OpenGL calls instead of drawing.
#include "tests/scenes/gl_recorder.h"

#include "platform/gl.h"

GlLogRecord GlLog;

namespace {

// Appends a call to the log and returns it (or a scratch record when full).
GlRecordedCall& Record(int32_t op) {
    static GlRecordedCall overflow;
    GlRecordedCall& call = GlLog.count < GL_LOG_CAPACITY ? GlLog.calls[GlLog.count] : overflow;
    GlLog.count++;
    call = GlRecordedCall{};
    call.op = op;
    return call;
}

} // namespace

// Empties the log.
void ResetGlLog() {
    GlLog = GlLogRecord{};
}

// The index-th call of op among the recorded ones.
const GlRecordedCall* FindGlCall(int32_t op, int index) {
    const int32_t n = GlLog.count < GL_LOG_CAPACITY ? GlLog.count : GL_LOG_CAPACITY;
    for (int32_t i = 0; i < n; i++) {
        if (GlLog.calls[i].op == op && index-- == 0) return &GlLog.calls[i];
    }
    return nullptr;
}

// Records a push.
void glPushMatrix() {
    Record(GL_OP_PUSH_MATRIX);
    GlLog.depth++;
}

// Records a pop.
void glPopMatrix() {
    Record(GL_OP_POP_MATRIX);
    GlLog.depth--;
    if (GlLog.depth < GlLog.lowestDepth) GlLog.lowestDepth = GlLog.depth;
}

// Records a scale.
void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    GlRecordedCall& call = Record(GL_OP_SCALE);
    call.args[0] = x;
    call.args[1] = y;
    call.args[2] = z;
}

// Records a rotation.
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    GlRecordedCall& call = Record(GL_OP_ROTATE);
    call.args[0] = angle;
    call.args[1] = x;
    call.args[2] = y;
    call.args[3] = z;
}

// Records a translation.
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    GlRecordedCall& call = Record(GL_OP_TRANSLATE);
    call.args[0] = x;
    call.args[1] = y;
    call.args[2] = z;
}

// Records the vertex array handed over.
void glInterleavedArrays(GLenum format, GLsizei stride, const GLvoid* pointer) {
    GlRecordedCall& call = Record(GL_OP_INTERLEAVED_ARRAYS);
    call.mode = format;
    call.count = stride;
    call.pointer = pointer;
}

// Records a draw.
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
    GlRecordedCall& call = Record(GL_OP_DRAW_ELEMENTS);
    call.mode = mode;
    call.count = count;
    call.type = type;
    call.pointer = indices;
}
