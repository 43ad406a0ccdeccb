// input.cpp - everything the user does reaches the one window procedure:
// single keys, and the left mouse button and mouse movement over a fixed
// table of on-screen controls. A click on a player control becomes a player
// command, a click on a link area opens a web page, a press on empty space
// drags the window, and pressing or dragging over the progress bar seeks.
//
// The controls are invisible rectangles in the 500 x 500 overlay layout; the
// frame composition fills them with colour (fading towards a hover colour
// while the mouse is over them, white while pressed) before the player frame
// image is laid over them. Mouse positions arrive in window pixels and are
// divided by SizeFactor, so the layout is hit-tested in overlay units at
// either window size.
#include "shell/input.h"

#include "common/shared_values.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "platform/gl.h"
#include "player/player.h"
#include "scenes/scheduler.h"
#include "shell/window_size.h"

// >> Control table

// clang-format off
ButtonEntry ControlTable[CONTROL_COUNT + 1] = {
    // id             kind  x0   y0   x1   y1   normal      hover
    {CMD_CLOSE,       1,    472,   6, 494,  28, 0x808080u, 0x0000FFu, {}},
    {CMD_MINIMISE,    1,    442,   6, 464,  28, 0x808080u, 0xD0D0D0u, {}},
    {CMD_PLAY,        1,    112, 464, 145, 492, 0x808080u, 0xD0D0D0u, {}},
    {CMD_PAUSE,       1,    146, 464, 183, 492, 0x808080u, 0xD0D0D0u, {}},
    {CMD_PREVIOUS,    1,     69, 464, 111, 492, 0x808080u, 0xD0D0D0u, {}},
    {CMD_NEXT,        1,    223, 464, 265, 492, 0x808080u, 0xD0D0D0u, {}},
    {CMD_STOP,        1,    184, 464, 222, 492, 0x808080u, 0xD0D0D0u, {}},
    {LINK_DOWNLOAD,   1,    101, 440, 184, 451, 0x000040u, 0x0000C0u, {}},
    {LINK_MUSICIAN,   1,    456, 403, 494, 433, 0x404040u, 0xC0C0C0u, {}},
    {LINK_GROUP,      1,    423, 435, 497, 474, 0x404040u, 0xC0C0C0u, {}},
    {LINK_LABEL,      2,    385, 474, 496, 489, 0x606060u, 0xE0E0E0u, {}},
    {CMD_SEEK,        0,     23, 419, 264, 427, 0x000000u, 0x000000u, {}}, // progress bar
    {0,               0,      0,   0,   0,   0, 0,         0,         {}}, // end of table
};
// clang-format on

// The link addresses. The hosts are placeholders: the label's site (the
// download page and the label's home page), the musician's and the group's.
const char* const LinkTable[4] = {
    "http://www.velmar.example/index.php?GO=mp3&ID=38", // LINK_DOWNLOAD
    "http://www.brindlex.example/",                     // LINK_MUSICIAN
    "http://www.jx.example/",                           // LINK_GROUP
    "http://www.velmar.example/",                       // LINK_LABEL
};

int32_t HoveredId = 0;
int32_t PressedId = 0;
int32_t Dragging = 0;
int32_t TopMost = 0;
int32_t MouseDownX = 0;
int32_t MouseDownY = 0;
int32_t MouseHeld = 0;
double LastControlTime = 0;

