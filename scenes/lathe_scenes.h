// lathe_scenes.h - four surfaces of revolution on the shared lathe mesh: the
// spectrum spindle, the spectrum sphere, the bass history sphere and the
// spectrum lens.
#pragma once

#include "scenes/geometry.h"

constexpr int LATITUDE_COUNT = 45; // latitudes -pi/2 .. pi/2 in steps of pi/44

// cos and sin of (i - 22) * pi / 44.
extern float LatitudeCos[LATITUDE_COUNT];
extern float LatitudeSin[LATITUDE_COUNT];

// Row 11: builds the lathe angle table and index list for all four scenes.
void SpectrumSpindleSetUp();
// Row 11: fills the mesh as a spindle along x from the newest spectrum.
void UpdateSpectrumSpindle();
// Row 11: UpdateSpectrumSpindle, then draws it.
void SpectrumSpindleDraw();

// Row 10: builds the latitude tables for both spheres.
void SpectrumSphereSetUp();
// Row 10: fills the profile with 1 + the mirrored newest spectrum and the
// mesh from it.
void UpdateSpectrumSphere();
// Row 10: UpdateSpectrumSphere, then draws it.
void SpectrumSphereDraw();

// Row 6: fills the profile with 1 + 2.5 x the low-band level of 45 past
// frames and the mesh from it.
void UpdateBassHistorySphere();
// Row 6: UpdateBassHistorySphere, then draws it.
void BassHistorySphereDraw();

// Rows 6 and 10: turns LatheProfile into the sphere's ring vertices.
void BuildLatheSphere();
// Rows 6 and 10: BuildLatheSphere, then draws the mesh scaled by visibility.
void DrawLatheSphere();

// Row 3: fills the mesh as a lens whose faces deepen with bands 0..21.
void UpdateSpectrumLens();
// Row 3: UpdateSpectrumLens, then draws it.
void SpectrumLensDraw();
