// x_desktop.h - what the end-to-end tests of both programs (the Linux
// one and the Windows one under Wine) use to drive a program on an X display
// as a person would: shell commands and their output, waiting, the program's
// windows found by their title with xwininfo, their place and size, keys
// typed and the pointer moved and clicked with xdotool, a window manager
// (openbox) and the window states it keeps, and the program's end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The main window's title.
inline constexpr char DiscTitle[] = "[velmar_038] jx :: droneclerk mix";
// The track file the program looks for in its working directory.
inline constexpr char DiscTrackName[] = "[velmar_038]_brindlex_[jx]_-_droneclerk_mix.mp3";

// >> Commands and files

// What a shell command printed on its standard output.
inline std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    pclose(pipe);
    return text;
}

// What NumberAfter gives when the label is not there: no place or size on a
// screen (where -1 is a real position) comes near it.
inline constexpr int NoNumber = -99999;

// The number that follows label in text, or NoNumber.
inline int NumberAfter(const std::string& text, const std::string& label) {
    size_t at = text.find(label);
    if (at == std::string::npos) return NoNumber;
    return atoi(text.c_str() + at + label.size());
}

// Sleeps for the given milliseconds.
inline void Pause(int milliseconds) {
    usleep((useconds_t)milliseconds * 1000);
}

// How often the waits below look again: often enough that a wait ends
// within a few milliseconds of what it waits for.
inline constexpr int PollMilliseconds = 10;

// Looks at done() every PollMilliseconds until it is true or the seconds
// have passed by the clock (however slowly a loaded machine runs the
// looks); whether it became true. It is looked at once more at the end.
template <typename Done> bool PollUntil(Done done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return done();
        Pause(PollMilliseconds);
    }
}

// The bytes of a file; empty when it cannot be read.
inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// >> Windows

// The ids ("0x...") of the windows whose title is exactly title, in tree
// order. (xdotool's name search misses titles stored as UTF-8 only, as SDL's
// message box's is, so the window tree is read instead.)
inline std::vector<std::string> WindowsWithTitle(const std::string& title) {
    std::vector<std::string> ids;
    std::string tree = Output("timeout 5 xwininfo -root -tree");
    for (size_t at = tree.find("\"" + title + "\""); at != std::string::npos;
         at = tree.find("\"" + title + "\"", at + 1)) {
        size_t lineStart = tree.rfind('\n', at) + 1;
        size_t idStart = tree.find("0x", lineStart);
        if (idStart < at) ids.push_back(tree.substr(idStart, tree.find(' ', idStart) - idStart));
    }
    return ids;
}

// The id of the first window whose title is exactly title, or "".
inline std::string WindowWithTitle(const std::string& title) {
    std::vector<std::string> ids = WindowsWithTitle(title);
    return ids.empty() ? "" : ids[0];
}

// The id of a shown window with the title, or "".
inline std::string ShownWindowWithTitle(const std::string& title) {
    for (const std::string& id : WindowsWithTitle(title))
        if (Output("timeout 5 xwininfo -id " + id).find("IsViewable") != std::string::npos)
            return id;
    return "";
}

// Waits up to a minute (a loaded machine starts a sanitizer build, or Wine,
// slowly) for a window with the title to be shown; its id, or "".
inline std::string AwaitWindow(const std::string& title) {
    std::string shown;
    PollUntil([&] { return !(shown = ShownWindowWithTitle(title)).empty(); }, 60);
    return shown;
}

// Waits for a window with the title to be shown for as long as the program
// pid runs: under ThreadSanitizer on a loaded machine the program takes
// longer than any fixed wait to open its window, and the test's own
// timeout bounds the wait. Its id, or "" once the program has ended (the
// program is not reaped, so its status can still be read).
inline std::string AwaitWindowOf(pid_t pid, const std::string& title) {
    for (;;) {
        std::string shown = ShownWindowWithTitle(title);
        if (!shown.empty()) return shown;
        siginfo_t info = {};
        if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
            return "";
        Pause(PollMilliseconds);
    }
}

// Types one key (an xdotool key name) into the window.
inline void PressKey(const std::string& id, const char* key) {
    Output("timeout 5 xdotool windowfocus --sync " + id + " key " + key + " 2>/dev/null");
}

// A window's place and size on the screen.
struct Geometry {
    int x, y, width, height; // left, top, width and height in pixels
};

// The window's geometry as xwininfo reports it.
inline Geometry GeometryOf(const std::string& id) {
    std::string info = Output("timeout 5 xwininfo -id " + id);
    return {NumberAfter(info, "Absolute upper-left X:"),
            NumberAfter(info, "Absolute upper-left Y:"), NumberAfter(info, "Width:"),
            NumberAfter(info, "Height:")};
}

// Waits up to twenty seconds for the window to reach the geometry; the last one seen.
inline Geometry AwaitGeometry(const std::string& id, Geometry wanted) {
    Geometry geometry;
    PollUntil(
        [&] {
            geometry = GeometryOf(id);
            return geometry.x == wanted.x && geometry.y == wanted.y &&
                   geometry.width == wanted.width && geometry.height == wanted.height;
        },
        20);
    return geometry;
}

