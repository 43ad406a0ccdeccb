// lattice_scenes.h - the honeycomb, the cube lattice and the twisted bar:
// scenes built from small constant corner and index templates.
#pragma once

// Row 7: writes every cell's normals, x and y, and its quad indices.
void HoneycombSetUp();
// Row 7: raises each cell by its smoothed level and draws the honeycomb.
void HoneycombDraw();

// Row 9: builds the bevelled cube's vertices from its code table.
void CubeLatticeSetUp();
// Row 9: draws the lattice cubes inside the breathing, wandering sphere.
void CubeLatticeDraw();

// Row 5: writes the two tips and the index list.
void TwistedBarSetUp();
// Row 5: turns each slice by the waveform and draws the bar.
void TwistedBarDraw();
