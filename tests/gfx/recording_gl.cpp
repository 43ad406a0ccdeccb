// recording_gl.cpp - recorded stand-ins of the GL calls the overlay drawing
// makes (see recording_gl.h).
#include "recording_gl.h"

#include <cstring>

#include "platform/gl.h"

std::vector<GlCall> GlCalls;
std::vector<GlUpload> GlUploads;
GlDriverModel GlDriver = {false, "2.1 Mesa", GL_NO_ERROR};

namespace {

GLuint NextTextureName = 1;
GLint UnpackAlignment = 4;
GLenum ErrorFlag = GL_NO_ERROR;

// Records one call.
void Record(const char* name, std::initializer_list<double> args) {
    GlCalls.push_back({name, std::vector<double>(args)});
}

// Channels per pixel of a pixel format.
int Channels(GLenum format) {
    switch (format) {
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_RGB:
        return 3;
    case GL_RGBA:
        return 4;
    default:
        return 1;
    }
}

// Copies the texels of an upload as GL would read them with the current
// unpack alignment.
void RecordUpload(const char* name, GLint components, GLsizei width, GLsizei height, GLenum format,
                  const void* data) {
    GlUpload upload{name, components, width, height, format, UnpackAlignment, {}};
    int channels = Channels(format);
    size_t rowBytes = (size_t)width * channels;
    size_t stride = (rowBytes + UnpackAlignment - 1) / UnpackAlignment * UnpackAlignment;
    const uint8_t* bytes = (const uint8_t*)data;
    for (GLsizei y = 0; y < height; ++y)
        upload.bytes.insert(upload.bytes.end(), bytes + y * stride, bytes + y * stride + rowBytes);
    GlUploads.push_back(std::move(upload));
}

} // namespace

// Forgets every record and restores the default driver.
void ResetGlRecording() {
    GlCalls.clear();
    GlUploads.clear();
    GlDriver = {false, "2.1 Mesa", GL_NO_ERROR};
    NextTextureName = 1;
    UnpackAlignment = 4;
    ErrorFlag = GL_NO_ERROR;
}

// The recorded calls of one name.
std::vector<GlCall> GlCallsNamed(const char* name) {
    std::vector<GlCall> calls;
    for (const GlCall& call : GlCalls)
        if (call.name == name) calls.push_back(call);
    return calls;
}

// The recorded integer vertices.
std::vector<std::pair<int, int>> GlVertices() {
    std::vector<std::pair<int, int>> vertices;
    for (const GlCall& call : GlCalls)
        if (call.name == "glVertex2i") vertices.push_back({(int)call.args[0], (int)call.args[1]});
    return vertices;
}

// >> The recorded GL and GLU calls

