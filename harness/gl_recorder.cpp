// gl_recorder.cpp - the recorded GL and GLU functions (see gl_recorder.h).
// Each one appends its name and arguments to the log; the matrix calls also
// move the modelview stack, glDrawElements keeps the draw with its matrix,
// the uploads keep their texels, and the queries answer from the modelled
// driver. Texture and list names count up from 1.
#include "harness/gl_recorder.h"

#include <cmath>
#include <cstring>

#include "platform/gl.h"

GlRecorderRecord GlRecorder;
std::vector<GlUpload> GlUploads;
GlDriverModel GlDriver = {false, "2.1 Mesa", GL_NO_ERROR};

namespace {

GLuint NextTextureName = 1;     // name the next glGenTextures hands out
GLuint NextListName = 1;        // name the next glGenLists hands out
GLint UnpackAlignment = 4;      // GL_UNPACK_ALIGNMENT as glPixelStorei left it
GLenum ErrorFlag = GL_NO_ERROR; // the error the next glGetError reports

// Adds one call to the log, or only counts it when the log is full or the
// recorder only counts.
void Log(const char* name, std::initializer_list<double> args, const void* pointer = nullptr) {
    const int32_t at = GlRecorder.callCount++;
    if (!GlRecorder.keep || at >= GL_LOG_CAPACITY) return;
    GlLogEntry& entry = GlRecorder.calls[at];
    entry.name = name;
    entry.argCount = 0;
    for (double a : args)
        if (entry.argCount < GL_CALL_ARGS) entry.args[entry.argCount++] = a;
    entry.pointer = pointer;
}

// The entry as the queries hand it out.
GlCall CallOf(const GlLogEntry& entry) {
    return {entry.name, std::vector<double>(entry.args, entry.args + entry.argCount),
            entry.pointer};
}

// Number of calls the log holds.
int32_t LoggedCount() {
    return GlRecorder.callCount < GL_LOG_CAPACITY ? GlRecorder.callCount : GL_LOG_CAPACITY;
}

// >> Modelview stack

// Sets m to the identity.
void Identity(double* m) {
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

// The current modelview matrix: the stack entry at the depth, kept inside the stack.
double* CurrentMatrix() {
    const int32_t d = GlRecorder.depth;
    return GlRecorder.stack[d < 0 ? 0 : (d < GL_STACK_DEPTH ? d : GL_STACK_DEPTH - 1)];
}

// True when the call moves the modelview stack (it is followed and current).
bool FollowsModelview() {
    return GlRecorder.keep && GlRecorder.matrixMode == GL_MODELVIEW;
}

// current = current * r (column-major), as GL multiplies.
void MultiplyCurrent(const double* r) {
    double* m = CurrentMatrix();
    double out[16];
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++) {
            double sum = 0;
            for (int k = 0; k < 4; k++) sum += m[k * 4 + row] * r[col * 4 + k];
            out[col * 4 + row] = sum;
        }
    std::memcpy(m, out, sizeof out);
}

// Counts each of the arguments that is NaN or infinite.
void NoteFinite(float a, float b, float c, float d = 0.0f) {
    GlRecorder.nonFinite +=
        !std::isfinite(a) + !std::isfinite(b) + !std::isfinite(c) + !std::isfinite(d);
}

// >> Uploads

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

// Copies the texels of an upload as GL reads them with the current unpack
// alignment; no texels when there is no data.
void KeepUpload(const char* name, GLint components, GLsizei width, GLsizei height, GLenum format,
                const void* data) {
    if (!GlRecorder.keep) return;
    GlUpload upload{name, components, width, height, format, UnpackAlignment, {}};
    const size_t rowBytes = (size_t)width * (size_t)Channels(format);
    const size_t stride = (rowBytes + UnpackAlignment - 1) / UnpackAlignment * UnpackAlignment;
    const uint8_t* bytes = (const uint8_t*)data;
    if (bytes)
        for (GLsizei y = 0; y < height; ++y)
            upload.bytes.insert(upload.bytes.end(), bytes + y * stride,
                                bytes + y * stride + rowBytes);
    GlUploads.push_back(std::move(upload));
}

} // namespace

