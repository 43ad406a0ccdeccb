// room.h - the dark red grid room every scene is drawn inside.
#pragma once

// Builds the room's grid texture and display list.
void SetUpBackgroundRoom();

// Draws the room.
void DrawBackgroundRoom();
