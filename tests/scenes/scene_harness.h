// scene_harness.h - what the scene tests run the scenes with: a recording
// stand-in for the few OpenGL calls a scene makes (matrix stack, arrays and
// draws; nothing is drawn), a count of heap allocations, the music inputs set
// by hand, and geometric checks of the meshes the scenes hand to GL.
#pragma once

#include <cstdint>
#include <vector>

#include "scenes/geometry.h"

// >> GL recorder

constexpr int GL_RECORD_CAPACITY = 2048; // draw calls kept per recording
constexpr int GL_STACK_DEPTH = 32;       // matrix stack entries (GL guarantees 32)

// One glDrawElements as the scene issued it.
struct GlDrawRecord {
    uint32_t mode;           // GL_QUADS or GL_TRIANGLES
    int32_t count;           // number of indices
    uint32_t type;           // GL_UNSIGNED_INT or GL_UNSIGNED_BYTE
    const void* indices;     // the index list
    const SceneVertex* mesh; // the array of the last glInterleavedArrays
    double matrix[16];       // modelview at the call, column-major, relative to the start
    float translate[3];      // arguments of the last glTranslatef
    float scale[3];          // arguments of the last glScalef
};

// Everything the recorder has seen since ResetGlRecorder.
struct GlRecorderRecord {
    int32_t drawCount;                      // draw calls seen (also past the capacity)
    GlDrawRecord draws[GL_RECORD_CAPACITY]; // the first draw calls
    int32_t depth;                          // pushes minus pops
    int32_t lowestDepth;                    // the smallest depth reached (below 0: a stray pop)
    int32_t nonFinite;                      // float arguments that were NaN or infinite
    int32_t badFormats;                     // glInterleavedArrays calls not GL_N3F_V3F, stride 0
    double stack[GL_STACK_DEPTH][16];       // the matrix stack; stack[depth] is current
    const SceneVertex* mesh;                // array of the last glInterleavedArrays
    float translate[3];                     // last glTranslatef
    float scale[3];                         // last glScalef
};
extern GlRecorderRecord GlRecorder;

// Forgets everything: identity matrix, depth 0, no draws.
void ResetGlRecorder();

// True when the current matrix is the identity it started with.
bool GlMatrixIsIdentity();

// >> Heap allocations

// Number of operator new calls since the process started.
int64_t AllocationCount();

// >> Music inputs and clock

// Sets every level of every history row.
void FillHistory(int32_t level);
// Sets one band of the row framesBack frames older than the newest.
void SetHistoryLevel(int framesBack, int band, int32_t level);
// Sets the visible waveform's 72 points.
void SetWaveform(const int32_t* points);
// Sets the clock's time and fades; visibility is the smaller fade.
void SetClock(float time, float fadeIn, float fadeOut);

// >> Mesh checks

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
