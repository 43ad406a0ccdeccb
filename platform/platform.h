// platform.h - the services the music disc asks of the operating system.
//
// The system code (shell/, player/, audio/, mp3/, gfx/, scenes/) never includes
// an SDL, X11, FreeType or OS header; it asks for everything here. The shape
// of each service follows the desktop interfaces the program was designed
// around: one window with a window procedure that receives messages packed
// into wParam/lParam with virtual-key codes, a GL context made on that window,
// a looping sound buffer with a play cursor and two-region locks, a thread
// created suspended, a display font that hands out glyph metrics and 0..64
// coverage bitmaps.
//
// Backends, one folder each for what it is written over:
//   platform/sdl/      Linux: SDL2 for the window (window.cpp), its events and
//                      keys (events.cpp), the GL context (gl_context.cpp),
//                      message boxes and links (message_box.cpp), the audio
//                      device (sound.cpp, over the ring of sound_ring.h).
//   platform/x11/      Linux: the message box, drawn with Xlib in the program's
//                      own process (sdl/message_box.cpp shows it on X11).
//   platform/posix/    Linux: files, threads, the tick and the sleep (POSIX).
//   platform/freetype/ Linux: the title glyphs (FreeType + fontconfig).
//   platform/win32/    Windows: user32 (window, messages, boxes), WGL (GL),
//                      DirectSound (sound), GDI (glyphs), kernel32 (files,
//                      threads), winmm (tick), shell32 (links).
//   platform/null/     no window, no GL context, no sound device: records what
//                      is asked of it so unit tests can run the window
//                      procedure, the player and the audio path (see
//                      null_window.h and null_sound.h); files, threads and
//                      glyphs come from the program's own units.
//
// What each backend gives, at a glance (yes / no / n.a.):
//                                       sdl+posix+freetype  win32   null
//   media keys as VK_MEDIA_*            yes                 yes     n.a.
//   letter keys under any layout        yes (symbol, else   labels  n.a.
//                                       the physical key)
//   keypad arrows with Num Lock off     yes                 yes     n.a.
//   window centred on primary display   yes                 yes     yes
//   GL 1.x driver: context without      yes                 yes     n.a.
//   the shader
//   mouse held by the window during a   yes (SDL's capture, yes     recorded
//   drag or seek (CaptureMouse)         an X pointer grab)
//   WM_CAPTURECHANGED when the mouse    no                  yes     yes
//   is let go or taken away
//   WM_MOVE after every placement       yes                 yes     yes
//   window's corner kept on the screen  yes                 yes     no
//   when it is made or resized
//   at most one window move per turn    yes (a move waits   yes (the n.a.
//   of the main loop while dragging     for the pump's end) system's)
//   drag handed to the compositor       yes (Wayland and    n.a.    n.a.
//                                       XWayland)
//   track looked for beside the program yes                 yes     n.a.
//   track looked for in the user's data yes (XDG)           no      n.a.
//   directory
//   track looked for in the system's    yes (XDG)           no      n.a.
//   data directories (installed track)
//   why a file did not open             yes                 yes     yes
//   no window without a display         yes (no offscreen)  yes     n.a.
//   signals end the program at a box    yes (X11)           n.a.    n.a.
//   signals end the program (WM_CLOSE)  yes (SIGINT/TERM)   n.a.    n.a.
//   sound: looping buffer, play cursor  yes (ring + device) yes     yes (ring)
//   sound device that goes away: the    yes (SDL reports it yes     n.a.
//   disc plays on silently and opens    stopped)            (untried
//   it again once a second                                  under Wine)
//   message box with the window owner   yes (+ terminal;    yes     recorded
//                                       in-process on X11)
//   links through the desktop           yes (xdg-open)      yes     recorded

// Threading: everything here is called from the main thread, except the sound
// buffer's lock, unlock and play-cursor calls and the tick/sleep calls, which
// the streaming thread makes. The sound buffer's play cursor is published with
// release ordering after the device has copied the bytes it passed.
#pragma once

#include <cstdint>

#include "common/shared_values.h"

// >> Window messages

using WPARAM = uintptr_t; // message parameter: key code or mouse key-state flags
using LPARAM = intptr_t;  // message parameter: packed client position
using LRESULT = intptr_t; // window procedure result

// WindowHandle, the opaque handle of the one main window, is declared with
// the shared values (common/shared_values.h), below every reader.

// The procedure that receives every message of the main window.
using WindowProcedure = LRESULT (*)(WindowHandle window, uint32_t message, WPARAM wParam,
                                    LPARAM lParam);

// Message numbers, with their documented desktop values.
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_CAPTURECHANGED = 0x0215; // lParam: the window that now holds the mouse