namespace {

// The split column of a two-piece control.
constexpr int32_t SPLIT_X = 439;

// Progress-bar columns of seek points 0 and 240.
constexpr int32_t SEEK_FIRST_X = 23;
constexpr int32_t SEEK_LAST_X = 263;

// Converts one colour byte to 0..1.
constexpr double BYTE_TO_UNIT = 0.00392156862745098;

// Window pixels to overlay units.
int32_t ToOverlay(int32_t pixels) {
    return pixels / (SizeFactor > 0 ? SizeFactor : 1);
}

// The client position packed in lParam, read as signed 16-bit values: while
// the button is held the cursor can leave the window to the left or top.
int32_t PointX(LPARAM lParam) {
    return (int16_t)LowWord(lParam);
}
int32_t PointY(LPARAM lParam) {
    return (int16_t)HighWord(lParam);
}

// >> Keys

// One key-down message.
void HandleKey(WPARAM key) {
    switch (key) {
    case VK_ESCAPE:
        PlayerCommand(PlayerState == PS_STOPPED ? CMD_CLOSE : CMD_STOP);
        break;
    case VK_SPACE:
    case VK_MEDIA_PLAY_PAUSE:
        PlayerCommand(PlayerState == PS_STOPPED ? CMD_PLAY : CMD_PAUSE);
        break;
    case VK_LEFT:
    case 'Y':
    case 'Z':
    case VK_MEDIA_PREV_TRACK:
        PlayerCommand(CMD_PREVIOUS);
        break;
    case VK_RIGHT:
    case 'B':
    case VK_MEDIA_NEXT_TRACK:
        PlayerCommand(CMD_NEXT);
        break;
    case 'A':
    case 'T':
        TopMost = 1 - TopMost;
        SetWindowPlacement(MainWindow, TopMost == 1 ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE);
        break;
    case 'C':
        PlayerCommand(CMD_PAUSE);
        break;
    case 'D':
        if (Dragging == 0) ToggleDoubleSize();
        break;
    case 'H':
    case 'K':
        HoldScene();
        break;
    case 'M':
        ShowMainWindow(MainWindow, SW_MINIMIZE);
        break;
    case 'N':
        SkipToNextScene();
        break;
    case 'Q':
        KeepRunning.store(0);
        break;
    case 'S':
        ShaderEnabled = (ShaderEnabled == 0 && ReflectionProgram != 0) ? 1 : 0;
        break;
    case 'V':
    case VK_MEDIA_STOP:
        PlayerCommand(CMD_STOP);
        break;
    case 'X':
        PlayerCommand(CMD_PLAY);
        break;
    default:
        break;
    }
}

// >> Mouse

// Holds the mouse for the window while a drag or a seek goes on, so that
// moves and the release still arrive once the pointer leaves the window.
void HoldMouse() {
    CaptureMouse(MainWindow);
    MouseHeld = 1;
}

// Lets the mouse go when the press that held it has ended.
void LetMouseGo() {
    if (MouseHeld == 0) return;
    MouseHeld = 0; // first: letting go sends WM_CAPTURECHANGED at once
    ReleaseMouse();
}

// A mouse move: ends a press without buttons, moves a dragged window, else
// follows the hover and seeks while the button is held on the bar.
void HandleMouseMove(WPARAM flags, LPARAM lParam) {
    if (flags == 0) {
        Dragging = 0;
        PressedId = 0;
        LetMouseGo();
    }
    int32_t x = PointX(lParam);
    int32_t y = PointY(lParam);
    if (Dragging == 1) {
        SetWindowPlacement(MainWindow, HWND_NO_INSERT, WindowX - MouseDownX + x,
                           WindowY - MouseDownY + y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return;
    }
    int32_t overlayX = ToOverlay(x);
    HoveredId = HitTest(overlayX, ToOverlay(y));
    if (HoveredId == CMD_SEEK && (flags & MK_LBUTTON)) SeekFromMouse(overlayX);
}

// A press of the left button: the control under it acts, empty space drags.
void HandleButtonDown(LPARAM lParam) {
    MouseDownX = PointX(lParam);
    MouseDownY = PointY(lParam);
    int32_t overlayX = ToOverlay(MouseDownX);
    int32_t id = HitTest(overlayX, ToOverlay(MouseDownY));
    HoveredId = id;
    PressedId = id;
    Dragging = id == 0 ? 1 : 0;
    if (id == 0 || id == CMD_SEEK) HoldMouse();
    if (id == CMD_MINIMISE) {
        ShowMainWindow(MainWindow, SW_MINIMIZE);
    } else if (id == CMD_SEEK) {
        SeekFromMouse(overlayX);
    } else if (id & 0xF00) {
        int32_t link = id & ~0xF00;
        if (link >= 0 && link < 4)
            OpenWithShell(MainWindow, "open", LinkTable[link], SW_SHOWNORMAL);
    } else if (id != 0) {
        PlayerCommand(id);
    }
}

} // namespace

// >> Interface

// Handles the messages of the main window; every message then goes on to
// the default procedure, whose result is returned.
LRESULT WindowProc(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
    case WM_CLOSE:
    case WM_QUIT:
        KeepRunning.store(0);
        break;
    case WM_MOVE:
        WindowX = (int16_t)LowWord(lParam);
        WindowY = (int16_t)HighWord(lParam);
        break;
    case WM_KEYDOWN:
        HandleKey(wParam);
        break;
    case WM_MOUSEMOVE:
        HandleMouseMove(wParam, lParam);
        break;
    case WM_LBUTTONDOWN:
        HandleButtonDown(lParam);
        break;
    case WM_LBUTTONUP:
        Dragging = 0;
        PressedId = 0;
        LetMouseGo();
        break;
    case WM_CAPTURECHANGED:
        // Let go, or taken by another window (lParam names the new holder).
        // The press itself ends as always: with the release or a move
        // without buttons.
        if ((WindowHandle)lParam != window) MouseHeld = 0;
        break;
    default:
        break;
    }
    return DefaultWindowProcedure(window, message, wParam, lParam);
}

