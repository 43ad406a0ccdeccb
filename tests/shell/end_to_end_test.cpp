// end_to_end_test.cpp - the real program in a virtual X server: started in a
// temporary directory with a short generated track, its window is looked at
// with xdotool, xwininfo, xprop and its pixels, and driven with X key and
// mouse events, with no window manager and under a real one (openbox). Sound
// goes to SDL's disk driver, since the virtual server has no sound device.
// Start-up failures are met as a person meets them: no display at all, a
// signal while a box is up, a track that may not be read or is too large to
// hold, a display without GLX.
#include "tests/support/disc_process.h"
#include "tests/support/window_pixels.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

#include "version.h"

namespace {

// True when the window shows the player: the grille right of the scene lit,
// the progress bar's dark red slot, the room's red grid in the scene.
bool ShowsThePlayer(const WindowPixels& pixels) {
    if (pixels.width != 500 || pixels.height != 500) return false;
    int grille = 0, room = 0;
    for (int y = 50; y < 380; y++)
        for (int x = 425; x < 490; x++)
            if (Red(pixels.At(x, y)) > 30) grille++;
    for (int y = 90; y < 400; y++)
        for (int x = 10; x < 400; x++) {
            uint32_t pixel = pixels.At(x, y);
            if (Red(pixel) > 60 && Red(pixel) > 2 * Green(pixel)) room++;
        }
    uint32_t slot = pixels.At(250, 423);
    return grille > 65 * 330 / 5 && room > 200 && Red(slot) > Green(slot) + 20;
}

// Waits up to a minute (the track is loaded first, which a sanitizer build
// on a busy machine may take seconds for) for the window to show the
// player; whether it did.
bool AwaitPlayer(const std::string& window) {
    return PollUntil([&] { return ShowsThePlayer(ReadWindowPixels(window)); }, 60);
}

// Ends a program that is still running when a test stops early, and removes
// its directory.
class EndToEnd : public ::testing::Test {
  protected:
    void TearDown() override { EndDisc(&disc, HasFailure()); }
    DiscProcess disc = {0, ""};
};

// The same under a real window manager.
class EndToEndUnderWindowManager : public EndToEnd {
  protected:
    void SetUp() override { UseWindowManager(); }
    // Starts openbox; a fatal failure when it did not come up.
    void UseWindowManager() {
        manager = StartWindowManager();
        ASSERT_TRUE(WindowManagerRunning()) << "openbox did not start";
    }
    void TearDown() override {
        EndToEnd::TearDown();
        StopWindowManager(&manager);
    }
    WindowManager manager = {0};
};

// One drag: the left button goes down at a window pixel on empty space, the
// cursor moves by each step, and after every step the grabbed pixel is under
// the cursor again; then a burst of fine steps sent without waiting, after
// which it is there as well; then the button goes up.
void DragAndCheck(const std::string& window, int grabX, int grabY, const std::vector<Point>& steps,
                  const std::string& what) {
    MoveCursorToWindowPixel(window, grabX, grabY);
    Output("timeout 5 xdotool mousedown 1");
    for (size_t i = 0; i < steps.size(); i++) {
        Output("timeout 5 xdotool mousemove_relative --sync -- " + std::to_string(steps[i].x) +
               " " + std::to_string(steps[i].y));
        Point cursor = CursorPosition();
        Geometry geometry = AwaitPosition(window, cursor.x - grabX, cursor.y - grabY);
        ASSERT_EQ(cursor.x - geometry.x, grabX) << what << ", step " << i;
        ASSERT_EQ(cursor.y - geometry.y, grabY) << what << ", step " << i;
    }
    std::string burst = "timeout 10 xdotool";
    for (int i = 0; i < 30; i++)
        burst += i % 3 == 2 ? " mousemove_relative -- -1 1" : " mousemove_relative -- 2 0";
    Output(burst);
    Point cursor = CursorPosition();
    Geometry geometry = AwaitPosition(window, cursor.x - grabX, cursor.y - grabY);
    EXPECT_EQ(cursor.x - geometry.x, grabX) << what << ", after the burst";
    EXPECT_EQ(cursor.y - geometry.y, grabY) << what << ", after the burst";
    // The X server hands the program the button's release before any later
    // motion, so the next drag needs no wait.
    Output("timeout 5 xdotool mouseup 1");
}

// Three separate drags at the normal size, three at double size, and one
// more after D brought the window back: the grabbed point stays under the
// cursor through every move.
void DragsKeepTheGrabbedPointUnderTheCursor(const std::string& window) {
    const std::vector<Point> steps = {{5, 0}, {0, 5},     {-3, -3}, {40, 10}, {-25, 30},
                                      {1, 1}, {-60, -20}, {7, -4},  {0, -30}, {12, 12}};
    const Point normalGrabs[] = {{300, 200}, {30, 300}, {395, 60}};
    for (const Point& grab : normalGrabs)
        DragAndCheck(window, grab.x, grab.y, steps, "size 1 drag at " + std::to_string(grab.x));
    Geometry normal = GeometryOf(window);
    PressKey(window, "d");
    Geometry doubled = AwaitGeometry(window, {normal.x - 250, normal.y - 250, 1000, 1000});
    ASSERT_EQ(doubled.width, 1000);
    ASSERT_EQ(doubled.x, normal.x - 250);
    const std::vector<Point> flatSteps = {{5, 0}, {0, 3},    {-3, -3}, {40, 2}, {-25, 4},
                                          {1, 1}, {-60, -2}, {7, -4},  {0, -3}, {12, 2}};
    const Point doubleGrabs[] = {{600, 400}, {60, 600}, {790, 120}};
    for (const Point& grab : doubleGrabs)
        DragAndCheck(window, grab.x, grab.y, flatSteps, "size 2 drag at " + std::to_string(grab.x));
    doubled = GeometryOf(window);
    PressKey(window, "d");
    Geometry back = AwaitGeometry(window, {doubled.x + 250, doubled.y + 250, 500, 500});
    ASSERT_EQ(back.width, 500);
    ASSERT_EQ(back.x, doubled.x + 250);
    DragAndCheck(window, 300, 200, steps, "size 1 drag after D twice");
}

// Steps of the same size, one after the other, with the button held: once a
// step has been taken in, the pointer lies where the last one left it in the
// window, so the window-relative position the desktop reports does not
// change. The window must still move by the whole motion, at any pace. The
// cases go right and down, then back left and up, so the window stays on
// the screen.
void EqualStepsMoveTheWindowByTheWholeMotion(const std::string& window) {
    int round = 0;
    for (int pause : {30, 150, 400}) {
        for (int steps : {1, 2, 5}) {
            int sign = round++ % 2 == 0 ? 1 : -1;
            int dx = 20 * sign, dy = 10 * sign;
            std::string what = std::to_string(steps) + " steps of (" + std::to_string(dx) + "," +
                               std::to_string(dy) + "), " + std::to_string(pause) + " ms apart";
            Geometry start = GeometryOf(window);
            MoveCursorToWindowPixel(window, 300, 200);
            Output("timeout 5 xdotool mousedown 1");
            for (int i = 0; i < steps; i++) {
                Output("timeout 5 xdotool mousemove_relative --sync -- " + std::to_string(dx) +
                       " " + std::to_string(dy));
                Pause(pause);
            }
            Geometry end = AwaitPosition(window, start.x + dx * steps, start.y + dy * steps);
            Output("timeout 5 xdotool mouseup 1");
            EXPECT_EQ(end.x - start.x, dx * steps) << what;
            EXPECT_EQ(end.y - start.y, dy * steps) << what;
        }
    }
}

// Quick drags: the first move takes the pointer far out of the window before
// the window has moved, the next ones further; the window ends where the
// pointer's motion says, with the grabbed point under the pointer.
void FastDragsOutOfTheWindowFollowThePointer(const std::string& window) {
    for (int round = 0; round < 3; round++) {
        int sign = round % 2 == 0 ? 1 : -1;
        Geometry start = GeometryOf(window);
        MoveCursorToWindowPixel(window, 250, 100);
        Output("timeout 5 xdotool mousedown 1 mousemove_relative -- " + std::to_string(400 * sign) +
               " " + std::to_string(300 * sign) + " mousemove_relative -- " +
               std::to_string(30 * sign) + " " + std::to_string(20 * sign) +
               " mousemove_relative -- " + std::to_string(-10 * sign) + " " +
               std::to_string(5 * sign));
        int dx = 420 * sign, dy = 325 * sign;
        Geometry end = AwaitPosition(window, start.x + dx, start.y + dy);
        Point cursor = CursorPosition();
        Output("timeout 5 xdotool mouseup 1");
        EXPECT_EQ(end.x - start.x, dx) << "round " << round;
        EXPECT_EQ(end.y - start.y, dy) << "round " << round;
        EXPECT_EQ(cursor.x - end.x, 250) << "round " << round;
        EXPECT_EQ(cursor.y - end.y, 100) << "round " << round;
    }
}

// The size of a file, or -1.
long FileSize(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? (long)status.st_size : -1;
}

TEST_F(EndToEnd, CentredWindowOfItsClassDoublesOnDAndEndsOnQ) {
    disc = StartDisc(MakeDirectory(600));
    std::string window = AwaitWindow(DiscTitle);
    ASSERT_FALSE(window.empty()) << "no window titled " << DiscTitle;

    Geometry geometry = ExpectCentredAtNormalSize(window);
    EXPECT_NE(Output("xprop -id " + window + " WM_CLASS").find("\"musicdisc\", \"musicdisc\""),
              std::string::npos);
    std::string found = Output("xdotool search --class '^musicdisc$'");
    EXPECT_NE(found.find(std::to_string(strtol(window.c_str(), nullptr, 16))), std::string::npos);

    // D doubles the window about its centre; D again brings it back, and
    // the program draws on.
    ExpectDoubledAndBackOnD(window, geometry);
    EXPECT_TRUE(AwaitPlayer(window)) << "no player drawn after D twice";
    EXPECT_EQ(waitpid(disc.pid, nullptr, WNOHANG), 0) << "ended before Q";
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&disc), 0);
}