// Key-state flags in wParam of the mouse messages.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Virtual-key codes in wParam of WM_KEYDOWN. Letter keys are their capital
// ASCII codes ('A' = 0x41 ... 'Z' = 0x5A), digit keys '0' ... '9'.
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_MEDIA_NEXT_TRACK = 0xB0;
constexpr WPARAM VK_MEDIA_PREV_TRACK = 0xB1;
constexpr WPARAM VK_MEDIA_STOP = 0xB2;
constexpr WPARAM VK_MEDIA_PLAY_PAUSE = 0xB3;

// lParam of WM_MOVE and the mouse messages: x in the low 16 bits, y in the
// high 16 bits.
inline LPARAM MakePointParam(int x, int y) {
    return (LPARAM)(((uint32_t)(y & 0xFFFF) << 16) | (uint32_t)(x & 0xFFFF));
}
inline uint16_t LowWord(LPARAM value) {
    return (uint16_t)((uintptr_t)value & 0xFFFF);
}
inline uint16_t HighWord(LPARAM value) {
    return (uint16_t)(((uintptr_t)value >> 16) & 0xFFFF);
}

// One message taken from the queue.
struct WindowMessage {
    WindowHandle window; // the window it is addressed to
    uint32_t message;    // WM_ number
    WPARAM wParam;       // first parameter
    LPARAM lParam;       // second parameter
};

// >> Window
//
// Screen positions (creation, placement, the window's rectangle, WM_MOVE) are
// measured from the top-left corner of the primary display.

// Show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWDEFAULT = 10;

// Placement flags and insert-after values of SetWindowPlacement.
constexpr uint32_t SWP_NOSIZE = 0x0001;
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_NOZORDER = 0x0004;
constexpr intptr_t HWND_NO_INSERT = 0;  // keep the stacking order
constexpr intptr_t HWND_TOPMOST = -1;   // above all other windows, also when inactive
constexpr intptr_t HWND_NOTOPMOST = -2; // back among the normal windows

// The window's rectangle on the screen, in pixels.
struct WindowRect {
    int32_t left;   // x of the left edge
    int32_t top;    // y of the top edge
    int32_t right;  // x one past the right edge
    int32_t bottom; // y one past the bottom edge
};

// Registers the window class: its name, procedure and the program icon
// (resource id 0x1337). Returns false on failure.
bool RegisterWindowClass(const char* className, WindowProcedure procedure, int iconId);

// Creates the borderless main window of the registered class at (x, y) with
// the given client size; the class name becomes the X11 class. ShowMainWindow
// shows it (a backend may show it at once). Returns null on failure.
WindowHandle CreateMainWindow(const char* className, const char* title, int x, int y, int width,
                              int height);

// The size of the primary screen in pixels.
void GetScreenSize(int* width, int* height);

// Shows, restores, minimises or hides the window (SW_ show command).
void ShowMainWindow(WindowHandle window, int showCommand);

// True while the window is minimised.
bool IsWindowMinimised(WindowHandle window);

// The window's rectangle on the screen; false when there is no window.
bool GetWindowRectangle(WindowHandle window, WindowRect* rect);

// Moves, sizes and restacks the window as the SWP_ flags allow; insertAfter
// is HWND_NO_INSERT, HWND_TOPMOST or HWND_NOTOPMOST. After a move or a
// resize the window procedure receives WM_MOVE with the new client position
// before the call returns.
bool SetWindowPlacement(WindowHandle window, intptr_t insertAfter, int x, int y, int width,
                        int height, uint32_t flags);

// Destroys the window (the procedure receives WM_DESTROY). Returns non-zero on
// success and 0 when the window was already destroyed.
int DestroyMainWindow(WindowHandle window);

// Takes the next waiting message addressed to the window off the queue.
// Returns false when none is waiting. Never blocks.
bool PeekWindowMessage(WindowHandle window, WindowMessage* message);

// Translates and hands one message to the window's procedure.
LRESULT DispatchWindowMessage(const WindowMessage* message);

