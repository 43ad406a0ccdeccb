// input.cpp - the window procedure: closing, the window's position and the
// keys that end the program or double its size. The controls are not drawn.
#include "shell/input.h"

#include "shell/entry.h"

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
        if (wParam == 'Q') KeepRunning.store(0);
        if (wParam == 'D') ToggleDoubleSize();
        break;
    default:
        break;
    }
    return DefaultWindowProcedure(window, message, wParam, lParam);
}

// No control covers any point yet.
int32_t HitTest(int32_t, int32_t) {
    return 0;
}

void InitControlColours() {}

void DrawControls() {}
