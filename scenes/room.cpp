// room.cpp - the background room: a cube 20 units on a side around the
// origin whose inner walls carry a dark red grid, compiled once into a display
// list and drawn before every scene.
#include "scenes/room.h"

#include "gfx/render_state.h"
#include "platform/gl.h"

uint8_t RoomGridTexture[64 * 64];
BackgroundRoomRecord BackgroundRoom;

namespace {

// One face of the cube: centre direction, column step and row step.
struct RoomFaceRow {
    int nx, ny, nz; // centre is 10 times this
    int ux, uz;     // column step (ux, 0, uz)
    int vy, vz;     // row step (0, vy, vz)
};

// The six faces in the order they are compiled; each is wound
// counter-clockwise as seen from inside the cube.
// clang-format off
constexpr RoomFaceRow RoomFaces[6] = {
    //  nx  ny  nz    ux  uz    vy  vz
    {    0,  0,  1,    1,  0,    1,  0 }, // z = 10
    {    0,  0, -1,   -1,  0,    1,  0 }, // z = -10
    {    1,  0,  0,    0, -1,    1,  0 }, // x = 10
    {   -1,  0,  0,    0,  1,    1,  0 }, // x = -10
    {    0,  1,  0,    1,  0,    0, -1 }, // y = 10
    {    0, -1,  0,    1,  0,    0,  1 }, // y = -10
};
// clang-format on

} // namespace

// Emits one face as 20 quad strips of 20 quads; texture coordinates step by
// one per quad so the repeating grid image covers each quad once.
void RoomFace(int nx, int ny, int nz, int ux, int uz, int vy, int vz) {
    glNormal3i(0, 0, 1);
    for (int k = -10; k < 10; k++) {
        glBegin(GL_QUAD_STRIP);
        for (int j = -10; j <= 10; j++) {
            glTexCoord2i(j, k);
            glVertex3i(10 * nx + j * ux, 10 * ny + k * vy, 10 * nz + j * uz + k * vz);
            glTexCoord2i(j, k + 1);
            glVertex3i(10 * nx + j * ux, 10 * ny + (k + 1) * vy, 10 * nz + j * uz + (k + 1) * vz);
        }
        glEnd();
    }
}

// Fills the grid image, uploads it and compiles the six faces.
void SetUpBackgroundRoom() {
    for (int y = -32; y < 32; y++) {
        for (int x = -32; x < 32; x++) {
            int ax = x < 0 ? -x : x;
            int ay = y < 0 ? -y : y;
            int a = ax < ay ? ax : ay;
            RoomGridTexture[(y + 32) * 64 + (x + 32)] =
                (uint8_t)(a < 5 ? (25 - a * a) * 255 / 25 : 0);
        }
    }

    BackgroundRoom.texture = CreateTexture(GL_LINEAR, GL_REPEAT);
    glTexImage2D(GL_TEXTURE_2D, 0, 1, 64, 64, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, RoomGridTexture);

    BackgroundRoom.list = glGenLists(1);
    glNewList(BackgroundRoom.list, GL_COMPILE);
    for (const RoomFaceRow& face : RoomFaces) {
        RoomFace(face.nx, face.ny, face.nz, face.ux, face.uz, face.vy, face.vz);
    }
    glEndList();
}

// Draws the room textured and unlit in the current projection and modelview.
void DrawBackgroundRoom() {
    SetRenderState(RF_DEPTH_TEST | RF_TEXTURE);
    glBindTexture(GL_TEXTURE_2D, BackgroundRoom.texture);
    glColor3ub(64, 16, 16);
    glCallList(BackgroundRoom.list);
}
