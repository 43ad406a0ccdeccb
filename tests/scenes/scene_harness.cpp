// scene_harness.cpp - the recording GL stand-in, the allocation count, the
// hand-set music inputs and the mesh checks of the scene tests.
#include "tests/scenes/scene_harness.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "audio/levels.h"
#include "platform/gl.h"
#include "scenes/scheduler.h"

// >> GL recorder

GlRecorderRecord GlRecorder;

namespace {

// Sets m to the identity.
void Identity(double* m) {
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

// current = current * r (column-major), as GL multiplies.
void MultiplyCurrent(const double* r) {
    double* m = GlRecorder.stack[GlRecorder.depth < 0 ? 0 : GlRecorder.depth];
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

} // namespace

// Forgets everything recorded.
void ResetGlRecorder() {
    std::memset(&GlRecorder, 0, sizeof GlRecorder);
    Identity(GlRecorder.stack[0]);
}

// Compares the current matrix with the identity.
bool GlMatrixIsIdentity() {
    if (GlRecorder.depth != 0) return false;
    double id[16];
    Identity(id);
    for (int i = 0; i < 16; i++)
        if (std::fabs(GlRecorder.stack[0][i] - id[i]) > 1e-12) return false;
    return true;
}

// Copies the current matrix one level up the stack.
void GLAPIENTRY glPushMatrix() {
    const int d = GlRecorder.depth < 0 ? 0 : GlRecorder.depth;
    if (d + 1 < GL_STACK_DEPTH)
        std::memcpy(GlRecorder.stack[d + 1], GlRecorder.stack[d], sizeof GlRecorder.stack[d]);
    GlRecorder.depth++;
}

// Returns to the matrix below; notes a pop with nothing pushed.
void GLAPIENTRY glPopMatrix() {
    GlRecorder.depth--;
    if (GlRecorder.depth < GlRecorder.lowestDepth) GlRecorder.lowestDepth = GlRecorder.depth;
}

// Moves the current matrix and keeps the arguments.
void GLAPIENTRY glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    NoteFinite(x, y, z);
    GlRecorder.translate[0] = x;
    GlRecorder.translate[1] = y;
    GlRecorder.translate[2] = z;
    double t[16];
    Identity(t);
    t[12] = x;
    t[13] = y;
    t[14] = z;
    MultiplyCurrent(t);
}

// Scales the current matrix and keeps the arguments.
void GLAPIENTRY glScalef(GLfloat x, GLfloat y, GLfloat z) {
    NoteFinite(x, y, z);
    GlRecorder.scale[0] = x;
    GlRecorder.scale[1] = y;
    GlRecorder.scale[2] = z;
    double s[16];
    Identity(s);
    s[0] = x;
    s[5] = y;
    s[10] = z;
    MultiplyCurrent(s);
}

// Turns the current matrix by angle degrees about (x, y, z), as GL does.
void GLAPIENTRY glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    NoteFinite(angle, x, y, z);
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

// Takes the vertex array the next draws use; notes any other layout.
void GLAPIENTRY glInterleavedArrays(GLenum format, GLsizei stride, const GLvoid* pointer) {
    if (format != GL_N3F_V3F || stride != 0) GlRecorder.badFormats++;
    GlRecorder.mesh = static_cast<const SceneVertex*>(pointer);
}

// Keeps the draw with the current matrix and vertex array.
void GLAPIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
    if (GlRecorder.drawCount < GL_RECORD_CAPACITY) {
        GlDrawRecord& d = GlRecorder.draws[GlRecorder.drawCount];
        d.mode = mode;
        d.count = count;
        d.type = type;
        d.indices = indices;
        d.mesh = GlRecorder.mesh;
        std::memcpy(d.matrix, GlRecorder.stack[GlRecorder.depth < 0 ? 0 : GlRecorder.depth],
                    sizeof d.matrix);
        std::memcpy(d.translate, GlRecorder.translate, sizeof d.translate);
        std::memcpy(d.scale, GlRecorder.scale, sizeof d.scale);
    }
    GlRecorder.drawCount++;
}

// >> Heap allocations

namespace {
int64_t Allocations = 0; // operator new calls so far
} // namespace

// The allocations so far.
int64_t AllocationCount() {
    return Allocations;
}

// Counts every allocation of the process.
void* operator new(std::size_t size) {
    Allocations++;
    void* p = std::malloc(size ? size : 1);
    if (!p) std::abort();
    return p;
}
// Arrays are counted the same way.
void* operator new[](std::size_t size) {
    return operator new(size);
}
// Frees what the counting operator new gave.
void operator delete(void* p) noexcept {
    std::free(p);
}
// Frees an array.
void operator delete[](void* p) noexcept {
    std::free(p);
}
// Frees, size known.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
// Frees an array, size known.
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

// >> Music inputs and clock

// Every level of every row.
void FillHistory(int32_t level) {
    for (auto& row : LevelHistory.rows)
        for (auto& v : row) v.store(level, std::memory_order_relaxed);
}

// Row framesBack older than the newest, one band.
void SetHistoryLevel(int framesBack, int band, int32_t level) {
    const int32_t newest = LevelHistory.newestRow.load(std::memory_order_relaxed);
    LevelHistory.rows[(newest + framesBack) & (LEVEL_ROWS - 1)][band].store(
        level, std::memory_order_relaxed);
}

