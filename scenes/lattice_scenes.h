// lattice_scenes.h - the honeycomb, the cube lattice and the twisted bar:
// scenes built from small constant corner and index templates.
#pragma once

#include <cstdint>

#include "scenes/geometry.h"

// >> Honeycomb

constexpr int HONEYCOMB_COLUMNS = 14;                                // cell rows i: time
constexpr int HONEYCOMB_BANDS = 16;                                  // cells per row j: band
constexpr int HONEYCOMB_CELLS = HONEYCOMB_COLUMNS * HONEYCOMB_BANDS; // 224; cell n = 16i + j
constexpr int HONEYCOMB_CELL_VERTICES = 36;                          // 24 wall, 12 cap
constexpr int HONEYCOMB_CELL_INDICES = 88;                           // 22 quads
constexpr int HONEYCOMB_VERTEX_COUNT = HONEYCOMB_CELLS * HONEYCOMB_CELL_VERTICES; // 8064
constexpr int HONEYCOMB_INDEX_COUNT = HONEYCOMB_CELLS * HONEYCOMB_CELL_INDICES;   // 19,712

// Cell n owns vertices 36n..36n+35: wall vertices 4k + l, cap vertices
// 24 + 2c (bottom) and 25 + 2c (top).
extern SceneVertex HoneycombVertices[HONEYCOMB_VERTEX_COUNT];
// Cell n's 22 quads at entries 88n onwards.
extern uint32_t HoneycombIndices[HONEYCOMB_INDEX_COUNT];

// Row 7: writes every cell's normals, x and y, and its quad indices.
void HoneycombSetUp();
// Row 7: raises each cell by its smoothed level and draws the honeycomb.
void HoneycombDraw();

// >> Cube lattice

constexpr int LATTICE_CUBE_VERTEX_COUNT = 24;  // four per face
constexpr int LATTICE_CUBE_INDEX_COUNT = 132;  // 44 triangles: faces, edge strips, corners
constexpr int LATTICE_REACH = 10;              // lattice points run from -10 to 10 on each axis
constexpr float LATTICE_SPACING = 0.47619048f; // 10/21: the cube's full width

// One small cube with bevelled edges and corners, 10/21 across; drawn at each lattice point.
extern SceneVertex BevelledCube[LATTICE_CUBE_VERTEX_COUNT];
// Its 44 triangles as 8-bit indices.
extern const uint8_t BevelledCubeTriangles[LATTICE_CUBE_INDEX_COUNT];

// Row 9: builds the bevelled cube's vertices from its code table.
void CubeLatticeSetUp();
// Draws the lattice cubes inside the sphere of the given centre and radius,
// each scaled by fadeOut and shrinking towards the surface. A radius of 0
// draws nothing.
void DrawLatticeSphere(float cx, float cy, float cz, float radius, float fadeOut);
// Row 9: draws the lattice cubes inside the breathing, wandering sphere.
void CubeLatticeDraw();

// >> Twisted bar

constexpr int BAR_SLICES = 72;                       // one per waveform point
constexpr int BAR_VERTEX_COUNT = 2 + 8 * BAR_SLICES; // 578: tip, 72 slices of 8, tip
constexpr int BAR_INDEX_COUNT = 1728;                // 576 triangles

// Vertex 0 and 577 are the tips; slice i holds vertices 1 + 8i + k.
extern SceneVertex TwistedBarVertices[BAR_VERTEX_COUNT];
// The left tip's four triangles, four sides per slice gap, the right tip's four.
extern uint32_t TwistedBarIndices[BAR_INDEX_COUNT];

// Row 5: writes the two tips and the index list.
void TwistedBarSetUp();
// Row 5: turns each slice by the waveform and draws the bar.
void TwistedBarDraw();