TEST_F(EndToEnd, MissingTrackShowsOuchAndEndsWithFailure) {
    disc = StartDisc(MakeDirectory(0));
    std::string box = AwaitWindow("Ouch!");
    ASSERT_FALSE(box.empty()) << "no message box";
    EXPECT_FALSE(WindowWithTitle(DiscTitle).empty()) << "the box has no main window";
    Output("timeout 5 xdotool key --window " + box + " Return");
    int status = AwaitExit(&disc);
    EXPECT_GT(status, 0);
    EXPECT_LT(status, 128); // an exit status, not a crash or a kill
    // The terminal names every place the track was looked for.
    std::string log = Output("cat '" + disc.directory + "/disc.log'");
    EXPECT_NE(log.find("Ouch! The MP3 file is missing!"), std::string::npos) << log;
    EXPECT_NE(log.find("working directory (" + disc.directory + ")"), std::string::npos) << log;
    EXPECT_NE(log.find("beside the program (" + std::string(TEST_BINARY_DIR) + "/)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("user's data directory (" + disc.directory + "/data/musicdisc/)"),
              std::string::npos)
        << log;
}

// >> Start-up failures, as a person meets them

// The log the program wrote.
std::string LogOf(const DiscProcess& disc) {
    return Output("cat '" + disc.directory + "/disc.log'");
}

// Without a display (no DISPLAY: a terminal over ssh, a service) there is
// nothing to show a window on: the program says so on the terminal and ends
// at once with a failure status, and not a sample is played.
TEST_F(EndToEnd, WithoutADisplayEndsAtOnceAndPlaysNothing) {
    disc = StartDisc(MakeDirectory(600), 0, {"DISPLAY", "WAYLAND_DISPLAY"});
    int status = AwaitExit(&disc, 5);
    EXPECT_GT(status, 0) << "did not end by itself (-1) or ended well";
    EXPECT_LT(status, 128); // an exit status, not a crash or a kill
    EXPECT_LE(FileSize(disc.directory + "/" + DiscAudioFile), 0) << "it played";
    std::string log = LogOf(disc);
    EXPECT_NE(log.find("no display to show the window on (DISPLAY is not set)"), std::string::npos)
        << log;
}

// SIGTERM or SIGINT while a box is up ends the program at once, box and all,
// as the signal's default action ends a program.
TEST_F(EndToEnd, SignalWhileABoxIsUpEndsTheProgram) {
    for (int signo : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signo == SIGTERM ? "SIGTERM" : "SIGINT");
        disc = StartDisc(MakeDirectory(0));
        std::string box = AwaitWindow("Ouch!");
        ASSERT_FALSE(box.empty()) << "no message box";
        kill(disc.pid, signo);
        EXPECT_EQ(AwaitExit(&disc, 5), 128 + signo);
        EXPECT_TRUE(PollUntil([] { return WindowsWithTitle("Ouch!").empty(); }, 10))
            << "the box stayed";
        EndDisc(&disc, HasFailure());
    }
}

