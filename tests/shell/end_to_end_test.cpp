// end_to_end_test.cpp - the real program in a virtual X server: started in a
// temporary directory with a short generated track, its window is looked at
// with xdotool, xwininfo and xprop and driven with X key events. Sound goes
// to SDL's disk driver, since the virtual server has no sound device.
#include "tests/shell/disc_process.h"

namespace {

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

// Waits up to ten seconds for the window to reach the geometry; the last one seen.
Geometry AwaitGeometry(const std::string& id, Geometry wanted) {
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

// Ends a program that is still running when a test stops early, and removes
// its directory.
class EndToEnd : public ::testing::Test {
  protected:
    void TearDown() override { EndDisc(&disc, HasFailure()); }
    DiscProcess disc = {0, ""};
};

TEST_F(EndToEnd, CentredWindowOfItsClassDoublesOnDAndEndsOnQ) {
    disc = StartDisc(MakeDirectory(600));
    std::string window = AwaitWindow(DiscTitle);
    ASSERT_FALSE(window.empty()) << "no window titled " << DiscTitle;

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
    disc = StartDisc(MakeDirectory(0));
    std::string box = AwaitWindow("Ouch!");
    ASSERT_FALSE(box.empty()) << "no message box";
    EXPECT_FALSE(WindowWithTitle(DiscTitle).empty()) << "the box has no main window";
    Output("timeout 5 xdotool key --window " + box + " Return");
    int status = AwaitExit(&disc);
    EXPECT_GT(status, 0);
    EXPECT_LT(status, 128); // an exit status, not a crash or a kill
}

} // namespace
