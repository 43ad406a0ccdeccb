// compose.h - the drawing of one whole frame into the back buffer.
#pragma once

// Draws the camera's view of the room and the scene, then the player overlay.
void ComposeFrame();
