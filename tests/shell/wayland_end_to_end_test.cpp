// wayland_end_to_end_test.cpp - the real program in a Wayland session: a
// headless sway (wlroots' headless backend, pixman renderer) with XWayland,
// the program through XWayland (SDL's default) and natively
// (SDL_VIDEODRIVER=wayland). Its window is found in sway's tree, its
// picture read with grim, keys typed with wtype and the pointer driven by
// virtual_pointer (a headless seat has no devices of its own). Runs where
// those programs are installed (Debian 13); elsewhere it says what it needs.
#include "tests/support/disc_process.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The programs the session needs.
const char* const SessionPrograms[] = {"sway", "Xwayland", "grim", "wtype", "jq", "swaymsg"};

// True when the program is on PATH.
bool Installed(const char* program) {
    return system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// A window as sway has it.
struct SwayWindow {
    int x, y, width, height; // layout pixels; width 0 when there is no window
    std::string shell;       // "xdg_shell" (native) or "xwayland"
};

// The disc's window in sway's tree (app_id or X class "musicdisc").
SwayWindow FindWindow() {
    std::string line = Output(
        "timeout 5 swaymsg -t get_tree | jq -r '.. | objects | select(.app_id==\"musicdisc\" or "
        ".window_properties.class==\"musicdisc\") | \"\\(.rect.x) \\(.rect.y) \\(.rect.width) "
        "\\(.rect.height) \\(.shell)\"' | head -1");
    SwayWindow window = {0, 0, 0, 0, ""};
    char shell[32] = "";
    if (sscanf(line.c_str(), "%d %d %d %d %31s", &window.x, &window.y, &window.width,
               &window.height, shell) == 5)
        window.shell = shell;
    else
        window.width = 0;
    return window;
}

// Waits up to thirty seconds for the window; up to ten more for a wanted
// size or place (a width of 0 asks for any).
SwayWindow AwaitSwayWindow(int width = 0, int x = NoNumber, int y = NoNumber) {
    SwayWindow window = FindWindow();
    for (int i = 0; i < 600; i++) {
        bool there = window.width > 0 && (width == 0 || window.width == width) &&
                     (x == NoNumber || window.x == x) && (y == NoNumber || window.y == y);
        if (there) break;
        Pause(50);
        window = FindWindow();
    }
    return window;
}

// An RGB picture read from grim's PPM output.
struct Picture {
    int width, height;          // pixels; 0 when nothing was read
    std::vector<uint8_t> bytes; // rows of RGB
    const uint8_t* At(int x, int y) const { return &bytes[((size_t)y * width + x) * 3]; }
};

// The window's pixels on the output.
Picture Screenshot(const SwayWindow& window, const std::string& path) {
    std::string geometry = std::to_string(window.x) + "," + std::to_string(window.y) + " " +
                           std::to_string(window.width) + "x" + std::to_string(window.height);
    Output("timeout 10 grim -t ppm -g '" + geometry + "' '" + path + "'");
    std::vector<uint8_t> file = ReadWholeFile(path);
    Picture picture = {0, 0, {}};
    int width = 0, height = 0, maximum = 0, used = 0;
    std::string text(file.begin(), file.begin() + std::min<size_t>(file.size(), 64));
    if (sscanf(text.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &used) != 3)
        return picture;
    size_t start = (size_t)used + 1;
    if (file.size() < start + (size_t)width * height * 3) return picture;
    picture = {width, height, std::vector<uint8_t>(file.begin() + start, file.end())};
    return picture;
}

// True when the picture shows the player: the grille right of the scene lit
// and the room's red grid in the scene.
bool ShowsThePlayer(const Picture& picture) {
    if (picture.width != 500 || picture.height != 500) return false;
    int grille = 0, room = 0;
    for (int y = 50; y < 380; y++)
        for (int x = 425; x < 490; x++)
            if (picture.At(x, y)[0] > 30) grille++;
    for (int y = 90; y < 400; y++)
        for (int x = 10; x < 400; x++) {
            const uint8_t* pixel = picture.At(x, y);
            if (pixel[0] > 60 && pixel[0] > 2 * pixel[1]) room++;
        }
    return grille > 65 * 330 / 5 && room > 200;
}

// A started helper process.
pid_t Start(const std::vector<std::string>& words, const std::string& log = "/dev/null") {
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(log.c_str(), "w", stdout) || !freopen(log.c_str(), "a", stderr)) _exit(126);
        std::vector<char*> arguments;
        for (const std::string& word : words) arguments.push_back((char*)word.c_str());
        arguments.push_back(nullptr);
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    return pid;
}

