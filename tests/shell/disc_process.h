// disc_process.h - helpers of the end-to-end tests: the real program started
// in a temporary directory with a short generated track and its sound on
// SDL's disk driver, its windows found with xwininfo and driven with xdotool.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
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
// The file in the program's directory that the disk audio driver writes.
inline constexpr char DiscAudioFile[] = "audio.raw";

// What a shell command printed.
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

// The number that follows label in text, or -99999.
inline int NumberAfter(const std::string& text, const std::string& label) {
    size_t at = text.find(label);
    if (at == std::string::npos) return -99999;
    return atoi(text.c_str() + at + label.size());
}

// Sleeps for the given milliseconds.
inline void Pause(int milliseconds) {
    usleep(milliseconds * 1000);
}

// The bytes of a file; empty when it cannot be read.
inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// True when the file holds at least one non-zero byte: something was played.
inline bool HoldsSound(const std::string& path) {
    for (uint8_t b : ReadWholeFile(path))
        if (b != 0) return true;
    return false;
}

// The ids of the windows whose title is exactly title, in tree order.
// (xdotool's name search misses titles stored as UTF-8 only, as the message
// box's is, so the window tree is read instead.)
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

// Waits up to thirty seconds (a loaded machine starts a sanitizer build
// slowly) for a window with the title to be shown; its id, or "".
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

// A started program and the directory it runs in.
struct DiscProcess {
    pid_t pid;             // the program; 0 before it is started
    std::string directory; // its working directory; "" before it is made
};

// Makes a temporary directory, with a generated track of trackFrames frames
// in it (none when trackFrames is 0).
inline std::string MakeDirectory(int trackFrames) {
    char pattern[] = "/tmp/disc_e2e_XXXXXX";
    std::string directory = mkdtemp(pattern);
    if (trackFrames > 0) {
        std::string command = std::string(TEST_BINARY_DIR) + "/make_track --frames " +
                              std::to_string(trackFrames) + " '" + directory + "/" + DiscTrackName +
                              "' 2>/dev/null";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    return directory;
}

// Starts build/musicdisc in directory with its sound recorded by the disk
// driver into DiscAudioFile. diskAudioDelay, when not 0, is the driver's
// pause in milliseconds after each device buffer (SDL_DISKAUDIODELAY); 0
// keeps the driver's own real-time pacing. environment holds further
// "NAME=value" settings for the program; a bare "NAME" removes the variable.
// SIGINT and SIGTERM have their default actions, as under a terminal.
inline DiscProcess StartDisc(const std::string& directory, int diskAudioDelay = 0,
                             const std::vector<std::string>& environment = {},
                             const std::string& program = std::string(TEST_BINARY_DIR) +
                                                          "/musicdisc") {
    std::string audioFile = directory + "/" + DiscAudioFile;
    std::string delay = std::to_string(diskAudioDelay);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        // Its output goes to a file, so a program left running never holds
        // the test's pipes open.
        if (!freopen("disc.log", "w", stdout) || !freopen("disc.log", "a", stderr)) _exit(126);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", audioFile.c_str(), 1);
        if (diskAudioDelay > 0) setenv("SDL_DISKAUDIODELAY", delay.c_str(), 1);
        // In a sanitizer build: the program keeps its resources to the end by
        // design, and the desktop libraries' own leaks (also in the message
        // box's helper process) are not ours to find here.
        const char* asan = getenv("ASAN_OPTIONS");
        std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        for (const std::string& setting : environment) {
            size_t equals = setting.find('=');
            if (equals == std::string::npos) {
                unsetenv(setting.c_str());
                continue;
            }
            setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        execl(program.c_str(), "musicdisc", (char*)nullptr);
        _exit(127);
    }
    return {pid, directory};
}

// Waits up to the given milliseconds (thirty seconds by default) for the
// program to end; its exit status (128 + the signal's number when a signal
// ended it), or -1 (and the program is killed) when it did not end by itself.
inline int AwaitExit(DiscProcess* disc, int milliseconds = 30000) {
    for (int i = 0; i < milliseconds / 50; i++) {
        int status = 0;
        if (waitpid(disc->pid, &status, WNOHANG) == disc->pid) {
            disc->pid = 0;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        Pause(50);
    }
    kill(disc->pid, SIGKILL);
    waitpid(disc->pid, nullptr, 0);
    disc->pid = 0;
    return -1;
}

// Removes the directory.
inline void RemoveDirectory(const std::string& directory) {
    std::string command = "rm -rf '" + directory + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

// Ends a program that is still running (a test that stopped early) and
// removes its directory; with showOutput, first prints what the program
// wrote and the window tree.
inline void EndDisc(DiscProcess* disc, bool showOutput) {
    if (showOutput && !disc->directory.empty()) {
        printf("program output:\n%s\nwindows:\n%s\n",
               Output("cat '" + disc->directory + "/disc.log'").c_str(),
               Output("timeout 5 xwininfo -root -tree").c_str());
    }
    if (disc->pid > 0 && waitpid(disc->pid, nullptr, WNOHANG) == 0) {
        kill(disc->pid, SIGKILL);
        waitpid(disc->pid, nullptr, 0);
    }
    disc->pid = 0;
    if (!disc->directory.empty()) RemoveDirectory(disc->directory);
    disc->directory.clear();
}

// A window manager (Debian's openbox) on the test's display.
struct WindowManager {
    pid_t pid; // openbox; 0 when none runs
};

// Starts openbox and waits up to ten seconds until it manages the display.
inline WindowManager StartWindowManager() {
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        execlp("openbox", "openbox", "--sm-disable", (char*)nullptr);
        _exit(127);
    }
    for (int i = 0; i < 200; i++) {
        if (Output("timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") !=
            std::string::npos)
            break;
        Pause(50);
    }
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