// A track that is there but may not be read gets the missing-file box (its
// text is the disc's own), and the terminal says what was found. Root reads
// any file, so as root the program runs without the capabilities that let it.
TEST_F(EndToEnd, UnreadableTrackIsNamedOnTheTerminalAsFound) {
    std::string directory = MakeDirectory(600);
    ASSERT_EQ(chmod((directory + "/" + DiscTrackName).c_str(), 0), 0);
    std::string program = std::string(TEST_BINARY_DIR) + "/musicdisc";
    if (geteuid() == 0) {
        std::string wrapper = directory + "/unprivileged";
        FILE* script = fopen(wrapper.c_str(), "w");
        ASSERT_NE(script, nullptr);
        fprintf(script,
                "#!/bin/sh\nexec setpriv --bounding-set=-dac_override,-dac_read_search '%s'\n",
                program.c_str());
        fclose(script);
        ASSERT_EQ(chmod(wrapper.c_str(), 0755), 0);
        program = wrapper;
    }
    disc = StartDisc(directory, 0, {}, program);
    std::string box = AwaitWindow("Ouch!");
    ASSERT_FALSE(box.empty()) << "no message box";
    Output("timeout 5 xdotool key --window " + box + " Return");
    EXPECT_EQ(AwaitExit(&disc), 1);
    std::string log = LogOf(disc);
    EXPECT_NE(log.find("Ouch! The MP3 file is missing!"), std::string::npos) << log;
    EXPECT_NE(log.find("is in the working directory (" + directory +
                       ") but may not be read (no permission)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("neither"), std::string::npos) << log;
    EXPECT_EQ(log.find("is not in the working directory"), std::string::npos) << log;
}

// A file larger than the disc can hold in memory (sparse, so it takes no
// room) is refused at once: one box and one line, nothing read, nothing
// played.
TEST_F(EndToEnd, TrackTooLargeToHoldIsRefusedAtOnce) {
    for (const char* size : {"3G", "5G"}) {
        SCOPED_TRACE(size);
        std::string directory = MakeDirectory(0);
        ASSERT_EQ(system(("truncate -s " + std::string(size) + " '" + directory + "/" +
                          DiscTrackName + "'")
                             .c_str()),
                  0);
        disc = StartDisc(directory);
        std::string box = AwaitWindow("Ouch!");
        ASSERT_FALSE(box.empty()) << "no Ouch! box";
        EXPECT_TRUE(WindowWithTitle("Oops!").empty());
        Output("timeout 5 xdotool key --window " + box + " Return");
        EXPECT_EQ(AwaitExit(&disc), 1);
        std::string log = LogOf(disc);
        EXPECT_NE(log.find("Ouch! The MP3 file is too large for the music disc."),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("error while reading"), std::string::npos) << log;
        EXPECT_EQ(log.find("no music"), std::string::npos) << log;
        EXPECT_FALSE(HoldsSound(directory + "/" + DiscAudioFile)) << "it played";
        EndDisc(&disc, HasFailure());
    }
}

// A script in directory that runs the program with the given shell prefix
// and redirections around it; its path.
std::string WrappedProgram(const std::string& directory, const std::string& prefix,
                           const std::string& redirections) {
    std::string wrapper = directory + "/wrapped";
    FILE* script = fopen(wrapper.c_str(), "w");
    if (!script) return "";
    fprintf(script, "#!/bin/sh\n%s\nexec '%s/musicdisc' %s\n", prefix.c_str(), TEST_BINARY_DIR,
            redirections.c_str());
    fclose(script);
    return chmod(wrapper.c_str(), 0755) == 0 ? wrapper : "";
}

// Started with standard error (and output, and input) closed, as a desktop
// or a service may start it, the program still shows its box and ends when
// it is closed: the display connection never takes a closed standard
// descriptor, so no message is written into it.
TEST_F(EndToEnd, ClosedStandardStreamsNeverBlockAMessage) {
    for (const char* closed : {"2>&-", "1>&- 2>&-", "<&- 1>&- 2>&-"}) {
        SCOPED_TRACE(closed);
        std::string directory = MakeDirectory(0);
        std::string program = WrappedProgram(directory, "", closed);
        ASSERT_FALSE(program.empty());
        disc = StartDisc(directory, 0, {}, program);
        std::string box = AwaitWindow("Ouch!");
        ASSERT_FALSE(box.empty()) << "no message box";
        Output("timeout 5 xdotool key --window " + box + " Return");
        EXPECT_EQ(AwaitExit(&disc, 10), 1);
        EndDisc(&disc, HasFailure());
    }
}

// SDL_VIDEODRIVER naming a driver that draws into memory only: the terminal
// names the driver (the display was reached; nothing shows on it), and not a
// sample is played.
TEST_F(EndToEnd, VideoDriverThatDrawsIntoMemoryIsNamed) {
    disc = StartDisc(MakeDirectory(600), 0, {"SDL_VIDEODRIVER=offscreen"});
    std::string box = AwaitWindow("Ouch!");
    ASSERT_FALSE(box.empty()) << "no message box";
    Output("timeout 5 xdotool key --window " + box + " Return");
    EXPECT_EQ(AwaitExit(&disc, 10), 1);
    std::string log = LogOf(disc);
    EXPECT_NE(log.find("the video driver \"offscreen\" (SDL_VIDEODRIVER=offscreen) draws into "
                       "memory only"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("cannot be reached"), std::string::npos) << log;
    EXPECT_FALSE(HoldsSound(disc.directory + "/" + DiscAudioFile)) << "it played";
}

// A file of the largest size the disc takes (2 GiB less 4097 bytes, sparse)
// when the memory for it is not there (a data-size limit of 1 GB): one
// "Ouch!" box that says so, not the incomplete-read box and then the
// no-frame one.
TEST_F(EndToEnd, TrackThatCannotBeHeldInMemoryGetsOneBoxThatSaysSo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a data-size limit leaves a sanitizer no room; run in the Release build";
#endif
    std::string directory = MakeDirectory(0);
    ASSERT_EQ(system(("truncate -s " + std::to_string(INT32_MAX - 4096) + " '" + directory + "/" +
                      DiscTrackName + "'")
                         .c_str()),
              0);
    std::string program = WrappedProgram(directory, "ulimit -d 1000000", "");
    ASSERT_FALSE(program.empty());
    disc = StartDisc(directory, 0, {}, program);
    std::string box = AwaitWindow("Ouch!");
    ASSERT_FALSE(box.empty()) << "no Ouch! box";
    EXPECT_TRUE(WindowWithTitle("Oops!").empty());
    Output("timeout 5 xdotool key --window " + box + " Return");
    EXPECT_EQ(AwaitExit(&disc), 1);
    std::string log = LogOf(disc);
    EXPECT_NE(log.find("Ouch! The MP3 file could not be held in memory."), std::string::npos)
        << log;
    EXPECT_EQ(log.find("too large"), std::string::npos) << log;
    EXPECT_EQ(log.find("error while reading"), std::string::npos) << log;
    EXPECT_EQ(log.find("No MP3 frame"), std::string::npos) << log;
}

// SIGTERM sent just after the incomplete-read box (a kernel attribute file
// reads a few bytes of its page) was closed, while the box is being taken
// down (its display connection closes 300 ms late here): the program ends,
// and never waits at the no-music box that would come next.
TEST_F(EndToEnd, SignalJustAfterABoxClosedEndsTheProgram) {
    std::string directory = MakeDirectory(0);
    ASSERT_EQ(symlink("/sys/devices/system/cpu/online", (directory + "/" + DiscTrackName).c_str()),
              0);
    // A sanitizer's runtime must come first among the libraries; the
    // preloaded one is only an X call made slow.
    std::string program =
        WrappedProgram(directory,
                       "export LD_PRELOAD='" SLOW_X_CLOSE_LIBRARY
                       "' ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\"",
                       "");
    ASSERT_FALSE(program.empty());
    disc = StartDisc(directory, 0, {}, program);
    std::string box = AwaitWindow("Oops!");
    ASSERT_FALSE(box.empty()) << "no Oops! box";
    Output("timeout 5 xdotool key --window " + box + " Return");
    // The box's window goes first; its display connection closes after.
    EXPECT_TRUE(PollUntil([] { return WindowsWithTitle("Oops!").empty(); }, 10))
        << "the box stayed after Return";
    kill(disc.pid, SIGTERM);
    EXPECT_EQ(AwaitExit(&disc, 10), 128 + SIGTERM);
    EXPECT_TRUE(WindowWithTitle("Ouch!").empty()) << "the next box came";
}

// The drags, without a window manager (false) and under openbox (true).
class Drag : public EndToEndUnderWindowManager, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        if (GetParam()) UseWindowManager();
    }
};

TEST_P(Drag, KeepsTheGrabbedPointUnderTheCursor) {
    disc = StartDisc(MakeDirectory(3000));
    std::string window = AwaitWindow(DiscTitle);
    ASSERT_FALSE(window.empty());
    DragsKeepTheGrabbedPointUnderTheCursor(window);
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&disc), 0);
}