// Ends a helper process.
void Stop(pid_t* pid) {
    if (*pid <= 0) return;
    kill(*pid, SIGTERM);
    waitpid(*pid, nullptr, 0);
    *pid = 0;
}

// A headless sway with XWayland and a keyboard, for each case; false in
// GetParam: through XWayland, true: natively.
class WaylandSession : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        for (const char* program : SessionPrograms) {
            if (!Installed(program)) {
                printf("wayland_end_to_end_test: needs sway, Xwayland, grim, wtype and jq "
                       "(Debian 13: apt-get install sway xwayland grim wtype jq); %s is "
                       "missing\n",
                       program);
                GTEST_SKIP();
            }
        }
        char pattern[] = "/tmp/disc_wayland_XXXXXX";
        runtime = mkdtemp(pattern);
        chmod(runtime.c_str(), 0700);
        std::string config = runtime + "/sway.conf";
        FILE* file = fopen(config.c_str(), "w");
        ASSERT_NE(file, nullptr);
        fprintf(file,
                "output HEADLESS-1 mode 1280x1024\nxwayland force\n"
                "exec sh -c 'printenv DISPLAY > %s/display'\n",
                runtime.c_str());
        fclose(file);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("WLR_BACKENDS", "headless", 1);
        setenv("WLR_RENDERER", "pixman", 1);
        setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SWAYSOCK"); // sway would make its socket there
        unsetenv("DISPLAY");
        sway = Start({"sway", "-c", config}, runtime + "/sway.log");
        std::string display;
        for (int i = 0; i < 600 && display.empty(); i++) {
            Pause(50);
            display = Output("cat '" + runtime + "/display' 2>/dev/null");
        }
        ASSERT_FALSE(display.empty()) << "sway with XWayland did not start:\n"
                                      << Output("tail -20 '" + runtime + "/sway.log'");
        xDisplay = display.substr(0, display.find('\n'));
        std::string socket = Output("ls '" + runtime + "' | grep '^wayland-[0-9]*$' | head -1");
        setenv("WAYLAND_DISPLAY", socket.substr(0, socket.find('\n')).c_str(), 1);
        std::string ipc = Output("ls '" + runtime + "'/sway-ipc.*.sock | head -1");
        setenv("SWAYSOCK", ipc.substr(0, ipc.find('\n')).c_str(), 1);
        // A keyboard that stays: a program sees a seat's keyboard only once
        // it is there, and wtype's own goes again with the keys it typed.
        keyboard = Start({"wtype", "-s", "600000", "-k", "F12"});
        Pause(300);
    }
    void TearDown() override {
        EndDisc(&disc, HasFailure());
        Stop(&keyboard);
        Stop(&sway);
        if (!runtime.empty()) Output("rm -rf '" + runtime + "'");
    }
    // Starts the disc in the session, through XWayland or natively.
    void StartInSession() {
        std::vector<std::string> environment;
        if (GetParam()) {
            environment = {"SDL_VIDEODRIVER=wayland", "DISPLAY"};
        } else {
            environment = {"DISPLAY=" + xDisplay, "SDL_VIDEODRIVER"};
        }
        disc = StartDisc(MakeDirectory(3000), 0, environment);
    }
    // Moves the virtual pointer as the words say (see virtual_pointer.cpp).
    void Pointer(const std::string& words) {
        Output("timeout 30 '" + std::string(TEST_BINARY_DIR) + "/virtual_pointer' 1280 1024 " +
               words);
    }
    std::string runtime;  // XDG_RUNTIME_DIR of the session
    std::string xDisplay; // XWayland's DISPLAY
    pid_t sway = 0;
    pid_t keyboard = 0;
    DiscProcess disc = {0, ""};
};

