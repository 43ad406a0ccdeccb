// standins_lattice.cpp - empty set-ups and draws for the honeycomb, the cube
// lattice and the twisted bar. Linked from a static library after the disc
// library, so they are used only while the real scenes are not in it.
#include "scenes/lattice_scenes.h"

// Nothing to build.
void HoneycombSetUp() {}
// Nothing to draw.
void HoneycombDraw() {}
// Nothing to build.
void CubeLatticeSetUp() {}
// Nothing to draw.
void CubeLatticeDraw() {}
// Nothing to build.
void TwistedBarSetUp() {}
// Nothing to draw.
void TwistedBarDraw() {}