// The screen's width and height.
inline Geometry ScreenGeometry() {
    std::string root = Output("timeout 5 xwininfo -root");
    return {0, 0, NumberAfter(root, "Width:"), NumberAfter(root, "Height:")};
}

// Checks that the window is 500 x 500 and centred on the screen; its geometry.
inline Geometry ExpectCentredAtNormalSize(const std::string& id) {
    Geometry screen = ScreenGeometry();
    Geometry geometry = GeometryOf(id);
    EXPECT_EQ(geometry.width, 500);
    EXPECT_EQ(geometry.height, 500);
    EXPECT_EQ(geometry.x, (screen.width - 500) / 2);
    EXPECT_EQ(geometry.y, (screen.height - 500) / 2);
    return geometry;
}

// Checks that D doubles the window about its centre and D again brings it
// back to the geometry it had.
inline void ExpectDoubledAndBackOnD(const std::string& id, Geometry geometry) {
    PressKey(id, "d");
    Geometry doubled = AwaitGeometry(id, {geometry.x - 250, geometry.y - 250, 1000, 1000});
    EXPECT_EQ(doubled.width, 1000);
    EXPECT_EQ(doubled.height, 1000);
    EXPECT_EQ(doubled.x, geometry.x - 250);
    EXPECT_EQ(doubled.y, geometry.y - 250);
    PressKey(id, "d");
    Geometry back = AwaitGeometry(id, geometry);
    EXPECT_EQ(back.width, 500);
    EXPECT_EQ(back.height, 500);
    EXPECT_EQ(back.x, geometry.x);
    EXPECT_EQ(back.y, geometry.y);
}

// >> Processes

// Waits up to the given seconds for the process to end; its exit status (128
// and the signal for one that was ended by a signal), or -1 while it still
// runs. *pid becomes 0 once it has ended; 0 also stands for no process.
inline int AwaitExit(pid_t* pid, int seconds) {
    int exitStatus = -1;
    PollUntil(
        [&] {
            int status = 0;
            if (*pid <= 0 || waitpid(*pid, &status, WNOHANG) != *pid) return *pid <= 0;
            *pid = 0;
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        seconds);
    return exitStatus;
}

// >> The pointer

// Waits up to twenty seconds for the window to reach the position; the last one seen.
inline Geometry AwaitPosition(const std::string& id, int x, int y) {
    Geometry geometry;
    PollUntil(
        [&] {
            geometry = GeometryOf(id);
            return geometry.x == x && geometry.y == y;
        },
        20);
    return geometry;
}

// Where the cursor is on the screen.
struct Point {
    int x, y; // screen pixels, or window pixels where the caller says so
};
inline Point CursorPosition() {
    std::string location = Output("timeout 5 xdotool getmouselocation");
    return {NumberAfter(location, "x:"), NumberAfter(location, "y:")};
}

// Moves the cursor to a window pixel (xdotool waits for a move, so a cursor
// already there is left alone).
inline void MoveCursorToWindowPixel(const std::string& id, int x, int y) {
    Geometry geometry = GeometryOf(id);
    Point cursor = CursorPosition();
    if (cursor.x == geometry.x + x && cursor.y == geometry.y + y) return;
    Output("timeout 5 xdotool mousemove --sync " + std::to_string(geometry.x + x) + " " +
           std::to_string(geometry.y + y));
}

// Clicks the left button at a window pixel.
inline void ClickAt(const std::string& id, int x, int y) {
    MoveCursorToWindowPixel(id, x, y);
    Output("timeout 5 xdotool mousedown 1 sleep 0.1 mouseup 1");
}

// >> The window manager

// A window manager (Debian's openbox) on the test's display.
struct WindowManager {
    pid_t pid; // openbox; 0 when none runs
};

// True while a window manager holds the screen (its check window is set).
inline bool WindowManagerRunning() {
    return Output("timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") !=
           std::string::npos;
}

// Starts openbox and waits up to half a minute until it manages the display.
inline WindowManager StartWindowManager() {
    // On a loaded machine openbox may take many seconds to take over the
    // screen, and one that gave up (the last one's selection not yet
    // released) is started again.
    auto start = []() {
        pid_t pid = fork();
        if (pid == 0) {
            if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
                _exit(126);
            execlp("openbox", "openbox", "--sm-disable", (char*)nullptr);
            _exit(127);
        }
        return pid;
    };
    pid_t pid = start();
    PollUntil(
        [&] {
            if (WindowManagerRunning()) return true;
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) pid = start();
            return false;
        },
        30);
    return {pid};
}

// Ends the window manager.
inline void StopWindowManager(WindowManager* manager) {
    if (manager->pid <= 0) return;
    kill(manager->pid, SIGTERM);
    waitpid(manager->pid, nullptr, 0);
    manager->pid = 0;
    // The next manager must not find the old one's check window.
    Output("timeout 5 xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null");
}

// The window's _NET_WM_STATE as the window manager keeps it.
inline std::string WindowState(const std::string& id) {
    return Output("timeout 5 xprop -id " + id + " _NET_WM_STATE");
}

// Waits up to twenty seconds for the window's state to hold (or not) the word.
inline bool AwaitState(const std::string& id, const std::string& word, bool present) {
    return PollUntil([&] { return (WindowState(id).find(word) != std::string::npos) == present; },
                     20);
}
