// x_desktop.h - what the end-to-end tests of both programs (the Linux
// one and the Windows one under Wine) use to drive a program on an X display
// as a person would: shell commands and their output, waiting, the program's
// windows found by their title with xwininfo, their place and size, keys
// typed with xdotool, and the program's end.
#pragma once

#include <gtest/gtest.h>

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

// Waits up to thirty seconds (a loaded machine starts a sanitizer build, or
// Wine, slowly) for a window with the title to be shown; its id, or "".
inline std::string AwaitWindow(const std::string& title) {
    for (int i = 0; i < 600; i++) {
        for (const std::string& id : WindowsWithTitle(title))
            if (Output("timeout 5 xwininfo -id " + id).find("IsViewable") != std::string::npos)
                return id;
        Pause(50);
    }
    return "";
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

// Waits up to ten seconds for the window to reach the geometry; the last one seen.
inline Geometry AwaitGeometry(const std::string& id, Geometry wanted) {
    Geometry geometry = GeometryOf(id);
    for (int i = 0; i < 200; i++) {
        if (geometry.x == wanted.x && geometry.y == wanted.y && geometry.width == wanted.width &&
            geometry.height == wanted.height) {
            break;
        }
        Pause(50);
        geometry = GeometryOf(id);
    }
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
    for (int i = 0; *pid > 0; i++) {
        int status = 0;
        if (waitpid(*pid, &status, WNOHANG) == *pid) {
            *pid = 0;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (i >= seconds * 20) break;
        Pause(50);
    }
    return -1;
}