// The default handling of a message: WM_CLOSE destroys the window (which
// sends WM_DESTROY); everything else is ignored. Returns 0.
LRESULT DefaultWindowProcedure(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Holds the mouse for the window: until ReleaseMouse, every mouse move and
// the button's release reach the window procedure wherever the pointer is,
// with client positions that may lie outside the window (negative to the
// left and above). When the mouse is let go, or another window takes it, the
// procedure receives WM_CAPTURECHANGED, where the backend can tell.
void CaptureMouse(WindowHandle window);

// Lets the held mouse go; the procedure receives WM_CAPTURECHANGED.
void ReleaseMouse();

// Where a client cannot move its own window (a native Wayland display), the
// backend asks this test at each left-button press, with the client position,
// whether the press lies on empty space; such a press lets the desktop drag
// the window. Elsewhere the test is never asked: the window procedure moves
// the window itself.
using DragTestFunction = bool (*)(int x, int y);
void SetWindowDragTest(WindowHandle window, DragTestFunction test);

// >> OpenGL context

struct PlatformGLContext; // opaque rendering context

// Sets the pixel format (RGBA 32, depth 24, stencil 8, double buffer) on the
// window and creates a compatibility-profile context, or where the driver
// offers none (an OpenGL 1.x driver) any context it can make. Null when no
// context at all can be made.
PlatformGLContext* CreateGLContext(WindowHandle window);

// Makes the context current on the window; (null, null) releases it.
bool MakeGLContextCurrent(WindowHandle window, PlatformGLContext* context);

// Deletes a context that is no longer current.
void DeleteGLContext(PlatformGLContext* context);

// Shows the back buffer.
void SwapWindowBuffers(WindowHandle window);

// Looks up a GL entry point by name; null when the driver has none. The name
// "wglSwapIntervalEXT" gives a function of type SwapIntervalFunction. Some
// drivers hand out a pointer for any name, so a caller that needs GL 2.0
// entry points also checks the context's version.
void* GetGLProcAddress(const char* name);
using SwapIntervalFunction = int (*)(int interval); // returns non-zero on success

// >> Message boxes and links

constexpr uint32_t MB_ICONERROR = 0x10;

// Shows a modal message box owned by the window (which may be null). Where
// the program ends on SIGINT and SIGTERM, one of them while the box is up
// ends the process at once, with that signal.
void ShowMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t type);

// Hands an address to the desktop's "open" action (a browser for web links).
// The result is not reported.
void OpenWithShell(WindowHandle owner, const char* verb, const char* address, int showCommand);

// >> Files

// Opens the null device in place of a closed standard input, output or
// error. Called first in main, before anything opens a descriptor: a closed
// standard error would otherwise be taken by the next descriptor opened
// (the display connection), and every message would be written into it.
void KeepStandardStreamsOpen();

struct PlatformFile; // opaque open file

// Opens an existing regular file for reading (others may read it too),
// without blocking. Null on failure and for anything that is not a regular
// file (a directory, a pipe, a device), as for a missing one.
PlatformFile* OpenFileForReading(const char* name);

// Why the calling thread's last OpenFileForReading gave null.
enum FileOpenFailure : int32_t {
    FILE_OPEN_MISSING = 0,     // nothing under the name, or a path that leads nowhere
    FILE_OPEN_DENIED = 1,      // it is there, but reading it is not permitted
    FILE_OPEN_NOT_REGULAR = 2, // a directory, pipe, socket or device
    FILE_OPEN_FAILED = 3,      // any other error of the system
};
FileOpenFailure LastFileOpenFailure();

// The file's size in bytes, in full 64 bits.
uint64_t GetFileSize64(PlatformFile* file);

// Reads up to bytesToRead bytes; false on a read error. *bytesRead is 0 at
// the end of the file.
bool ReadFileChunk(PlatformFile* file, void* buffer, uint32_t bytesToRead, uint32_t* bytesRead);

// Closes the file.
void CloseFile(PlatformFile* file);

// The directory that holds the running program, ending in the path
// separator. False when it is unknown or does not fit.
bool GetExecutableDirectory(char* buffer, uint32_t bufferBytes);

// The directory where the user keeps the disc's own files, ending in the path
// separator: on Linux "musicdisc/" in the user's data directory
// ($XDG_DATA_HOME when it is an absolute path, else ~/.local/share). False
// where the platform has no such place (Windows), when it is unknown or when
// it does not fit.
bool GetUserDataDirectory(char* buffer, uint32_t bufferBytes);

// The index-th (from 0) of the system's data directories for the disc, where
// an installed disc keeps the files it comes with, ending in the separator:
// on Linux "musicdisc/" in each absolute directory of $XDG_DATA_DIRS, or of
// /usr/local/share and /usr/share when it is unset or empty. False past the
// last one, where the platform has none (Windows) and when it does not fit.
bool GetSystemDataDirectory(uint32_t index, char* buffer, uint32_t bufferBytes);

// >> Time

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t GetTickCount32();

// Suspends the calling thread for about the given number of milliseconds.
void SleepMilliseconds(uint32_t milliseconds);

// >> Sound buffer

struct PlatformSoundDevice; // opaque: the default audio output device
struct PlatformSoundBuffer; // opaque: the one looping buffer