TEST_P(Drag, InEqualStepsMovesTheWindowByTheWholeMotion) {
    disc = StartDisc(MakeDirectory(3000));
    std::string window = AwaitWindow(DiscTitle);
    ASSERT_FALSE(window.empty());
    EqualStepsMoveTheWindowByTheWholeMotion(window);
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&disc), 0);
}

TEST_P(Drag, QuicklyOutOfTheWindowFollowsThePointer) {
    disc = StartDisc(MakeDirectory(3000));
    std::string window = AwaitWindow(DiscTitle);
    ASSERT_FALSE(window.empty());
    FastDragsOutOfTheWindowFollowThePointer(window);
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&disc), 0);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Drag, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "UnderWindowManager" : "WithoutWindowManager";
                         });

// Pressing on the progress bar and dragging along it seeks: the bar's fill
// jumps to where the button went up.
TEST_F(EndToEnd, SeekByPressingAndDraggingOnTheProgressBar) {
    disc = StartDisc(MakeDirectory(3000));
    std::string window = AwaitWindow(DiscTitle);
    ASSERT_FALSE(window.empty());
    // The player is drawn once the track is loaded, which a sanitizer build on
    // a busy machine may take seconds for; the seek comes once it plays.
    ASSERT_TRUE(AwaitPlayer(window)) << "no player drawn";
    std::string audio = disc.directory + "/" + DiscAudioFile;
    ASSERT_TRUE(PollUntil([&] { return HoldsSound(audio); }, 60)) << "nothing played";
    WindowPixels before = ReadWindowPixels(window);
    ASSERT_EQ(before.width, 500);
    EXPECT_GT(Red(before.At(150, 423)), Green(before.At(150, 423)) + 20);
    MoveCursorToWindowPixel(window, 60, 423);
    Output("timeout 5 xdotool mousedown 1");
    for (int x = 80; x <= 220; x += 20) {
        Output("timeout 5 xdotool mousemove_relative --sync -- 20 0");
        Pause(30);
    }
    Output("timeout 5 xdotool mouseup 1");
    // Seek point 197 of 241: the fill reaches x = 23 + 197.
    bool filled = PollUntil(
        [&] {
            WindowPixels after = ReadWindowPixels(window);
            if (after.width != 500 || after.height != 500) return false;
            uint32_t pixel = after.At(200, 423);
            return Red(pixel) > 100 && Green(pixel) > 100 && Blue(pixel) > 100;
        },
        20);
    EXPECT_TRUE(filled) << "the bar's fill did not follow the seek";
    WindowPixels after = ReadWindowPixels(window);
    EXPECT_GT(Red(after.At(245, 423)), Green(after.At(245, 423)) + 20) << "filled past the seek";
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&disc), 0);
}

