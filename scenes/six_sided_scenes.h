// six_sided_scenes.h - the speaker cube and the curling star: one piece of
// geometry drawn six times, turned to the six directions of a cube.
#pragma once

#include <cstdint>

#include "scenes/geometry.h"

// >> Speaker cube

constexpr int SPEAKER_ANGLE_COUNT = 32;         // directions around the opening
constexpr int SPEAKER_PANEL_VERTEX_COUNT = 155; // edge, opening, rim, cone bottom, three bevel rows
constexpr int SPEAKER_PANEL_INDEX_COUNT = 480;  // 120 quads: face, rim, cone, then bevels
constexpr int SPEAKER_FLAT_INDEX_COUNT = 384;   // the first 96 quads: face, rim and cone only
constexpr int SPEAKER_CORNER_INDEX_COUNT = 6;   // two corner triangles between the bevels
constexpr int SPEAKER_DOME_VERTEX_COUNT = 169;  // 13 x 13 grid on the ellipsoid
constexpr int SPEAKER_DOME_INDEX_COUNT = 576;   // 144 quads

// Direction i = (SpeakerCosT[i], SpeakerSinT[i]): i = 0 upper left, clockwise from +z.
extern float SpeakerCosT[SPEAKER_ANGLE_COUNT];
extern float SpeakerSinT[SPEAKER_ANGLE_COUNT];
// One face at z = 1.75 facing +z; vertices 32..127 move with the music.
extern SceneVertex SpeakerPanel[SPEAKER_PANEL_VERTEX_COUNT];
// The panel's quads: face, rim and cone first, the bevels last.
extern uint32_t SpeakerPanelIndices[SPEAKER_PANEL_INDEX_COUNT];
// The two corner triangles as 8-bit indices.
extern const uint8_t SpeakerCornerIndices[SPEAKER_CORNER_INDEX_COUNT];
// The domed cone centre, drawn lifted by the per-frame dome offset.
extern SceneVertex SpeakerDome[SPEAKER_DOME_VERTEX_COUNT];
// The dome's quads.
extern uint32_t SpeakerDomeIndices[SPEAKER_DOME_INDEX_COUNT];

// Row 8: fills the angle table, the fixed panel vertices, the panel and dome
// index lists and the dome vertices.
void SpeakerCubeSetUp();
// Row 8: opens the cones with the low bands and draws the six faces.
void SpeakerCubeDraw();
// Draws one speaker face (panel, corner triangles when count is 480, dome
// lifted by zd).
void DrawSpeakerFace(float zd, int count);

// >> Curling star

constexpr int STAR_OUTLINE_POINTS = 16; // points around each ring
constexpr int STAR_ROWS = 18;           // ring at the ball, 16 rings, the tip
constexpr int STAR_VERTEX_COUNT = STAR_ROWS * STAR_OUTLINE_POINTS; // 288
constexpr int STAR_INDEX_COUNT = 1584;                             // 528 triangles

// The square outline's points made unit length: the ring's radial directions.
extern float StarDirA[STAR_OUTLINE_POINTS];
extern float StarDirB[STAR_OUTLINE_POINTS];
// One arm along +z: row 0 on the ball is fixed, rows 1..17 are rebuilt per frame.
extern SceneVertex StarArm[STAR_VERTEX_COUNT];
// The arm's triangles: ring to ring, then the last ring to the tip.
extern uint32_t StarArmIndices[STAR_INDEX_COUNT];

// Row 4: fills the outline directions, the fixed ring at the ball and the
// arm index list.
void CurlingStarSetUp();
// Rebuilds rings 1..17 of the arm: bend is the first bend angle in radians,
// bendFactor what each further bend is multiplied by; fadeIn sets the arm's
// thickness, fadeOut its length.
void BendStarArm(float bend, float bendFactor, float fadeIn, float fadeOut);
// Row 4: bends the arm with the low and high bands and draws six of it.
void CurlingStarDraw();