constexpr uint16_t WAVE_FORMAT_PCM = 1;

// The sample format of a sound buffer.
struct SoundFormat {
    uint16_t formatTag;      // WAVE_FORMAT_PCM
    uint16_t channels;       // 2
    uint32_t samplesPerSec;  // the track's rate: 44100, 48000 or 32000
    uint32_t avgBytesPerSec; // samplesPerSec * blockAlign
    uint16_t blockAlign;     // bytes per sample frame (4)
    uint16_t bitsPerSample;  // 16
};

// Lock flag: lock the whole buffer, whatever the offset and size.
constexpr uint32_t SOUND_LOCK_ENTIRE_BUFFER = 0x2;

// Opens the default output device for sound of the given format (the
// track's own rate; the buffer is created with the same format). Null when
// there is no usable device.
PlatformSoundDevice* CreateSoundDevice(WindowHandle owner, const SoundFormat* format);

// Creates a looping buffer of the given size and format, silent and stopped.
// Null on failure.
PlatformSoundBuffer* CreateSoundBuffer(PlatformSoundDevice* device, const SoundFormat* format,
                                       uint32_t bufferBytes);

// Locks bytes of the buffer starting at offset for writing: the span is given
// as up to two regions (the second is the wrapped-around start, null with size
// 0 when the span does not wrap). False on failure.
bool LockSoundBuffer(PlatformSoundBuffer* buffer, uint32_t offset, uint32_t bytes, void** region1,
                     uint32_t* bytes1, void** region2, uint32_t* bytes2, uint32_t flags);

// Unlocks the regions that LockSoundBuffer gave.
void UnlockSoundBuffer(PlatformSoundBuffer* buffer, void* region1, uint32_t bytes1, void* region2,
                       uint32_t bytes2);

// Starts playing the buffer in a loop.
bool PlaySoundBufferLooping(PlatformSoundBuffer* buffer);

// Stops playing; the play cursor stays where it is.
void StopSoundBuffer(PlatformSoundBuffer* buffer);

// The byte offset in the buffer that is being played. False on failure.
// While the device is gone the backend moves it by the clock, and it opens
// the device again here (the streaming thread's call) once it is back.
bool GetSoundPlayCursor(PlatformSoundBuffer* buffer, uint32_t* playCursor);

// Releases the buffer (null: none was made) and closes the device; neither is
// used again. Only once nothing else can touch them: the caller's own thread
// is the last user.
void CloseSoundDevice(PlatformSoundDevice* device, PlatformSoundBuffer* buffer);

// >> Threads

struct PlatformThread; // opaque thread
using ThreadFunction = uint32_t (*)(void* argument);

// Creates a thread that waits for ResumeSuspendedThread before it runs
// function(argument). Null on failure.
PlatformThread* CreateSuspendedThread(ThreadFunction function, void* argument);

// Raises the thread to time-critical priority, as far as the system allows.
void SetThreadTimeCritical(PlatformThread* thread);

// Lets a suspended thread run.
void ResumeSuspendedThread(PlatformThread* thread);

// Waits at most the given time for the thread to end. True when it ended.
bool WaitForThread(PlatformThread* thread, uint32_t milliseconds);

// >> Glyphs

struct PlatformGlyphFont; // opaque: a bold display font at its default height

// The measures of one glyph at the scale it was asked for.
struct GlyphMetrics {
    uint32_t blackBoxX; // width of the inked box in pixels
    uint32_t blackBoxY; // height of the inked box in pixels
    int32_t originX;    // x of the box's left edge from the pen position
    int32_t originY;    // y of the box's top edge above the baseline
    int16_t cellIncX;   // horizontal pen advance
    int16_t cellIncY;   // vertical pen advance (0 for horizontal text)
};

// Opens the named face with the given weight (700 bold) at the default
// height, or the desktop's closest bold sans when the face is not installed.
// Null on failure.
PlatformGlyphFont* CreateGlyphFont(const char* face, int weight);

// Metrics of character c scaled by scale in both directions. False on failure.
bool GetGlyphMetrics(PlatformGlyphFont* font, unsigned char c, double scale, GlyphMetrics* metrics);

// Coverage bitmap of character c scaled by scale: blackBoxY rows of blackBoxX
// values 0..64, each row padded to a multiple of 4 bytes. With a null buffer
// returns the size needed; otherwise writes at most bufferBytes bytes and
// returns the size written, or -1 on failure.
int32_t GetGlyphCoverage(PlatformGlyphFont* font, unsigned char c, double scale,
                         GlyphMetrics* metrics, uint8_t* buffer, uint32_t bufferBytes);

// Releases the font.
void DeleteGlyphFont(PlatformGlyphFont* font);