// A click on the download link hands its address to the desktop's opener,
// here a stand-in xdg-open first on PATH that writes down what it was given.
TEST_F(EndToEnd, LinkOpensThroughXdgOpen) {
    std::string directory = MakeDirectory(600);
    std::string bin = directory + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    std::string opener = bin + "/xdg-open";
    FILE* script = fopen(opener.c_str(), "w");
    ASSERT_NE(script, nullptr);
    fprintf(script, "#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s/opened.txt'\n", directory.c_str());
    fclose(script);
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    const char* path = getenv("PATH");
    disc = StartDisc(directory, 0, {"PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")});
    std::string window = AwaitWindow(DiscTitle);
    ASSERT_FALSE(window.empty());
    ClickAt(window, 150, 445);
    std::string opened;
    PollUntil(
        [&] {
            opened = Output("cat '" + directory + "/opened.txt' 2>/dev/null");
            return !opened.empty();
        },
        20);
    EXPECT_EQ(opened, "http://www.velmar.example/index.php?GO=mp3&ID=38\n");
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&disc), 0);
}

// M minimises the window; the music goes on; restored, the window draws
// again. A and T put it above the others and back.
TEST_F(EndToEndUnderWindowManager, MinimiseAndAlwaysOnTop) {
    disc = StartDisc(MakeDirectory(3000));
    std::string window = AwaitWindow(DiscTitle);
    ASSERT_FALSE(window.empty());

    PressKey(window, "a");
    EXPECT_TRUE(AwaitState(window, "_NET_WM_STATE_ABOVE", true)) << WindowState(window);
    PressKey(window, "t");
    EXPECT_TRUE(AwaitState(window, "_NET_WM_STATE_ABOVE", false)) << WindowState(window);

    PressKey(window, "m");
    EXPECT_TRUE(AwaitState(window, "_NET_WM_STATE_HIDDEN", true)) << WindowState(window);
    // A second of the device's sound while minimised, and music in it.
    std::string audio = disc.directory + "/" + DiscAudioFile;
    long played = std::max(FileSize(audio), 0L);
    EXPECT_TRUE(PollUntil([&] { return FileSize(audio) > played + 44100 * 4; }, 60))
        << "the sound stopped while minimised";
    std::vector<uint8_t> heard = ReadWholeFile(audio);
    EXPECT_TRUE(heard.size() > (size_t)played + 44100 * 4 &&
                std::any_of(heard.begin() + played, heard.begin() + played + 44100 * 4,
                            [](uint8_t b) { return b != 0; }))
        << "the music stopped while minimised";
    Output("timeout 5 xdotool windowactivate " + window);
    EXPECT_TRUE(AwaitState(window, "_NET_WM_STATE_HIDDEN", false)) << WindowState(window);
    EXPECT_TRUE(AwaitPlayer(window)) << "no player drawn after the restore";
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&disc), 0);
}