// >> Recording and queries

// Forgets everything recorded and restores the default driver.
void ResetGl(bool keep) {
    GlRecorder.keep = keep;
    GlRecorder.callCount = 0;
    GlRecorder.drawCount = 0;
    GlRecorder.matrixMode = GL_MODELVIEW;
    GlRecorder.depth = 0;
    GlRecorder.lowestDepth = 0;
    GlRecorder.nonFinite = 0;
    GlRecorder.badFormats = 0;
    Identity(GlRecorder.stack[0]);
    GlRecorder.mesh = nullptr;
    std::memset(GlRecorder.translate, 0, sizeof GlRecorder.translate);
    std::memset(GlRecorder.scale, 0, sizeof GlRecorder.scale);
    GlUploads.clear();
    GlDriver = {false, "2.1 Mesa", GL_NO_ERROR};
    NextTextureName = 1;
    NextListName = 1;
    UnpackAlignment = 4;
    ErrorFlag = GL_NO_ERROR;
}

namespace {
// Starts the process recording, as after a ResetGl.
const bool RecordingFromTheStart = (ResetGl(), true);
} // namespace

// Adds a call to the log.
void RecordGl(const char* name, std::initializer_list<double> args) {
    Log(name, args);
}

// The logged calls.
std::vector<GlCall> GlCalls() {
    std::vector<GlCall> calls;
    for (int32_t i = 0; i < LoggedCount(); i++) calls.push_back(CallOf(GlRecorder.calls[i]));
    return calls;
}

// The logged calls of one name.
std::vector<GlCall> GlCallsNamed(const char* name) {
    std::vector<GlCall> calls;
    for (int32_t i = 0; i < LoggedCount(); i++)
        if (std::strcmp(GlRecorder.calls[i].name, name) == 0)
            calls.push_back(CallOf(GlRecorder.calls[i]));
    return calls;
}

// The names of all logged calls.
std::vector<std::string> GlCallNames() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < LoggedCount(); i++) names.push_back(GlRecorder.calls[i].name);
    return names;
}

// Position of the first logged call of that name at or after start.
int GlFind(const char* name, int start) {
    for (int32_t i = start < 0 ? 0 : start; i < LoggedCount(); i++)
        if (std::strcmp(GlRecorder.calls[i].name, name) == 0) return i;
    return -1;
}

// The index-th logged call of that name.
const GlLogEntry* GlFindCall(const char* name, int index) {
    for (int32_t i = 0; i < LoggedCount(); i++)
        if (std::strcmp(GlRecorder.calls[i].name, name) == 0 && index-- == 0)
            return &GlRecorder.calls[i];
    return nullptr;
}

// The logged integer vertices.
std::vector<std::pair<int, int>> GlVertices() {
    std::vector<std::pair<int, int>> vertices;
    for (const GlCall& call : GlCallsNamed("glVertex2i"))
        vertices.push_back({(int)call.args[0], (int)call.args[1]});
    return vertices;
}

// Compares the current modelview with the identity.
bool GlMatrixIsIdentity() {
    if (GlRecorder.depth != 0) return false;
    double id[16];
    Identity(id);
    for (int i = 0; i < 16; i++)
        if (std::fabs(GlRecorder.stack[0][i] - id[i]) > 1e-12) return false;
    return true;
}

// >> State

