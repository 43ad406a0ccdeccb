// standins_six_sided.cpp - empty set-ups and draws for the speaker cube and
// the curling star. Linked from a static library after the disc library, so
// they are used only while the real scenes are not in it.
#include "scenes/six_sided_scenes.h"

// Nothing to build.
void SpeakerCubeSetUp() {}
// Nothing to draw.
void SpeakerCubeDraw() {}
// Nothing to draw.
void DrawSpeakerFace(float, int) {}
// Nothing to build.
void CurlingStarSetUp() {}
// Nothing to draw.
void CurlingStarDraw() {}
