// scene_fixture.cpp - the level history, waveform and scene clock set by
// hand, and the mesh checks of the scene tests and benchmarks.
#include "harness/scene_fixture.h"

#include <fenv.h>
#include <map>
#include <utility>

#include "audio/levels.h"
#include "platform/gl.h"
#include "scenes/scene_clock.h"

// >> Music inputs and clock

// Every level 0, newest row 0.
void ClearLevelHistory() {
    FillLevelHistory(0);
    LevelHistory.newestRow.store(0);
}

// Row rowsBack frames older than the newest.
void SetHistoryLevel(int32_t rowsBack, int band, int32_t level) {
    const int32_t row = (LevelHistory.newestRow.load() + rowsBack) & (LEVEL_ROWS - 1);
    LevelHistory.rows[row][band].store(level);
}

// Every level of every row.
void FillLevelHistory(int32_t level) {
    for (auto& row : LevelHistory.rows) {
        for (auto& value : row) value.store(level);
    }
}

// Writes the points into the row the scenes read.
void SetWaveform(const int32_t* points) {
    const std::atomic<int32_t>* row = VisibleWaveform.load(std::memory_order_relaxed);
    std::atomic<int32_t>* writable = const_cast<std::atomic<int32_t>*>(row);
    for (int k = 0; k < WAVEFORM_POINTS; k++)
        writable[k].store(points[k], std::memory_order_relaxed);
}

// The fields the scenes read.
void SetSceneClock(float time, float frameDelta, float fadeIn, float fadeOut) {
    SceneClock.time = time;
    SceneClock.frameDelta = frameDelta;
    SceneClock.fadeIn = fadeIn;
    SceneClock.fadeOut = fadeOut;
    SceneClock.visibility = fadeIn < fadeOut ? fadeIn : fadeOut;
}

// >> Mesh checks

// Traps the faults that would make NaNs or infinities.
void TrapFloatingPointFaults(bool on) {
    constexpr int FAULTS = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;
    feclearexcept(FE_ALL_EXCEPT);
    if (on) {
        feenableexcept(FAULTS);
    } else {
        fedisableexcept(FAULTS);
    }
}

// Every component of every vertex.
bool AllFinite(const SceneVertex* vertices, int count) {
    for (int i = 0; i < count; i++) {
        const SceneVertex& v = vertices[i];
        const float values[6] = {v.nx, v.ny, v.nz, v.x, v.y, v.z};
        for (float value : values) {
            if (!std::isfinite(value)) return false;
        }
    }
    return true;
}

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
    AppendFaces(faces, static_cast<const SceneVertex*>(draw.mesh), draw.indices,
                draw.type == GL_UNSIGNED_BYTE, draw.count, draw.mode == GL_QUADS ? 4 : 3,
                draw.matrix);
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
