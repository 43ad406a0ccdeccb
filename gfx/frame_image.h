// frame_image.h - the player picture laid over everything else.
#pragma once

// Builds the player frame texture from the built-in image.
void BuildFrameImage();

// Draws the player frame image over the whole window.
void DrawFrameImage();
