// scene_fixture.h - what the scene tests and the scene benchmarks share: the level history, the
// waveform and the scene clock set by hand, and geometric checks of the meshes the scenes hand to
// GL: the orientation of an index list's faces, and the faces of recorded draws with their winding,
// closure and flatness.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "harness/gl_recorder.h"
#include "scenes/geometry.h"

// >> Music inputs and clock

// Every level 0, newest row 0.
void ClearLevelHistory();
// Sets one level, rowsBack frames older than the newest row.
void SetHistoryLevel(int32_t rowsBack, int band, int32_t level);
// Sets every level of every row.
void FillLevelHistory(int32_t level);

// Sets the visible waveform's 72 points.
void SetWaveform(const int32_t* points);

// Sets the clock fields the scenes read; visibility is the smaller fade.
void SetSceneClock(float time, float frameDelta, float fadeIn, float fadeOut);

// >> Mesh checks

// Division by zero, invalid operations and overflow stop the test with a
// signal while on (glibc's trapping); off restores quiet arithmetic.
void TrapFloatingPointFaults(bool on);

// True when every normal and position component is finite.
bool AllFinite(const SceneVertex* vertices, int count);

// A small vector for the geometric checks.
struct Vec3 {
    double x; // x
    double y; // y
    double z; // z
};

// a x b.
inline Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// a . b.
inline double Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// a - b.
inline Vec3 Minus(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
// The position of a vertex.
inline Vec3 PositionOf(const SceneVertex& v) {
    return {v.x, v.y, v.z};
}
// The normal of a vertex.
inline Vec3 NormalOf(const SceneVertex& v) {
    return {v.nx, v.ny, v.nz};
}

// What the orientation check found.
struct FaceOrientation {
    int faces;          // faces looked at
    int degenerate;     // faces of (nearly) no area, not judged
    int againstOutward; // faces whose front side looks inwards
    int againstNormals; // faces whose front side opposes their vertex normals
};

// Looks at every face of an index list (3 corners: triangles, 4: quads). The
// front side is the counter-clockwise one (GL's default); outward(centroid,
// firstVertex) gives the direction away from the body at that face.
template <typename Index, typename Outward>
FaceOrientation CheckFaceOrientation(const SceneVertex* vertices, const Index* indices,
                                     int indexCount, int corners, Outward outward) {
    FaceOrientation result{};
    for (int f = 0; f + corners <= indexCount; f += corners) {
        Vec3 area{0, 0, 0}, centroid{0, 0, 0}, normals{0, 0, 0};
        for (int c = 0; c < corners; c++) {
            const SceneVertex& a = vertices[indices[f + c]];
            const SceneVertex& b = vertices[indices[f + (c + 1) % corners]];
            const Vec3 cross = Cross(PositionOf(a), PositionOf(b)); // Newell's method
            area = {area.x + cross.x, area.y + cross.y, area.z + cross.z};
            centroid = {centroid.x + a.x / corners, centroid.y + a.y / corners,
                        centroid.z + a.z / corners};
            normals = {normals.x + a.nx, normals.y + a.ny, normals.z + a.nz};
        }
        result.faces++;
        if (std::sqrt(Dot(area, area)) < 1e-9) {
            result.degenerate++;
            continue;
        }
        if (Dot(area, outward(centroid, indices[f])) <= 0) result.againstOutward++;
        if (Dot(area, normals) <= 0) result.againstNormals++;
    }
    return result;
}

// One polygon of a mesh, its corners in drawing order.
struct MeshFace {
    int corners;         // 3 or 4
    double p[4][3];      // corner positions
    double normalSum[3]; // sum of the corners' vertex normals
};

// Appends the faces of one indexed draw; m (column-major) moves positions and
// normals, null for none.
void AppendFaces(std::vector<MeshFace>& faces, const SceneVertex* mesh, const void* indices,
                 bool byteIndices, int count, int corners, const double* m = nullptr);
// Appends the faces of a recorded draw call, moved by its matrix.
void AppendFaces(std::vector<MeshFace>& faces, const GlDrawRecord& draw);

// Normal of the face from its winding (Newell's method): counter-clockwise
// corners seen from its tip, the side GL keeps.
void WindingNormal(const MeshFace& face, double n[3]);

// Faces (of non-zero area) whose front side turns against their vertex normals.
int CountFacesAgainstNormals(const std::vector<MeshFace>& faces);
// Faces (of non-zero area) whose front side looks towards the point c.
int CountFacesTowards(const std::vector<MeshFace>& faces, const double c[3]);
// Faces with (near) zero area.
int CountFlatFaces(const std::vector<MeshFace>& faces);
// Edges, by corner position, that are not met by exactly one edge running the
// other way: 0 for a closed surface wound the same way all over.
int CountOpenEdges(const std::vector<MeshFace>& faces);