// The first control in table order whose rectangle holds the point.
int32_t HitTest(int32_t x, int32_t y) {
    for (const ButtonEntry* row = ControlTable; row->id != 0; ++row)
        if (x >= row->x0 && x < row->x1 && y >= row->y0 && y < row->y1) return row->id;
    return 0;
}

// Seeks to the point under overlay column x.
void SeekFromMouse(int32_t x) {
    if (x < SEEK_FIRST_X) x = SEEK_FIRST_X;
    if (x > SEEK_LAST_X) x = SEEK_LAST_X;
    PlayerCommand(CMD_SEEK + (x - SEEK_FIRST_X));
}

// Sets every control's colour to its normal colour.
void InitControlColours() {
    for (ButtonEntry* row = ControlTable; row->id != 0; ++row)
        for (int c = 0; c < 3; ++c)
            row->currentColour[c] = ((row->normalColour >> (8 * c)) & 0xFF) * BYTE_TO_UNIT;
}

// Moves each colour towards its target at a rate of 8 per second and draws
// the controls as one batch of quads.
void DrawControls() {
    double t = SceneClock.controlTime;
    double k = (t - LastControlTime) * 8;
    if (k < 0) k = 0;
    if (k > 1) k = 1;
    SetRenderState(RF_2D);
    glBegin(GL_QUADS);
    for (ButtonEntry* row = ControlTable; row->id != 0; ++row) {
        if (row->kind == 0) continue;
        uint32_t target = row->id == HoveredId ? row->hoverColour : row->normalColour;
        for (int c = 0; c < 3; ++c)
            row->currentColour[c] =
                ((target >> (8 * c)) & 0xFF) * (k / 255) + row->currentColour[c] * (1 - k);
        if (row->id == PressedId)
            glColor3ub(255, 255, 255);
        else
            glColor3dv(row->currentColour);
        if (row->kind == 1) {
            DrawTexturedRect(row->x0, row->y0, row->x1, row->y1, 0, 0, 0, 1, 1);
        } else {
            DrawTexturedRect(row->x0, row->y0, SPLIT_X, row->y1, 0, 0, 0, 1, 1);
            glColor3d(row->currentColour[0], 0, 0);
            DrawTexturedRect(SPLIT_X, row->y0, row->x1, row->y1, 0, 0, 0, 1, 1);
        }
    }
    glEnd();
    LastControlTime = t;
}
