// desktop_end_to_end_test.cpp - the real program on the desktops people
// have: a mouse reporting a thousand motions a second while the window is
// dragged under a window manager, screens smaller than the doubled or even
// the normal window, and an X server of two screens with the second one
// named. Each case starts its own virtual X server with the screens it
// needs.
#include "tests/support/disc_process.h"

#include <fcntl.h>

namespace {

// A virtual X server of the test's own.
struct XServer {
    pid_t pid;           // Xvfb; 0 when it did not start
    std::string display; // ":N", or "" when it did not start
};

// Starts Xvfb with the screens given ("WIDTHxHEIGHTx24" each) and waits up
// to twenty seconds for it to take clients; the server picks its own display
// number.
XServer StartXServer(const std::vector<std::string>& screens) {
    int numbers[2];
    if (pipe(numbers) != 0) return {0, ""};
    pid_t pid = fork();
    if (pid == 0) {
        close(numbers[0]);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        std::vector<std::string> words = {"Xvfb", "-displayfd", std::to_string(numbers[1]),
                                          "-nolisten", "tcp"};
        for (size_t i = 0; i < screens.size(); i++) {
            words.push_back("-screen");
            words.push_back(std::to_string(i));
            words.push_back(screens[i]);
        }
        std::vector<char*> arguments;
        for (std::string& word : words) arguments.push_back(word.data());
        arguments.push_back(nullptr);
        execvp("Xvfb", arguments.data());
        _exit(127);
    }
    close(numbers[1]);
    std::string number;
    fcntl(numbers[0], F_SETFL, O_NONBLOCK);
    PollUntil(
        [&] {
            char buffer[16];
            ssize_t got;
            while ((got = read(numbers[0], buffer, sizeof buffer)) > 0)
                number.append(buffer, (size_t)got);
            return got == 0 || number.find('\n') != std::string::npos;
        },
        20);
    close(numbers[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return {0, ""};
    }
    return {pid, ":" + number.substr(0, number.find('\n'))};
}

// Ends the server.
void StopXServer(XServer* server) {
    if (server->pid <= 0) return;
    kill(server->pid, SIGTERM);
    waitpid(server->pid, nullptr, 0);
    server->pid = 0;
}

// Each case with its own X server, named in DISPLAY for the tools and the
// program; the program and a window manager are ended before the server.
class Desktop : public ::testing::Test {
  protected:
    // Starts the server and names its screen; a fatal failure when it did not come up.
    void UseScreens(const std::vector<std::string>& screens, int screen = 0) {
        server = StartXServer(screens);
        ASSERT_GT(server.pid, 0) << "Xvfb did not start";
        setenv("DISPLAY", (server.display + "." + std::to_string(screen)).c_str(), 1);
    }
    void UseWindowManager() {
        manager = StartWindowManager();
        ASSERT_TRUE(WindowManagerRunning()) << "openbox did not start";
    }
    void TearDown() override {
        EndDisc(&disc, HasFailure());
        StopWindowManager(&manager);
        StopXServer(&server);
        if (previousDisplay.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", previousDisplay.c_str(), 1);
    }
    std::string previousDisplay = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    XServer server = {0, ""};
    WindowManager manager = {0};
    DiscProcess disc = {0, ""};
};

// One xdotool command that moves the pointer from where it is by (dx, dy) in
// one-pixel steps of one motion event each, a millisecond apart: a mouse of
// 1000 Hz. The steps go to absolute places, which the X server's pointer
// acceleration leaves alone.
std::string FastMotion(int dx, int dy) {
    Point from = CursorPosition();
    std::string command = "timeout 60 xdotool";
    int steps = std::max(std::abs(dx), std::abs(dy));
    for (int i = 1; i <= steps; i++) {
        command += " mousemove " + std::to_string(from.x + dx * i / steps) + " " +
                   std::to_string(from.y + dy * i / steps) + " sleep 0.001";
    }
    return command;
}

// Under openbox, drags by a mouse of 1000 Hz: the window ends exactly where
// the pointer's motion says, and Q, typed right after the last drag, ends the
// program while the desktop is still in reach of it. A window that carried
// out every motion as its own move, each waiting for the window manager,
// fell seconds behind the pointer and read no key meanwhile.
TEST_F(Desktop, FastMouseDragsEndWhereThePointerSaysAndKeysGoOn) {
    UseScreens({"1280x1024x24"});
    UseWindowManager();
    disc = StartDisc(MakeDirectory(3000));
    std::string window = AwaitWindow(DiscTitle);
    ASSERT_FALSE(window.empty());
    // Each round ends where it began, every step with the pointer on the screen.
    const Point motions[] = {{500, 300}, {-800, -500}, {400, 300}, {-100, -100}};
    for (const Point& motion : motions) {
        Geometry start = GeometryOf(window);
        MoveCursorToWindowPixel(window, 300, 200);
        Output("timeout 5 xdotool mousedown 1");
        Output(FastMotion(motion.x, motion.y));
        Output("timeout 5 xdotool mouseup 1");
        Geometry end = AwaitPosition(window, start.x + motion.x, start.y + motion.y);
        EXPECT_EQ(end.x - start.x, motion.x) << "drag by " << motion.x << "," << motion.y;
        EXPECT_EQ(end.y - start.y, motion.y) << "drag by " << motion.x << "," << motion.y;
    }
    // Twelve more drags, and Q as soon as the last button is up. A window
    // that fell behind its moves fell further behind with every drag (7.9 and
    // 10.8 s after ten); one that moves once a turn takes Q at once, which the
    // bound leaves seconds of room for on a loaded machine.
    for (int round = 0; round < 3; round++) {
        for (const Point& motion : motions) {
            MoveCursorToWindowPixel(window, 300, 200);
            Output("timeout 5 xdotool mousedown 1");
            Output(FastMotion(motion.x, motion.y));
            Output("timeout 5 xdotool mouseup 1");
        }
    }
    Output("timeout 5 xdotool key q");
    EXPECT_EQ(AwaitExit(&disc, 5), 0) << "Q was not taken in while the drags' moves went on";
}

// Screens smaller than the window: the window's top-left corner, with its
// title and close control, stays on the screen, at the normal size and
// doubled; where the window fits it stays centred.
struct SmallScreenCase {
    const char* screen; // Xvfb's screen
    Geometry normal;    // the window as it opens
    Geometry doubled;   // after D
};
void PrintTo(const SmallScreenCase& given, std::ostream* out) {
    *out << given.screen;
}
class SmallScreen : public Desktop, public ::testing::WithParamInterface<SmallScreenCase> {};

TEST_P(SmallScreen, KeepsTheTitleAndCloseControlOnTheScreen) {
    const SmallScreenCase& given = GetParam();
    UseScreens({given.screen});
    disc = StartDisc(MakeDirectory(3000));
    std::string window = AwaitWindow(DiscTitle);
    ASSERT_FALSE(window.empty());
    Geometry normal = AwaitGeometry(window, given.normal);
    EXPECT_EQ(normal.x, given.normal.x);
    EXPECT_EQ(normal.y, given.normal.y);
    EXPECT_EQ(normal.width, 500);
    PressKey(window, "d");
    Geometry doubled = AwaitGeometry(window, given.doubled);
    EXPECT_EQ(doubled.x, given.doubled.x);
    EXPECT_EQ(doubled.y, given.doubled.y);
    EXPECT_EQ(doubled.width, 1000);
    // The close control (472..494, 6..28 at the normal size) still closes.
    PressKey(window, "d");
    Geometry back;
    PollUntil(
        [&] {
            back = GeometryOf(window);
            return back.width == 500;
        },
        20);
    ASSERT_EQ(back.width, 500);
    Geometry screen = ScreenGeometry();
    if (back.x + 483 < screen.width && back.y + 17 < screen.height) {
        ClickAt(window, 483, 17);
        EXPECT_EQ(AwaitExit(&disc, 10), 0) << "the close control did not close";
    } else {
        PressKey(window, "q");
        EXPECT_EQ(AwaitExit(&disc), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, SmallScreen,
    ::testing::Values(SmallScreenCase{"1366x768x24", {433, 134, 500, 500}, {183, 0, 1000, 1000}},
                      SmallScreenCase{"400x300x24", {0, 0, 500, 500}, {0, 0, 1000, 1000}}),
    [](const ::testing::TestParamInfo<SmallScreenCase>& info) {
        std::string name = info.param.screen;
        return "Screen" + name.substr(0, name.rfind('x'));
    });

// An X server of two screens, the second named in DISPLAY: the window opens
// on that screen, centred on it, and plays.
TEST_F(Desktop, OpensOnTheScreenTheDisplayNames) {
    UseScreens({"1280x1024x24", "800x600x24"}, 1);
    disc = StartDisc(MakeDirectory(3000));
    std::string window = AwaitWindow(DiscTitle);
    ASSERT_FALSE(window.empty()) << "no window on screen 1";
    Geometry geometry = GeometryOf(window);
    EXPECT_EQ(geometry.x, 150);
    EXPECT_EQ(geometry.y, 50);
    setenv("DISPLAY", (server.display + ".0").c_str(), 1);
    EXPECT_TRUE(WindowWithTitle(DiscTitle).empty()) << "a window on screen 0 as well";
    setenv("DISPLAY", (server.display + ".1").c_str(), 1);
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&disc), 0);
}

} // namespace
