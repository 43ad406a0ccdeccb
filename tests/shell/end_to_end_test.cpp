// end_to_end_test.cpp - the real program in a virtual X server: started in a
// temporary directory with a short generated track, its window is looked at
// with xdotool, xwininfo and xprop and driven with X key events. Sound goes
// to SDL's disk driver, since the virtual server has no sound device.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char Title[] = "[velmar_038] jx :: droneclerk mix";
const char TrackName[] = "[velmar_038]_brindlex_[jx]_-_droneclerk_mix.mp3";

// What a shell command printed.
std::string Output(const std::string& command) {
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
int NumberAfter(const std::string& text, const std::string& label) {
    size_t at = text.find(label);
    if (at == std::string::npos) return -99999;
    return atoi(text.c_str() + at + label.size());
}

// Sleeps for the given milliseconds.
void Pause(int milliseconds) {
    usleep(milliseconds * 1000);
}

// The id of the top-level window whose title is exactly title, or "".
// (xdotool's name search misses titles stored as UTF-8 only, as the message
// box's is, so the window tree is read instead.)
std::string WindowWithTitle(const std::string& title) {
    std::string tree = Output("timeout 5 xwininfo -root -tree");
    size_t at = tree.find("\"" + title + "\"");
    if (at == std::string::npos) return "";
    size_t lineStart = tree.rfind('\n', at) + 1;
    size_t idStart = tree.find("0x", lineStart);
    return tree.substr(idStart, tree.find(' ', idStart) - idStart);
}

// Waits up to ten seconds for a window with the title to be shown.
std::string AwaitWindow(const std::string& title) {
    for (int i = 0; i < 200; i++) {
        std::string id = WindowWithTitle(title);
        if (!id.empty() &&
            Output("timeout 5 xwininfo -id " + id).find("IsViewable") != std::string::npos) {
            return id;
        }
        Pause(50);
    }
    return "";
}

// A started program and the directory it runs in.
struct DiscProcess {
    pid_t pid;             // the program
    std::string directory; // its working directory
};

// Makes a temporary directory, with a short track in it when asked.
std::string MakeDirectory(bool withTrack) {
    char pattern[] = "/tmp/disc_e2e_XXXXXX";
    std::string directory = mkdtemp(pattern);
    if (withTrack) {
        std::string command = std::string(TEST_BINARY_DIR) + "/make_track --frames 600 '" +
                              directory + "/" + TrackName + "' 2>/dev/null";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    return directory;
}

// Starts build/musicdisc in directory with its sound on the disk driver.
DiscProcess StartDisc(const std::string& directory) {
    std::string program = std::string(TEST_BINARY_DIR) + "/musicdisc";
    std::string audioFile = directory + "/audio.raw";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        // Its output goes to a file, so a program left running never holds
        // the test's pipes open.
        if (!freopen("disc.log", "w", stdout) || !freopen("disc.log", "a", stderr)) _exit(126);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", audioFile.c_str(), 1);
        // In a sanitizer build: the program keeps its resources to the end by
        // design, and the desktop libraries' own leaks (also in the message
        // box's helper process) are not ours to find here.
        const char* asan = getenv("ASAN_OPTIONS");
        std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        execl(program.c_str(), "musicdisc", (char*)nullptr);
        _exit(127);
    }
    return {pid, directory};
}

// Waits up to ten seconds for the program to end; its exit status, or -1
// (and the program is killed) when it did not end by itself.
int AwaitExit(DiscProcess* disc) {
    for (int i = 0; i < 200; i++) {
        int status = 0;
        if (waitpid(disc->pid, &status, WNOHANG) == disc->pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        Pause(50);
    }
    kill(disc->pid, SIGKILL);
    waitpid(disc->pid, nullptr, 0);
    return -1;
}

// Removes the directory.
void RemoveDirectory(const std::string& directory) {
    std::string command = "rm -rf '" + directory + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

// The window's geometry as xwininfo reports it.
struct Geometry {
    int x, y, width, height;
};
Geometry GeometryOf(const std::string& id) {
    std::string info = Output("xwininfo -id " + id);
    return {NumberAfter(info, "Absolute upper-left X:"),
            NumberAfter(info, "Absolute upper-left Y:"), NumberAfter(info, "Width:"),
            NumberAfter(info, "Height:")};
}

// Waits up to three seconds for the window to reach the geometry; the last one seen.
Geometry AwaitGeometry(const std::string& id, Geometry wanted) {
    Geometry geometry = GeometryOf(id);
    for (int i = 0; i < 60; i++) {
        if (geometry.x == wanted.x && geometry.y == wanted.y && geometry.width == wanted.width &&
            geometry.height == wanted.height) {
            break;
        }
        Pause(50);
        geometry = GeometryOf(id);
    }
    return geometry;
}

// Types one key into the window.
void PressKey(const std::string& id, const char* key) {
    Output("timeout 5 xdotool windowfocus --sync " + id + " key " + key + " 2>/dev/null");
}

// Ends a program that is still running when a test stops early, and removes
// its directory.
class EndToEnd : public ::testing::Test {
  protected:
    void TearDown() override {
        if (HasFailure() && !disc.directory.empty()) {
            printf("program output:\n%s\nwindows:\n%s\n",
                   Output("cat '" + disc.directory + "/disc.log'").c_str(),
                   Output("timeout 5 xwininfo -root -tree").c_str());
        }
        if (disc.pid > 0 && waitpid(disc.pid, nullptr, WNOHANG) == 0) {
            kill(disc.pid, SIGKILL);
            waitpid(disc.pid, nullptr, 0);
        }
        if (!disc.directory.empty()) RemoveDirectory(disc.directory);
    }
    DiscProcess disc = {0, ""};
};

TEST_F(EndToEnd, CentredWindowOfItsClassDoublesOnDAndEndsOnQ) {
    disc = StartDisc(MakeDirectory(true));
    std::string window = AwaitWindow(Title);
    ASSERT_FALSE(window.empty()) << "no window titled " << Title;

    std::string root = Output("xwininfo -root");
    int screenWidth = NumberAfter(root, "Width:");
    int screenHeight = NumberAfter(root, "Height:");
    Geometry geometry = GeometryOf(window);
    EXPECT_EQ(geometry.width, 500);
    EXPECT_EQ(geometry.height, 500);
    EXPECT_EQ(geometry.x, (screenWidth - 500) / 2);
    EXPECT_EQ(geometry.y, (screenHeight - 500) / 2);
    EXPECT_NE(Output("xprop -id " + window + " WM_CLASS").find("\"musicdisc\", \"musicdisc\""),
              std::string::npos);
    std::string found = Output("xdotool search --class '^musicdisc$'");
    EXPECT_NE(found.find(std::to_string(strtol(window.c_str(), nullptr, 16))), std::string::npos);

    // D doubles the window about its centre; D again brings it back.
    PressKey(window, "d");
    Geometry doubled = AwaitGeometry(window, {geometry.x - 250, geometry.y - 250, 1000, 1000});
    EXPECT_EQ(doubled.width, 1000);
    EXPECT_EQ(doubled.height, 1000);
    EXPECT_EQ(doubled.x, geometry.x - 250);
    EXPECT_EQ(doubled.y, geometry.y - 250);
    PressKey(window, "d");
    Geometry back = AwaitGeometry(window, geometry);
    EXPECT_EQ(back.width, 500);
    EXPECT_EQ(back.x, geometry.x);
    EXPECT_EQ(back.y, geometry.y);

    Pause(300);
    EXPECT_EQ(waitpid(disc.pid, nullptr, WNOHANG), 0) << "ended before Q";
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&disc), 0);
}

TEST_F(EndToEnd, MissingTrackShowsOuchAndEndsWithFailure) {
    disc = StartDisc(MakeDirectory(false));
    std::string box = AwaitWindow("Ouch!");
    ASSERT_FALSE(box.empty()) << "no message box";
    EXPECT_FALSE(WindowWithTitle(Title).empty()) << "the box has no main window";
    Output("timeout 5 xdotool key --window " + box + " Return");
    int status = AwaitExit(&disc);
    EXPECT_GT(status, 0);
    EXPECT_LT(status, 128); // an exit status, not a crash or a kill
}

} // namespace