// Records glEnable.
void glEnable(GLenum cap) {
    Log("glEnable", {(double)cap});
}
// Records glDisable.
void glDisable(GLenum cap) {
    Log("glDisable", {(double)cap});
}
// Records glBlendFunc.
void glBlendFunc(GLenum s, GLenum d) {
    Log("glBlendFunc", {(double)s, (double)d});
}
// Records glCullFace.
void glCullFace(GLenum mode) {
    Log("glCullFace", {(double)mode});
}
// Records glStencilFunc.
void glStencilFunc(GLenum f, GLint ref, GLuint mask) {
    Log("glStencilFunc", {(double)f, (double)ref, (double)mask});
}
// Records glStencilOp.
void glStencilOp(GLenum a, GLenum b, GLenum c) {
    Log("glStencilOp", {(double)a, (double)b, (double)c});
}
// Records glColorMask.
void glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    Log("glColorMask", {(double)r, (double)g, (double)b, (double)a});
}
// Records glClear.
void glClear(GLbitfield mask) {
    Log("glClear", {(double)mask});
}
// Records glViewport.
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    Log("glViewport", {(double)x, (double)y, (double)w, (double)h});
}
// Records glHint.
void glHint(GLenum target, GLenum mode) {
    Log("glHint", {(double)target, (double)mode});
}
// Follows the unpack alignment.
void glPixelStorei(GLenum pname, GLint param) {
    Log("glPixelStorei", {(double)pname, (double)param});
    if (pname == GL_UNPACK_ALIGNMENT) UnpackAlignment = param;
}
// Gives the unpack alignment; other values are left as they are.
void glGetIntegerv(GLenum pname, GLint* params) {
    Log("glGetIntegerv", {(double)pname});
    if (pname == GL_UNPACK_ALIGNMENT) *params = UnpackAlignment;
}
// Gives the modelled version; no other string.
const GLubyte* glGetString(GLenum name) {
    Log("glGetString", {(double)name});
    return name == GL_VERSION ? (const GLubyte*)GlDriver.version : nullptr;
}
// Reports the error left from before, then the recorder's own.
GLenum glGetError() {
    Log("glGetError", {});
    if (GlDriver.pendingError != GL_NO_ERROR) {
        GLenum error = GlDriver.pendingError;
        GlDriver.pendingError = GL_NO_ERROR;
        return error;
    }
    GLenum error = ErrorFlag;
    ErrorFlag = GL_NO_ERROR;
    return error;
}

// >> Matrices

// Records glMatrixMode.
void glMatrixMode(GLenum mode) {
    Log("glMatrixMode", {(double)mode});
    GlRecorder.matrixMode = mode;
}
// Copies the current modelview one level up the stack.
void glPushMatrix() {
    Log("glPushMatrix", {});
    if (GlRecorder.matrixMode != GL_MODELVIEW) return;
    if (GlRecorder.keep) {
        const int32_t d = GlRecorder.depth < 0 ? 0 : GlRecorder.depth;
        if (d + 1 < GL_STACK_DEPTH)
            std::memcpy(GlRecorder.stack[d + 1], GlRecorder.stack[d], sizeof GlRecorder.stack[d]);
    }
    GlRecorder.depth++;
}
// Returns to the modelview below; notes a pop with nothing pushed.
void glPopMatrix() {
    Log("glPopMatrix", {});
    if (GlRecorder.matrixMode != GL_MODELVIEW) return;
    GlRecorder.depth--;
    if (GlRecorder.depth < GlRecorder.lowestDepth) GlRecorder.lowestDepth = GlRecorder.depth;
}
// Records glLoadIdentity.
void glLoadIdentity() {
    Log("glLoadIdentity", {});
    if (FollowsModelview()) Identity(CurrentMatrix());
}
// Records glOrtho.
void glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    Log("glOrtho", {l, r, b, t, n, f});
}
// Records gluPerspective.
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    Log("gluPerspective", {fovy, aspect, zNear, zFar});
}
// Records gluLookAt.
void gluLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz,
               GLdouble ux, GLdouble uy, GLdouble uz) {
    Log("gluLookAt", {ex, ey, ez, cx, cy, cz, ux, uy, uz});
}
// Moves the current matrix and keeps the arguments.
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    Log("glTranslatef", {x, y, z});
    NoteFinite(x, y, z);
    GlRecorder.translate[0] = x;
    GlRecorder.translate[1] = y;
    GlRecorder.translate[2] = z;
    if (!FollowsModelview()) return;
    double t[16];
    Identity(t);
    t[12] = x;
    t[13] = y;
    t[14] = z;
    MultiplyCurrent(t);
}
// Scales the current matrix and keeps the arguments.
void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    Log("glScalef", {x, y, z});
    NoteFinite(x, y, z);
    GlRecorder.scale[0] = x;
    GlRecorder.scale[1] = y;
    GlRecorder.scale[2] = z;
    if (!FollowsModelview()) return;
    double s[16];
    Identity(s);
    s[0] = x;
    s[5] = y;
    s[10] = z;
    MultiplyCurrent(s);
}
// Turns the current matrix by angle degrees about (x, y, z), as GL does.
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    Log("glRotatef", {angle, x, y, z});
    NoteFinite(angle, x, y, z);
    if (!FollowsModelview()) return;
    const double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    if (!(len > 0)) return;
    const double ux = x / len, uy = y / len, uz = z / len;
    const double a = angle * 3.14159265358979323846 / 180.0;
    const double c = std::cos(a), s = std::sin(a), k = 1 - c;
    double r[16];
    Identity(r);
    r[0] = ux * ux * k + c;
    r[1] = uy * ux * k + uz * s;
    r[2] = ux * uz * k - uy * s;
    r[4] = ux * uy * k - uz * s;
    r[5] = uy * uy * k + c;
    r[6] = uy * uz * k + ux * s;
    r[8] = ux * uz * k + uy * s;
    r[9] = uy * uz * k - ux * s;
    r[10] = uz * uz * k + c;
    MultiplyCurrent(r);
}