// Records glBegin.
void glBegin(GLenum mode) {
    Record("glBegin", {(double)mode});
}
// Records glEnd.
void glEnd() {
    Record("glEnd", {});
}
// Records glVertex2i.
void glVertex2i(GLint x, GLint y) {
    Record("glVertex2i", {(double)x, (double)y});
}
// Records glTexCoord2f.
void glTexCoord2f(GLfloat s, GLfloat t) {
    Record("glTexCoord2f", {s, t});
}
// Records glTexCoord2fv.
void glTexCoord2fv(const GLfloat* v) {
    Record("glTexCoord2f", {v[0], v[1]});
}
// Records glTexCoord2d.
void glTexCoord2d(GLdouble s, GLdouble t) {
    Record("glTexCoord2d", {s, t});
}
// Records glColor3ub.
void glColor3ub(GLubyte r, GLubyte g, GLubyte b) {
    Record("glColor3ub", {(double)r, (double)g, (double)b});
}
// Records glColor3d.
void glColor3d(GLdouble r, GLdouble g, GLdouble b) {
    Record("glColor3d", {r, g, b});
}
// Records glColor3dv.
void glColor3dv(const GLdouble* v) {
    Record("glColor3d", {v[0], v[1], v[2]});
}
// Records glBindTexture.
void glBindTexture(GLenum target, GLuint texture) {
    Record("glBindTexture", {(double)target, (double)texture});
}
// Records glGenTextures and hands out fresh names.
void glGenTextures(GLsizei n, GLuint* textures) {
    for (GLsizei i = 0; i < n; ++i) textures[i] = NextTextureName++;
    Record("glGenTextures", {(double)n});
}
// Records glTexParameteri; the modelled 1.1 driver refuses GL_CLAMP_TO_EDGE.
void glTexParameteri(GLenum target, GLenum pname, GLint param) {
    Record("glTexParameteri", {(double)target, (double)pname, (double)param});
    if (GlDriver.rejectClampToEdge && param == GL_CLAMP_TO_EDGE) ErrorFlag = GL_INVALID_ENUM;
}
// Records glGetError and reports the modelled error.
GLenum glGetError() {
    Record("glGetError", {});
    if (GlDriver.pendingError != GL_NO_ERROR) {
        GLenum error = GlDriver.pendingError;
        GlDriver.pendingError = GL_NO_ERROR;
        return error;
    }
    GLenum error = ErrorFlag;
    ErrorFlag = GL_NO_ERROR;
    return error;
}
// Records glPixelStorei and follows the unpack alignment.
void glPixelStorei(GLenum pname, GLint param) {
    Record("glPixelStorei", {(double)pname, (double)param});
    if (pname == GL_UNPACK_ALIGNMENT) UnpackAlignment = param;
}
// Records glGetIntegerv and gives the unpack alignment.
void glGetIntegerv(GLenum pname, GLint* params) {
    Record("glGetIntegerv", {(double)pname});
    if (pname == GL_UNPACK_ALIGNMENT) *params = UnpackAlignment;
}
// Records glGetString and gives the modelled version.
const GLubyte* glGetString(GLenum name) {
    Record("glGetString", {(double)name});
    return name == GL_VERSION ? (const GLubyte*)GlDriver.version : nullptr;
}
// Records glTexImage2D and keeps the texels.
void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const void* pixels) {
    Record("glTexImage2D", {(double)target, (double)level, (double)internalformat, (double)width,
                            (double)height, (double)border, (double)format, (double)type});
    RecordUpload("glTexImage2D", internalformat, width, height, format, pixels);
}
// Records gluBuild2DMipmaps and keeps the texels.
GLint gluBuild2DMipmaps(GLenum target, GLint components, GLsizei width, GLsizei height,
                        GLenum format, GLenum type, const void* data) {
    Record("gluBuild2DMipmaps", {(double)target, (double)components, (double)width, (double)height,
                                 (double)format, (double)type});
    RecordUpload("gluBuild2DMipmaps", components, width, height, format, data);
    return 0;
}
// Records glEnable.
void glEnable(GLenum cap) {
    Record("glEnable", {(double)cap});
}
// Records glDisable.
void glDisable(GLenum cap) {
    Record("glDisable", {(double)cap});
}
// Records glBlendFunc.
void glBlendFunc(GLenum s, GLenum d) {
    Record("glBlendFunc", {(double)s, (double)d});
}
// Records glMatrixMode.
void glMatrixMode(GLenum mode) {
    Record("glMatrixMode", {(double)mode});
}
// Records glPushMatrix.
void glPushMatrix() {
    Record("glPushMatrix", {});
}
// Records glPopMatrix.
void glPopMatrix() {
    Record("glPopMatrix", {});
}
// Records glLoadIdentity.
void glLoadIdentity() {
    Record("glLoadIdentity", {});
}
// Records glOrtho.
void glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    Record("glOrtho", {l, r, b, t, n, f});
}
// Records glCullFace.
void glCullFace(GLenum mode) {
    Record("glCullFace", {(double)mode});
}
// Records glStencilFunc.
void glStencilFunc(GLenum func, GLint ref, GLuint mask) {
    Record("glStencilFunc", {(double)func, (double)ref, (double)mask});
}
// Records glStencilOp.
void glStencilOp(GLenum a, GLenum b, GLenum c) {
    Record("glStencilOp", {(double)a, (double)b, (double)c});
}
// Records glColorMask.
void glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    Record("glColorMask", {(double)r, (double)g, (double)b, (double)a});
}
