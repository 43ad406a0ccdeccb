// six_sided_scenes.h - the speaker cube and the curling star: one piece of
// geometry drawn six times, turned to the six directions of a cube.
#pragma once

// Row 8: fills the angle table, the fixed panel vertices, the panel and dome
// index lists and the dome vertices.
void SpeakerCubeSetUp();
// Row 8: opens the cones with the low bands and draws the six faces.
void SpeakerCubeDraw();
// Draws one speaker face (panel, corner triangles when count is 480, dome
// lifted by zd).
void DrawSpeakerFace(float zd, int count);

// Row 4: fills the outline directions, the fixed ring at the ball and the
// arm index list.
void CurlingStarSetUp();
// Row 4: bends the arm with the low and high bands and draws six of it.
void CurlingStarDraw();