// >> Primitives

// Records glBegin.
void glBegin(GLenum mode) {
    Log("glBegin", {(double)mode});
}
// Records glEnd.
void glEnd() {
    Log("glEnd", {});
}
// Records glVertex2i.
void glVertex2i(GLint x, GLint y) {
    Log("glVertex2i", {(double)x, (double)y});
}
// Records glVertex2f.
void glVertex2f(GLfloat x, GLfloat y) {
    Log("glVertex2f", {x, y});
}
// Records glVertex3i.
void glVertex3i(GLint x, GLint y, GLint z) {
    Log("glVertex3i", {(double)x, (double)y, (double)z});
}
// Records glTexCoord2d.
void glTexCoord2d(GLdouble s, GLdouble t) {
    Log("glTexCoord2d", {s, t});
}
// Records glTexCoord2f.
void glTexCoord2f(GLfloat s, GLfloat t) {
    Log("glTexCoord2f", {s, t});
}
// Logged as glTexCoord2f: the same coordinates.
void glTexCoord2fv(const GLfloat* v) {
    Log("glTexCoord2f", {v[0], v[1]});
}
// Records glTexCoord2i.
void glTexCoord2i(GLint s, GLint t) {
    Log("glTexCoord2i", {(double)s, (double)t});
}
// Records glNormal3i.
void glNormal3i(GLint x, GLint y, GLint z) {
    Log("glNormal3i", {(double)x, (double)y, (double)z});
}
// Records glColor3ub.
void glColor3ub(GLubyte r, GLubyte g, GLubyte b) {
    Log("glColor3ub", {(double)r, (double)g, (double)b});
}
// Records glColor4ub.
void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
    Log("glColor4ub", {(double)r, (double)g, (double)b, (double)a});
}
// Records glColor3f.
void glColor3f(GLfloat r, GLfloat g, GLfloat b) {
    Log("glColor3f", {r, g, b});
}
// Records glColor3d.
void glColor3d(GLdouble r, GLdouble g, GLdouble b) {
    Log("glColor3d", {r, g, b});
}
// Logged as glColor3d: the same colour.
void glColor3dv(const GLdouble* v) {
    Log("glColor3d", {v[0], v[1], v[2]});
}
// Records glColor4d.
void glColor4d(GLdouble r, GLdouble g, GLdouble b, GLdouble a) {
    Log("glColor4d", {r, g, b, a});
}

// >> Vertex arrays