// The window opens centred, of its app id or X class, and shows the player;
// D doubles it and D brings it back; M and A (which sway does not carry
// out) leave it drawing; a drag by empty space moves it by the pointer's
// motion; the close control ends the program.
TEST_P(WaylandSession, WindowPictureKeysDragAndControls) {
    if (!Installed((std::string(TEST_BINARY_DIR) + "/virtual_pointer").c_str()))
        GTEST_SKIP() << "virtual_pointer was not built (no libwayland-client headers)";
    StartInSession();
    SwayWindow window = AwaitSwayWindow();
    ASSERT_GT(window.width, 0) << "no window in sway's tree";
    EXPECT_EQ(window.shell, GetParam() ? "xdg_shell" : "xwayland");
    EXPECT_EQ(window.width, 500);
    EXPECT_EQ(window.x, (1280 - 500) / 2);
    EXPECT_EQ(window.y, (1024 - 500) / 2);
    std::string shot = disc.directory + "/shot.ppm";
    bool shown = false;
    for (int i = 0; i < 100 && !shown; i++) {
        shown = ShowsThePlayer(Screenshot(window, shot));
        if (!shown) Pause(100);
    }
    EXPECT_TRUE(shown) << "the player is not drawn";

    Output("timeout 5 wtype d");
    EXPECT_EQ(AwaitSwayWindow(1000).width, 1000) << "D did not double the window";
    Output("timeout 5 wtype d");
    window = AwaitSwayWindow(500);
    EXPECT_EQ(window.width, 500) << "D did not bring the window back";

    Output("timeout 5 wtype m");
    Output("timeout 5 wtype a");
    Pause(500);
    window = AwaitSwayWindow(500);
    ASSERT_GT(window.width, 0);
    EXPECT_EQ(waitpid(disc.pid, nullptr, WNOHANG), 0) << "ended after M and A";
    EXPECT_TRUE(ShowsThePlayer(Screenshot(window, shot))) << "not drawn after M and A";

    // The drag: each step given time to arrive, as a hand's would.
    Pointer("to " + std::to_string(window.x + 310) + " " + std::to_string(window.y + 238) +
            " wait 300 down wait 300 by 10 0 wait 100 by 10 0 wait 100 by 50 30 wait 100 by 30 "
            "20 wait 300 up");
    SwayWindow dragged = AwaitSwayWindow(500, window.x + 100, window.y + 50);
    EXPECT_EQ(dragged.x - window.x, 100) << "dragged by 100, 50";
    EXPECT_EQ(dragged.y - window.y, 50) << "dragged by 100, 50";

    // The close control, at 472..494, 6..28.
    Pointer("to " + std::to_string(dragged.x + 483) + " " + std::to_string(dragged.y + 17) +
            " wait 300 down wait 100 up");
    EXPECT_EQ(AwaitExit(&disc), 0);
}

// Q ends the program.
TEST_P(WaylandSession, QEndsTheProgram) {
    StartInSession();
    ASSERT_GT(AwaitSwayWindow().width, 0) << "no window in sway's tree";
    Pause(500);
    Output("timeout 5 wtype q");
    EXPECT_EQ(AwaitExit(&disc), 0);
}

INSTANTIATE_TEST_SUITE_P(Sway, WaylandSession, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Native" : "ThroughXWayland";
                         });

} // namespace