// The width and height in a PNG file's header, or {0, 0}.
std::pair<int, int> PngSize(const std::string& path) {
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 24 || !std::equal(signature, signature + 8, bytes.begin()) ||
        std::string(bytes.begin() + 12, bytes.begin() + 16) != "IHDR")
        return {0, 0};
    auto word = [&](int at) {
        return (int)(bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]);
    };
    return {word(16), word(20)};
}

// cmake --install puts the program, mp3decode, their manual pages, the menu
// entry, the icon and the default track under the prefix; started from the menu in another
// directory (the home directory), the installed program finds a track beside itself, and
// plays the installed track from the system's data directory.
TEST_F(EndToEnd, InstalledProgramHasItsMenuEntryAndFindsTheTrackBesideItself) {
    std::string prefix = MakeDirectory(0);
    // The default track stands for the build's own (the default_track target),
    // short here, and is taken away again after the install.
    std::string built = std::string(TEST_BINARY_DIR) + "/share/musicdisc/";
    bool madeHere = access((built + DiscTrackName).c_str(), F_OK) != 0;
    std::string track600 = MadeTrack(600);
    ASSERT_FALSE(track600.empty()) << "make_track could not make a track";
    if (madeHere) {
        ASSERT_EQ(system(("mkdir -p '" + built + "' && cp '" + track600 + "' '" + built +
                          DiscTrackName + "'")
                             .c_str()),
                  0);
    }
    int installed = system(("cmake --install '" + std::string(TEST_BINARY_DIR) + "' --prefix '" +
                            prefix + "' >/dev/null")
                               .c_str());
    if (madeHere) unlink((built + DiscTrackName).c_str());
    ASSERT_EQ(installed, 0);
    std::string systemTrack = prefix + "/share/musicdisc/" + DiscTrackName;
    EXPECT_GT(FileSize(systemTrack), 0) << systemTrack;
    std::string program = prefix + "/bin/musicdisc";
    EXPECT_EQ(access(program.c_str(), X_OK), 0);
    // The decoder command and both manual pages come along.
    EXPECT_EQ(access((prefix + "/bin/mp3decode").c_str(), X_OK), 0);
    for (const char* page : {"musicdisc.1", "mp3decode.1"}) {
        std::string text = Output("cat '" + prefix + "/share/man/man1/" + page + "'");
        EXPECT_EQ(text.rfind(".TH ", 0), 0u) << page;
        EXPECT_NE(text.find("\"musicdisc " MUSICDISC_VERSION_TEXT "\""), std::string::npos) << page;
    }
    std::string entry = prefix + "/share/applications/musicdisc.desktop";
    std::string text = Output("cat '" + entry + "'");
    for (const char* line :
         {"Type=Application\n", "Name=Music Disc\n", "Exec=musicdisc\n", "Icon=musicdisc\n",
          "Categories=AudioVideo;Audio;Player;\n", "StartupWMClass=musicdisc\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_NE(text.find("\nComment="), std::string::npos);
    EXPECT_EQ(system(("desktop-file-validate '" + entry + "'").c_str()), 0);
    for (int size : {32, 64, 128}) {
        std::string icon = prefix + "/share/icons/hicolor/" + std::to_string(size) + "x" +
                           std::to_string(size) + "/apps/musicdisc.png";
        EXPECT_EQ(PngSize(icon), std::make_pair(size, size)) << icon;
    }

    // The track beside the installed program; the working directory empty.
    ASSERT_EQ(system(("cp '" + track600 + "' '" + prefix + "/bin/" + DiscTrackName + "'").c_str()),
              0);
    disc = StartDisc(MakeDirectory(0), 0, {}, program);
    std::string window = AwaitWindow(DiscTitle);
    ASSERT_FALSE(window.empty());
    std::string audio = disc.directory + "/" + DiscAudioFile;
    EXPECT_TRUE(PollUntil([&] { return FileSize(audio) >= 44100 * 4; }, 60)) << "nothing played";
    EXPECT_TRUE(WindowWithTitle("Ouch!").empty());
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&disc), 0);
    EndDisc(&disc, HasFailure());

    // Without it beside the program, the installed track plays from the
    // system's data directory below the prefix.
    unlink((prefix + "/bin/" + DiscTrackName).c_str());
    disc = StartDisc(MakeDirectory(0), 0, {"XDG_DATA_DIRS=" + prefix + "/share"}, program);
    window = AwaitWindow(DiscTitle);
    ASSERT_FALSE(window.empty());
    audio = disc.directory + "/" + DiscAudioFile;
    EXPECT_TRUE(PollUntil([&] { return FileSize(audio) >= 44100 * 4; }, 60))
        << "nothing played from the system's data directory";
    EXPECT_TRUE(WindowWithTitle("Ouch!").empty());
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&disc), 0);
    RemoveDirectory(prefix);
}