// Takes the vertex array the next draws use; notes any other layout than
// the scenes' normal-then-position floats.
void glInterleavedArrays(GLenum format, GLsizei stride, const GLvoid* pointer) {
    Log("glInterleavedArrays", {(double)format, (double)stride}, pointer);
    if (format != GL_N3F_V3F || stride != 0) GlRecorder.badFormats++;
    GlRecorder.mesh = pointer;
}
// Keeps the draw with the current modelview and vertex array.
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
    Log("glDrawElements", {(double)mode, (double)count, (double)type}, indices);
    if (GlRecorder.keep && GlRecorder.drawCount < GL_DRAW_CAPACITY) {
        GlDrawRecord& d = GlRecorder.draws[GlRecorder.drawCount];
        d.mode = mode;
        d.count = count;
        d.type = type;
        d.indices = indices;
        d.mesh = GlRecorder.mesh;
        std::memcpy(d.matrix, CurrentMatrix(), sizeof d.matrix);
        std::memcpy(d.translate, GlRecorder.translate, sizeof d.translate);
        std::memcpy(d.scale, GlRecorder.scale, sizeof d.scale);
    }
    GlRecorder.drawCount++;
}

// >> Display lists

// Hands out list names counting up.
GLuint glGenLists(GLsizei range) {
    GLuint first = NextListName;
    NextListName += (GLuint)range;
    Log("glGenLists", {(double)range});
    return first;
}
// Records glNewList.
void glNewList(GLuint list, GLenum mode) {
    Log("glNewList", {(double)list, (double)mode});
}
// Records glEndList.
void glEndList() {
    Log("glEndList", {});
}
// Records glCallList.
void glCallList(GLuint list) {
    Log("glCallList", {(double)list});
}

// >> Textures

// Hands out texture names counting up.
void glGenTextures(GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; i++) names[i] = NextTextureName++;
    Log("glGenTextures", {(double)n});
}
// Records glBindTexture.
void glBindTexture(GLenum target, GLuint name) {
    Log("glBindTexture", {(double)target, (double)name});
}
// The modelled 1.1 driver refuses GL_CLAMP_TO_EDGE.
void glTexParameteri(GLenum target, GLenum name, GLint value) {
    Log("glTexParameteri", {(double)target, (double)name, (double)value});
    if (GlDriver.rejectClampToEdge && value == GL_CLAMP_TO_EDGE) ErrorFlag = GL_INVALID_ENUM;
}
// Keeps the texels.
void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    Log("glTexImage2D",
        {(double)target, (double)level, (double)internalFormat, (double)width, (double)height,
         (double)border, (double)format, (double)type},
        pixels);
    KeepUpload("glTexImage2D", internalFormat, width, height, format, pixels);
}
// Keeps the texels of the base level.
GLint gluBuild2DMipmaps(GLenum target, GLint components, GLsizei width, GLsizei height,
                        GLenum format, GLenum type, const void* data) {
    Log("gluBuild2DMipmaps",
        {(double)target, (double)components, (double)width, (double)height, (double)format,
         (double)type},
        data);
    KeepUpload("gluBuild2DMipmaps", components, width, height, format, data);
    return 0;
}

// >> Lights and material

// Records glLightModelfv.
void glLightModelfv(GLenum name, const GLfloat* v) {
    Log("glLightModelfv", {(double)name, v[0], v[1], v[2], v[3]});
}
// Records glLightModeli.
void glLightModeli(GLenum name, GLint value) {
    Log("glLightModeli", {(double)name, (double)value});
}
// Three values for the spot direction, four for the others.
void glLightfv(GLenum light, GLenum name, const GLfloat* v) {
    if (name == GL_SPOT_DIRECTION)
        Log("glLightfv", {(double)light, (double)name, v[0], v[1], v[2]});
    else
        Log("glLightfv", {(double)light, (double)name, v[0], v[1], v[2], v[3]});
}
// Records glMaterialfv.
void glMaterialfv(GLenum face, GLenum name, const GLfloat* v) {
    Log("glMaterialfv", {(double)face, (double)name, v[0], v[1], v[2], v[3]});
}
// Records glMateriali.
void glMateriali(GLenum face, GLenum name, GLint value) {
    Log("glMateriali", {(double)face, (double)name, (double)value});
}