// Writes the points into the row the scenes read.
void SetWaveform(const int32_t* points) {
    const std::atomic<int32_t>* row = VisibleWaveform.load(std::memory_order_relaxed);
    std::atomic<int32_t>* writable = const_cast<std::atomic<int32_t>*>(row);
    for (int k = 0; k < WAVEFORM_POINTS; k++)
        writable[k].store(points[k], std::memory_order_relaxed);
}

// Time and fades as the scheduler would leave them.
void SetClock(float time, float fadeIn, float fadeOut) {
    SceneClock.time = time;
    SceneClock.fadeIn = fadeIn;
    SceneClock.fadeOut = fadeOut;
    SceneClock.visibility = fadeIn < fadeOut ? fadeIn : fadeOut;
}

// >> Mesh checks

// Reads the faces of one indexed draw, moving them by m.
void AppendFaces(std::vector<MeshFace>& faces, const SceneVertex* mesh, const void* indices,
                 bool byteIndices, int count, int corners, const double* m) {
    for (int f = 0; f + corners <= count; f += corners) {
        MeshFace face{};
        face.corners = corners;
        for (int c = 0; c < corners; c++) {
            const uint32_t i = byteIndices ? static_cast<const uint8_t*>(indices)[f + c]
                                           : static_cast<const uint32_t*>(indices)[f + c];
            const SceneVertex& v = mesh[i];
            const double p[3] = {v.x, v.y, v.z};
            const double n[3] = {v.nx, v.ny, v.nz};
            for (int r = 0; r < 3; r++) {
                if (m) {
                    face.p[c][r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
                    face.normalSum[r] += m[r] * n[0] + m[4 + r] * n[1] + m[8 + r] * n[2];
                } else {
                    face.p[c][r] = p[r];
                    face.normalSum[r] += n[r];
                }
            }
        }
        faces.push_back(face);
    }
}

// A recorded draw's faces in the coordinates the recording started in.
void AppendFaces(std::vector<MeshFace>& faces, const GlDrawRecord& draw) {
    AppendFaces(faces, draw.mesh, draw.indices, draw.type == GL_UNSIGNED_BYTE, draw.count,
                draw.mode == GL_QUADS ? 4 : 3, draw.matrix);
}

// Newell's method: the area-weighted normal of the corner loop.
void WindingNormal(const MeshFace& face, double n[3]) {
    n[0] = n[1] = n[2] = 0;
    for (int c = 0; c < face.corners; c++) {
        const double* a = face.p[c];
        const double* b = face.p[(c + 1) % face.corners];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
}

namespace {

constexpr double FLAT_AREA = 1e-12; // squared doubled area below which a face has no side

// True when the face has a side to look at.
bool HasArea(const MeshFace& face, double n[3]) {
    WindingNormal(face, n);
    return n[0] * n[0] + n[1] * n[1] + n[2] * n[2] > FLAT_AREA;
}

} // namespace

// Faces whose winding disagrees with their normals.
int CountFacesAgainstNormals(const std::vector<MeshFace>& faces) {
    int bad = 0;
    for (const MeshFace& f : faces) {
        double n[3];
        if (!HasArea(f, n)) continue;
        bad += n[0] * f.normalSum[0] + n[1] * f.normalSum[1] + n[2] * f.normalSum[2] <= 0;
    }
    return bad;
}

// Faces whose front looks towards c.
int CountFacesTowards(const std::vector<MeshFace>& faces, const double c[3]) {
    int bad = 0;
    for (const MeshFace& f : faces) {
        double n[3];
        if (!HasArea(f, n)) continue;
        double d = 0;
        for (int r = 0; r < 3; r++) {
            double centroid = 0;
            for (int k = 0; k < f.corners; k++) centroid += f.p[k][r];
            d += n[r] * (centroid / f.corners - c[r]);
        }
        bad += d <= 0;
    }
    return bad;
}

// Faces without area.
int CountFlatFaces(const std::vector<MeshFace>& faces) {
    int flat = 0;
    for (const MeshFace& f : faces) {
        double n[3];
        flat += !HasArea(f, n);
    }
    return flat;
}

// Welds corners closer than 1e-5 and pairs each directed edge with its reverse.
int CountOpenEdges(const std::vector<MeshFace>& faces) {
    std::vector<const double*> points;
    auto weld = [&points](const double* p) {
        for (size_t i = 0; i < points.size(); i++) {
            const double* q = points[i];
            if (std::fabs(p[0] - q[0]) < 1e-5 && std::fabs(p[1] - q[1]) < 1e-5 &&
                std::fabs(p[2] - q[2]) < 1e-5)
                return static_cast<int>(i);
        }
        points.push_back(p);
        return static_cast<int>(points.size() - 1);
    };
    std::map<std::pair<int, int>, int> edges;
    for (const MeshFace& f : faces) {
        int ids[4];
        for (int c = 0; c < f.corners; c++) ids[c] = weld(f.p[c]);
        for (int c = 0; c < f.corners; c++) {
            const int a = ids[c], b = ids[(c + 1) % f.corners];
            if (a != b) edges[{a, b}]++;
        }
    }
    int open = 0;
    for (const auto& [edge, uses] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        open += uses != 1 || back == edges.end() || back->second != 1;
    }
    return open;
}
