// null_window.h - test hooks of the null window backend: there is no window,
// no GL context and no display; what the system asks for is recorded here,
// and a test posts the messages the window procedure receives and sets the
// millisecond tick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// One SetWindowPlacement call as it was made.
struct NullPlacementRecord {
    intptr_t insertAfter; // HWND_NO_INSERT, HWND_TOPMOST or HWND_NOTOPMOST
    int x;                // asked-for left edge
    int y;                // asked-for top edge
    int width;            // asked-for width
    int height;           // asked-for height
    uint32_t flags;       // SWP_ flags
};

// One message box as it was shown.
struct NullMessageBoxRecord {
    std::string text;    // the message
    std::string caption; // the box's title
    uint32_t type;       // MB_ flags
    bool ownedByWindow;  // the main window was the owner
};

// Everything the null window backend keeps; tests read and set it freely.
struct NullWindowRecord {
    std::string className;                          // registered class name
    WindowProcedure procedure;                      // registered procedure
    int iconId;                                     // registered icon id
    std::string title;                              // title the window was created with
    bool created;                                   // CreateMainWindow was called
    bool destroyed;                                 // DestroyMainWindow has run
    bool minimised;                                 // after SW_MINIMIZE, until another show command
    bool topMost;                                   // after HWND_TOPMOST, until HWND_NOTOPMOST
    WindowRect rect;                                // the window's rectangle on the screen
    int screenWidth;                                // what GetScreenSize reports
    int screenHeight;                               // what GetScreenSize reports
    DragTestFunction dragTest;                      // test handed to SetWindowDragTest
    bool mouseHeld;                                 // CaptureMouse held it, not yet let go
    int mouseCaptures;                              // CaptureMouse calls
    int mouseReleases;                              // ReleaseMouse calls
    std::vector<int> showCommands;                  // every ShowMainWindow command in order
    std::vector<NullPlacementRecord> placements;    // every SetWindowPlacement in order
    std::vector<NullMessageBoxRecord> messageBoxes; // every message box in order
    std::vector<std::string> openedLinks;           // every address handed to OpenWithShell
    std::vector<WindowMessage> queue;               // posted messages not yet taken
    bool refuseContext;              // CreateGLContext fails, as on a display without GL
    bool contextCreated;             // CreateGLContext was called
    bool contextCurrent;             // a context is current on the window
    bool contextDeleted;             // DeleteGLContext was called
    int swapCount;                   // SwapWindowBuffers calls
    bool offerSwapInterval;          // GetGLProcAddress hands out wglSwapIntervalEXT
    std::vector<int> swapIntervals;  // every interval asked for in order
    std::vector<std::string> events; // names of the calls above in order
};
extern NullWindowRecord NullWindow;

// Forgets everything: no class, no window, an empty queue, a 1920 x 1080 screen.
void NullResetWindow();

// Puts a message for the main window at the end of the queue.
void NullPostMessage(uint32_t message, WPARAM wParam, LPARAM lParam);

// Another window takes the held mouse away: the window procedure receives
// WM_CAPTURECHANGED naming that window (lParam 1). Nothing when not held.
void NullTakeMouseAway();

// Freezes the tick at the given value; SleepMilliseconds then advances it.
void NullSetTick(uint32_t tick);

// Lets the tick follow the real clock again (the start state).
void NullUseRealTick();
