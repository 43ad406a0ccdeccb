// window_size.cpp - the double-size mode: the window grows from 500 x 500 to
// 1000 x 1000 about its centre, or shrinks back, and SizeFactor follows, so
// the overlay and the hit tests scale with it.
#include "shell/window_size.h"

#include "common/shared_values.h"
#include "platform/platform.h"

void ToggleDoubleSize() {
    WindowRect rect = {};
    GetWindowRectangle(MainWindow, &rect);
    if (SizeFactor == 1) {
        SetWindowPlacement(MainWindow, HWND_NO_INSERT, rect.left - 250, rect.top - 250, 1000, 1000,
                           SWP_NOZORDER);
        SizeFactor = 2;
    } else {
        SetWindowPlacement(MainWindow, HWND_NO_INSERT, rect.left + 250, rect.top + 250, 500, 500,
                           SWP_NOZORDER);
        SizeFactor = 1;
    }
}
