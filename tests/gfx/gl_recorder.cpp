// gl_recorder.cpp - the recorded GL and GLU functions. Each one appends its
// name and arguments to GlLog; glTexImage2D also keeps a copy of the texels;
// glGenTextures and glGenLists hand out names counting up from 1.
#include "tests/gfx/gl_recorder.h"

#include <cstring>

#include "platform/gl.h"

// Stands in for the GL library at link time: drawing code calls the usual entry points, and each
// call ends up as a name and a row of numbers in global vectors that a test reads back. Nothing is
// drawn and no GL state is kept, so what is bound or enabled at some point has to be worked out
// from the order of the log. The log, the uploads and the name counters last for the whole
// process, so a test calls ResetGl before the calls it wants to examine. There is no locking.
std::vector<GlCall> GlLog;
// Filled in step with the log: upload n belongs to the nth glTexImage2D entry, as ResetGl clears
// both together.
std::vector<GlUpload> GlUploads;

namespace {
// Starts at 1 because GL reserves texture 0 for the default texture.
GLuint NextTextureName = 1; // name the next glGenTextures hands out
GLuint NextListName = 1;    // name the next glGenLists hands out
} // namespace

// Forgets the records and restarts the names.
void ResetGl() {
    GlLog.clear();
    GlUploads.clear();
    // Makes names predictable per test, but a name kept from before the reset will be handed out
    // again.
    NextTextureName = 1;
    NextListName = 1;
}

// Adds a call to the log.
void RecordGl(const char* name, std::initializer_list<double> args) {
    // The list's backing array dies with the call, hence the copy. A double holds 32-bit integers
    // and floats exactly, so tests can compare with ==; 0.1f still differs from 0.1.
    GlLog.push_back({name, std::vector<double>(args)});
}

// The recorded calls of one name.
std::vector<GlCall> GlCallsNamed(const char* name) {
    // Copies, so the result outlives a later ResetGl.
    std::vector<GlCall> calls;
    for (const GlCall& call : GlLog)
        if (call.name == name) calls.push_back(call);
    return calls;
}

// The names of all recorded calls.
std::vector<std::string> GlCallNames() {
    std::vector<std::string> names;
    for (const GlCall& call : GlLog) names.push_back(call.name);
    return names;
}

// Position of the first call of that name at or after start.
int GlFind(const char* name, int start) {
    // To step through repeated calls, pass the previous result plus 1. A start past the end, or a
    // negative one (huge once cast), gives -1.
    for (size_t i = (size_t)start; i < GlLog.size(); i++)
        if (GlLog[i].name == name) return (int)i;
    return -1;
}

// >> state

void glEnable(GLenum cap) {
    RecordGl("glEnable", {(double)cap});
}
void glDisable(GLenum cap) {
    RecordGl("glDisable", {(double)cap});
}
void glBlendFunc(GLenum s, GLenum d) {
    RecordGl("glBlendFunc", {(double)s, (double)d});
}
void glCullFace(GLenum mode) {
    RecordGl("glCullFace", {(double)mode});
}
void glStencilFunc(GLenum f, GLint ref, GLuint mask) {
    RecordGl("glStencilFunc", {(double)f, (double)ref, (double)mask});
}
void glStencilOp(GLenum a, GLenum b, GLenum c) {
    RecordGl("glStencilOp", {(double)a, (double)b, (double)c});
}
void glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    RecordGl("glColorMask", {(double)r, (double)g, (double)b, (double)a});
}
void glClear(GLbitfield mask) {
    RecordGl("glClear", {(double)mask});
}
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    RecordGl("glViewport", {(double)x, (double)y, (double)w, (double)h});
}

// >> matrices

void glMatrixMode(GLenum mode) {
    RecordGl("glMatrixMode", {(double)mode});
}
void glPushMatrix() {
    RecordGl("glPushMatrix");
}
void glPopMatrix() {
    RecordGl("glPopMatrix");
}
void glLoadIdentity() {
    RecordGl("glLoadIdentity");
}
void glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    RecordGl("glOrtho", {l, r, b, t, n, f});
}
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    RecordGl("gluPerspective", {fovy, aspect, zNear, zFar});
}
void gluLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz,
               GLdouble ux, GLdouble uy, GLdouble uz) {
    RecordGl("gluLookAt", {ex, ey, ez, cx, cy, cz, ux, uy, uz});
}

// >> primitives

