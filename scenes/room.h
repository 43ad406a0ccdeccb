// room.h - the dark red grid room every scene is drawn inside.
#pragma once

#include <cstdint>

// The room's 64 x 64 luminance grid image: a bright cross through its centre.
extern uint8_t RoomGridTexture[64 * 64];

// The room's GL objects, made once at start-up and never deleted.
struct BackgroundRoomRecord {
    uint32_t texture; // the grid texture
    uint32_t list;    // the display list of the six faces
};
extern BackgroundRoomRecord BackgroundRoom;

// Builds the room's grid texture and display list.
void SetUpBackgroundRoom();

// Draws the room.
void DrawBackgroundRoom();

// Emits one 20 x 20 face centred on 10 (nx, ny, nz), with column step
// (ux, 0, uz) and row step (0, vy, vz), into the list being compiled.
void RoomFace(int nx, int ny, int nz, int ux, int uz, int vy, int vz);
