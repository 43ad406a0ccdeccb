// disc_process.h - helpers of the Linux program's end-to-end tests: the real
// program started in a temporary directory with a short generated track and
// its sound on SDL's disk driver, and a window manager beside it. Its windows
// are found and driven with the helpers of tests/support/x_desktop.h.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/x_desktop.h"

// The file in the program's directory that the disk audio driver writes.
inline constexpr char DiscAudioFile[] = "audio.raw";

// True when the file holds at least one non-zero byte: something was played.
inline bool HoldsSound(const std::string& path) {
    for (uint8_t b : ReadWholeFile(path))
        if (b != 0) return true;
    return false;
}

// A started program and the directory it runs in.
struct DiscProcess {
    pid_t pid;             // the program; 0 before it is started
    std::string directory; // its working directory; "" before it is made
};

// The generated track of trackFrames frames, made once by make_track and kept
// in the build directory's test_tracks/ for every later test: make_track
// makes the same bytes for the same frames, and a track of 3000 frames takes
// it seconds. It is made again when make_track is newer. Tests side by side
// may make it at once: each writes its own file and renames it into place.
// Its path, or "" when make_track failed.
inline std::string MadeTrack(int trackFrames) {
    std::string maker = std::string(TEST_BINARY_DIR) + "/make_track";
    std::string tracks = std::string(TEST_BINARY_DIR) + "/test_tracks";
    std::string path = tracks + "/" + std::to_string(trackFrames) + "_frames.mp3";
    struct stat made, tool;
    if (stat(path.c_str(), &made) == 0 && stat(maker.c_str(), &tool) == 0 &&
        (made.st_mtim.tv_sec > tool.st_mtim.tv_sec ||
         (made.st_mtim.tv_sec == tool.st_mtim.tv_sec &&
          made.st_mtim.tv_nsec >= tool.st_mtim.tv_nsec))) {
        return path;
    }
    mkdir(tracks.c_str(), 0755);
    std::string part = path + "." + std::to_string(getpid()) + ".part";
    std::string command =
        maker + " --frames " + std::to_string(trackFrames) + " '" + part + "' 2>/dev/null";
    if (system(command.c_str()) != 0 || rename(part.c_str(), path.c_str()) != 0) {
        unlink(part.c_str());
        return "";
    }
    return path;
}

// Makes a temporary directory, with a generated track of trackFrames frames
// in it (none when trackFrames is 0), a copy of the one MadeTrack keeps.
inline std::string MakeDirectory(int trackFrames) {
    char pattern[] = "/tmp/disc_e2e_XXXXXX";
    std::string directory = mkdtemp(pattern);
    if (trackFrames > 0) {
        std::string track = MadeTrack(trackFrames);
        EXPECT_FALSE(track.empty())
            << "make_track could not make a track of " << trackFrames << " frames";
        std::string command =
            "cp '" + track + "' '" + directory + "/" + DiscTrackName + "' 2>/dev/null";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    return directory;
}

// Starts build/musicdisc in directory with its sound recorded by the disk
// driver into DiscAudioFile. diskAudioDelay, when not 0, is the driver's
// pause in milliseconds after each device buffer (SDL_DISKAUDIODELAY); 0
// keeps the driver's own real-time pacing. The user's data directory is
// DIRECTORY/data. environment holds further "NAME=value" settings for the
// program; a bare "NAME" removes the variable. SIGINT and SIGTERM have their
// default actions, as under a terminal.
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
        // The user's own data directory never lends a run its track.
        setenv("XDG_DATA_HOME", (directory + "/data").c_str(), 1);
        // Nor the system's data directories (an installed disc's track).
        setenv("XDG_DATA_DIRS", (directory + "/system").c_str(), 1);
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

// Waits up to the given seconds (thirty by default) for the program to end;
// its exit status (128 and the signal for one ended by a signal), or -1 (and
// the program is killed) when it did not end by itself.
inline int AwaitExit(DiscProcess* disc, int seconds = 30) {
    int status = AwaitExit(&disc->pid, seconds);
    if (disc->pid > 0) {
        kill(disc->pid, SIGKILL);
        waitpid(disc->pid, nullptr, 0);
        disc->pid = 0;
    }
    return status;
}

// Removes the directory.
inline void RemoveDirectory(const std::string& directory) {
    std::string command = "rm -rf '" + directory + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

// Ends a program that is still running (a test that stopped early) and
// removes its directory; with showOutput, first prints whether the program
// still ran (or how it had ended), what it wrote and the window tree.
inline void EndDisc(DiscProcess* disc, bool showOutput) {
    bool running = false;
    std::string state = "not started";
    if (disc->pid > 0) {
        int status = 0;
        running = waitpid(disc->pid, &status, WNOHANG) == 0;
        state = running               ? "still running"
                : WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                      : "ended with status " + std::to_string(WEXITSTATUS(status));
    }
    if (showOutput && !disc->directory.empty()) {
        printf("program: %s\nprogram output:\n%s\nwindows:\n%s\n", state.c_str(),
               Output("cat '" + disc->directory + "/disc.log'").c_str(),
               Output("timeout 5 xwininfo -root -tree").c_str());
    }
    if (running) {
        kill(disc->pid, SIGKILL);
        waitpid(disc->pid, nullptr, 0);
    }
    disc->pid = 0;
    if (!disc->directory.empty()) RemoveDirectory(disc->directory);
    disc->directory.clear();
}