// A driver that offers only OpenGL 1.x: the context made without profile or
// version draws the player with the fixed-function pipeline.
TEST_F(EndToEnd, OpenGL1DriverDrawsThePlayer) {
    disc = StartDisc(MakeDirectory(3000), 0, {"MESA_GL_VERSION_OVERRIDE=1.5"});
    std::string window = AwaitWindow(DiscTitle);
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(AwaitPlayer(window)) << "no player drawn";
    EXPECT_EQ(waitpid(disc.pid, nullptr, WNOHANG), 0) << "ended by itself";
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&disc), 0);
}

// A display without OpenGL at all: the program says so in an "Ouch!" box
// and ends with a failure status, instead of crashing in the graphics set-up.
TEST_F(EndToEnd, DisplayWithoutOpenGLShowsOuchAndEndsWithFailure) {
    // A virtual X server of its own without the GLX extension.
    char pattern[] = "/tmp/disc_noglx_XXXXXX";
    std::string scratch = mkdtemp(pattern);
    std::string displayFile = scratch + "/display";
    // The server picks a free display itself; one that another server holds
    // unseen makes it give up, and then other displays are tried by number
    // (as tools/xvfb.bash does).
    pid_t server = -1;
    std::string number;
    for (int attempt = 0; attempt < 8 && number.empty(); attempt++) {
        // (Appended, not concatenated: GCC 12 warns falsely of an overlap in ":" + string.)
        std::string chosen = ":";
        chosen += std::to_string(100 + (getpid() * 7 + attempt * 613) % 5000);
        server = fork();
        if (server == 0) {
            int out = open(displayFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || dup2(out, 3) < 0) _exit(126);
            if (!freopen("/dev/null", "w", stderr)) _exit(126);
            if (attempt == 0) {
                execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24",
                       "-nolisten", "tcp", "-extension", "GLX", (char*)nullptr);
            } else {
                execlp("Xvfb", "Xvfb", chosen.c_str(), "-displayfd", "3", "-screen", "0",
                       "1024x768x24", "-nolisten", "tcp", "-extension", "GLX", (char*)nullptr);
            }
            _exit(127);
        }
        PollUntil(
            [&] {
                number = Output("cat '" + displayFile + "'");
                if (number.empty() && waitpid(server, nullptr, WNOHANG) == server) {
                    server = -1;
                    return true;
                }
                return number.find('\n') != std::string::npos;
            },
            20);
        if (number.find('\n') == std::string::npos) {
            number.clear();
            if (server > 0) {
                kill(server, SIGTERM);
                waitpid(server, nullptr, 0);
            }
        }
    }
    if (number.empty()) RemoveDirectory(scratch);
    ASSERT_FALSE(number.empty()) << "no X server without GLX";
    const char* previous = getenv("DISPLAY");
    std::string previousDisplay = previous ? previous : "";
    std::string display = ":";
    display.append(number, 0, number.find('\n'));
    // A loaded machine may name the display a moment before it answers.
    bool answers = PollUntil(
        [&] {
            return Output("timeout 5 xwininfo -root -display " + display + " 2>/dev/null")
                       .find("(the root window)") != std::string::npos;
        },
        20);
    EXPECT_TRUE(answers) << "the X server without GLX does not answer";
    setenv("DISPLAY", display.c_str(), 1);

    disc = StartDisc(MakeDirectory(600));
    std::string box = AwaitWindow("Ouch!");
    EXPECT_FALSE(box.empty()) << "no message box";
    if (!box.empty()) Output("timeout 5 xdotool key --window " + box + " Return");
    int status = AwaitExit(&disc);
    EXPECT_EQ(status, 1);
    std::string log = Output("cat '" + disc.directory + "/disc.log'");
    EXPECT_NE(log.find("Ouch!"), std::string::npos) << log;
    // The window opens; what is missing is the GL context, and the box says so.
    EXPECT_NE(log.find("Ouch! The graphics driver could not make an OpenGL context."),
              std::string::npos)
        << log;

    setenv("DISPLAY", previousDisplay.c_str(), 1);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    RemoveDirectory(scratch);
}

} // namespace