void glBegin(GLenum mode) {
    RecordGl("glBegin", {(double)mode});
}
void glEnd() {
    RecordGl("glEnd");
}
void glVertex2i(GLint x, GLint y) {
    RecordGl("glVertex2i", {(double)x, (double)y});
}
void glVertex3i(GLint x, GLint y, GLint z) {
    RecordGl("glVertex3i", {(double)x, (double)y, (double)z});
}
void glTexCoord2d(GLdouble s, GLdouble t) {
    RecordGl("glTexCoord2d", {s, t});
}
void glTexCoord2i(GLint s, GLint t) {
    RecordGl("glTexCoord2i", {(double)s, (double)t});
}
void glNormal3i(GLint x, GLint y, GLint z) {
    RecordGl("glNormal3i", {(double)x, (double)y, (double)z});
}
void glColor3ub(GLubyte r, GLubyte g, GLubyte b) {
    RecordGl("glColor3ub", {(double)r, (double)g, (double)b});
}
void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
    RecordGl("glColor4ub", {(double)r, (double)g, (double)b, (double)a});
}
void glColor3d(GLdouble r, GLdouble g, GLdouble b) {
    RecordGl("glColor3d", {r, g, b});
}
void glColor4d(GLdouble r, GLdouble g, GLdouble b, GLdouble a) {
    RecordGl("glColor4d", {r, g, b, a});
}

// >> display lists

GLuint glGenLists(GLsizei range) {
    // Names are consecutive: after a reset, glGenLists(3) returns 1 and the next call returns 4.
    GLuint first = NextListName;
    NextListName += (GLuint)range;
    RecordGl("glGenLists", {(double)range});
    return first;
}
// Calls made while a list is being compiled are logged as usual, and glCallList does not replay
// them, so a list's contents appear once, where it was built.
void glNewList(GLuint list, GLenum mode) {
    RecordGl("glNewList", {(double)list, (double)mode});
}
void glEndList() {
    RecordGl("glEndList");
}
void glCallList(GLuint list) {
    RecordGl("glCallList", {(double)list});
}

// >> textures

void glGenTextures(GLsizei n, GLuint* names) {
    // Counts separately from the lists, so a texture and a list may both be 1.
    for (GLsizei i = 0; i < n; i++) names[i] = NextTextureName++;
    RecordGl("glGenTextures", {(double)n});
}
void glBindTexture(GLenum target, GLuint name) {
    RecordGl("glBindTexture", {(double)target, (double)name});
}
void glTexParameteri(GLenum target, GLenum name, GLint value) {
    RecordGl("glTexParameteri", {(double)target, (double)name, (double)value});
}
void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    RecordGl("glTexImage2D", {(double)target, (double)level, (double)internalFormat, (double)width,
                              (double)height, (double)border, (double)format, (double)type});
    // Bytes per texel, at one byte per channel; type is not consulted. A 512 x 512 luminance-alpha
    // image gives 512 * 512 * 2 = 524288 bytes, read as rows without padding.
    size_t channels = format == GL_LUMINANCE_ALPHA ? 2
                      : format == GL_RGB           ? 3
                      : format == GL_RGBA          ? 4
                                                   : 1;
    GlUpload upload = {internalFormat, width, height, format, {}};
    // GL allows null pixels, which reserves a texture without data; the upload is still recorded,
    // with bytes empty.
    if (pixels) {
        const uint8_t* bytes = (const uint8_t*)pixels;
        // Copied because the caller may free or reuse its buffer once glTexImage2D returns.
        upload.bytes.assign(bytes, bytes + (size_t)width * (size_t)height * channels);
    }
    GlUploads.push_back(upload);
}

// >> lights and material

void glLightModelfv(GLenum name, const GLfloat* v) {
    // Reads four floats whatever the name, so v must hold four.
    RecordGl("glLightModelfv", {(double)name, v[0], v[1], v[2], v[3]});
}
void glLightfv(GLenum light, GLenum name, const GLfloat* v) {
    // A spot direction is x, y, z; other names are read as four floats. The values start at
    // args[2], giving five arguments for a direction and six for a position.
    size_t n = name == GL_SPOT_DIRECTION ? 3 : 4;
    GlCall call = {"glLightfv", {(double)light, (double)name}};
    for (size_t i = 0; i < n; i++) call.args.push_back(v[i]);
    GlLog.push_back(call);
}
void glMaterialfv(GLenum face, GLenum name, const GLfloat* v) {
    RecordGl("glMaterialfv", {(double)face, (double)name, v[0], v[1], v[2], v[3]});
}
void glMateriali(GLenum face, GLenum name, GLint value) {
    RecordGl("glMateriali", {(double)face, (double)name, (double)value});
}
