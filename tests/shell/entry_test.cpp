// entry_test.cpp - the start-up order, the exit status, the centred window and
// the double-size mode, run whole on the null window backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/null/null_window.h"
#include "player/track.h"
#include "scenes/scheduler.h"
#include "shell/entry.h"
#include "shell/window_size.h"
#include "tests/support/scratch_directory.h"

namespace {

// Runs the whole program. What it acquires (decoder, sound buffer, thread,
// textures) it keeps until the process ends, by design; a test process that
// runs it many times leaves those behind, so the leak checker ignores them.
int RunWholeProgram() {
#ifdef __SANITIZE_ADDRESS__
    __lsan::ScopedDisabler keptUntilTheEnd;
#endif
    return RunMusicDisc();
}

// Each run starts from a clean process state in a fresh working directory.
class WholeRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(EnterScratchDirectory(&scratch, "entry_test_"));
        NullResetWindow();
        NullWindow.offerSwapInterval = true;
        KeepRunning.store(1);
        SizeFactor = 1;
        MainWindow = nullptr;
        // Each run counts the scenes it sets up anew.
        SceneClock = SceneClockRecord{};
#ifndef _WIN32
        // The user's own data directory never lends a run its track.
        SaveVariable("XDG_DATA_HOME");
        SaveVariable("HOME");
        setenv("XDG_DATA_HOME", (scratch.path.string() + "/data").c_str(), 1);
        // Nor the system's: an installed disc's track.
        SaveVariable("XDG_DATA_DIRS");
        setenv("XDG_DATA_DIRS", (scratch.path.string() + "/system").c_str(), 1);
#endif
    }
    void TearDown() override {
#ifndef _WIN32
        for (const auto& [name, value] : savedVariables) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
#endif
        ReleaseTrackImage();
        ASSERT_TRUE(LeaveScratchDirectory(&scratch));
    }
    // Keeps an environment variable's value for TearDown to put back.
    void SaveVariable(const char* name) {
        const char* value = getenv(name);
        savedVariables.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    // Writes a small track of the given frames (300 by default) into the
    // directory ("" for the working directory; otherwise ending in the
    // separator), made first.
    void WriteTrack(const std::string& into = "", int frames = 300) {
        if (!into.empty()) {
            std::error_code error;
            std::filesystem::create_directories(into, error);
            ASSERT_FALSE(error) << into;
        }
        std::vector<uint8_t> bytes;
        for (int i = 0; i < frames; i++) {
            bytes.insert(bytes.end(), {0xFF, 0xFB, 0x90, 0x44});
            bytes.insert(bytes.end(), 413, 0);
        }
        ASSERT_TRUE(WriteWholeFile((into + TrackFileName).c_str(), bytes));
    }
    // The position of name in the recorded calls, or -1.
    static int EventIndex(const std::string& name) {
        auto found = std::find(NullWindow.events.begin(), NullWindow.events.end(), name);
        return found == NullWindow.events.end() ? -1 : (int)(found - NullWindow.events.begin());
    }
    ScratchDirectory scratch;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedVariables;
};

TEST_F(WholeRun, StartsUpInOrderRunsUntilQAndEndsWithStatusZero) {
    WriteTrack();
    NullPostMessage(WM_KEYDOWN, 'Q', 1);
    NullSetTick(5000); // the loading within one display refresh
    int status = RunWholeProgram();
    NullUseRealTick();
    EXPECT_EQ(status, 0);

    EXPECT_EQ(NullWindow.className, "musicdisc");
    EXPECT_EQ(NullWindow.title, "[velmar_038] jx :: droneclerk mix");
    EXPECT_EQ(NullWindow.iconId, 0x1337);
    const char* order[] = {
        "RegisterWindowClass", "CreateMainWindow",  "CreateGLContext", "MakeGLContextCurrent",
        "ShowMainWindow",      "SwapInterval0",     "SwapInterval1",   "ReleaseGLContext",
        "DeleteGLContext",     "DestroyMainWindow",
    };
    int last = -1;
    for (const char* name : order) {
        int index = EventIndex(name);
        EXPECT_GT(index, last) << name;
        last = index;
    }
    EXPECT_EQ(NullWindow.swapIntervals, (std::vector<int>{0, 1}));
    // Shown with the entry's command; hidden once the last frame was drawn,
    // before the sound stops.
    EXPECT_EQ(NullWindow.showCommands, (std::vector<int>{SW_SHOWDEFAULT, SW_HIDE}));
    EXPECT_TRUE(NullWindow.messageBoxes.empty());
    EXPECT_TRUE(NullWindow.destroyed);
    EXPECT_TRUE(NullWindow.contextDeleted);
    EXPECT_EQ(TotalFrames, 300);
    // Loading bar, at most once per display refresh: the first picture and
    // the last (of 2 reads and 241 seek points); then the one loop turn's frame.
    EXPECT_EQ(NullWindow.swapCount, 2 + 1);
}

TEST_F(WholeRun, MissingTrackShowsOuchSkipsTheLoopAndFails) {
    NullWindow.offerSwapInterval = false; // a driver without the swap-interval control
    int status = RunWholeProgram();
    EXPECT_NE(status, 0);
    ASSERT_EQ(NullWindow.messageBoxes.size(), 1u);
    EXPECT_EQ(NullWindow.messageBoxes[0].caption, "Ouch!");
    EXPECT_TRUE(NullWindow.messageBoxes[0].ownedByWindow);
    // The set-up ran to its end, nothing was drawn, and the shutdown ran.
    EXPECT_EQ(NullWindow.swapCount, 0);
    EXPECT_TRUE(NullWindow.swapIntervals.empty());
    EXPECT_TRUE(NullWindow.contextDeleted);
    EXPECT_TRUE(NullWindow.destroyed);
}

#ifndef _WIN32
// A track in neither the working directory nor beside the program is found
// in the user's data directory: $XDG_DATA_HOME/musicdisc/ when that is an
// absolute path, else ~/.local/share/musicdisc/.
TEST_F(WholeRun, TrackInTheUsersDataDirectoryIsFound) {
    struct {
        const char* dataHome; // XDG_DATA_HOME below the test's directory; null: unset
        bool relative;        // XDG_DATA_HOME given as a relative path (not to be used)
        const char* trackIn;  // where the track lies, below the test's directory
    } cases[] = {
        {"/xdg", false, "/xdg/musicdisc/"},
        {"/xdg/", false, "/xdg/musicdisc/"},
        {nullptr, false, "/home/.local/share/musicdisc/"},
        {"", false, "/home/.local/share/musicdisc/"},
        {"xdg", true, "/home/.local/share/musicdisc/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trackIn);
        std::string place = scratch.path.string() + "/case";
        std::error_code error;
        std::filesystem::remove_all(place, error);
        std::filesystem::create_directories(place + "/cwd", error);
        ASSERT_FALSE(error) << place;
        ASSERT_EQ(chdir((place + "/cwd").c_str()), 0);
        setenv("HOME", (place + "/home").c_str(), 1);
        if (!c.dataHome) {
            unsetenv("XDG_DATA_HOME");
        } else if (c.relative || c.dataHome[0] == 0) {
            setenv("XDG_DATA_HOME", c.dataHome, 1);
        } else {
            setenv("XDG_DATA_HOME", (place + c.dataHome).c_str(), 1);
        }
        WriteTrack(place + c.trackIn);
        NullResetWindow();
        KeepRunning.store(1);
        SceneClock = SceneClockRecord{};
        NullPostMessage(WM_CLOSE, 0, 0);
        EXPECT_EQ(RunWholeProgram(), 0);
        EXPECT_TRUE(NullWindow.messageBoxes.empty());
        EXPECT_EQ(TotalFrames, 300);
        ReleaseTrackImage();
        TotalFrames = 0;
    }
}

// The installed disc's own track lies in a system data directory, musicdisc/
// in an absolute directory of $XDG_DATA_DIRS (relative ones are not used),
// and is found there when no earlier place holds one; a track in any earlier
// place (here a track of 200 frames against the system's 300) is the one
// played, so a user's own track wins over the installed one.
TEST_F(WholeRun, InstalledTrackInTheSystemDataDirectoryIsFoundLast) {
    struct {
        const char* dataDirs;  // XDG_DATA_DIRS, "@" standing for the test's directory
        const char* systemIn;  // where the system's track lies, below it
        const char* userTrack; // where a user's own track lies, below it; null: none
        int frames;            // the frames of the track that is played
    } cases[] = {
        {"@/a:@/b/", "/b/musicdisc/", nullptr, 300},
        {"@/a/:@/b", "/a/musicdisc/", nullptr, 300},
        {"b:@/a", "/a/musicdisc/", nullptr, 300},
        {"@/a", "/a/musicdisc/", "/home/.local/share/musicdisc/", 200},
        {"@/a", "/a/musicdisc/", "/cwd/", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dataDirs) + " " + c.systemIn);
        std::string place = scratch.path.string() + "/case";
        std::error_code error;
        std::filesystem::remove_all(place, error);
        std::filesystem::create_directories(place + "/cwd", error);
        ASSERT_FALSE(error) << place;
        ASSERT_EQ(chdir((place + "/cwd").c_str()), 0);
        setenv("HOME", (place + "/home").c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        std::string dataDirs = c.dataDirs;
        for (size_t at; (at = dataDirs.find('@')) != std::string::npos;) {
            dataDirs.replace(at, 1, place);
        }
        setenv("XDG_DATA_DIRS", dataDirs.c_str(), 1);
        // The relative entry "b" would name cwd/b/musicdisc/: a decoy there.
        WriteTrack(place + "/cwd/b/musicdisc/", 100);
        WriteTrack(place + c.systemIn);
        if (c.userTrack) WriteTrack(place + c.userTrack, 200);
        NullResetWindow();
        KeepRunning.store(1);
        SceneClock = SceneClockRecord{};
        NullPostMessage(WM_CLOSE, 0, 0);
        EXPECT_EQ(RunWholeProgram(), 0);
        EXPECT_TRUE(NullWindow.messageBoxes.empty());
        EXPECT_EQ(TotalFrames, c.frames);
        ReleaseTrackImage();
        TotalFrames = 0;
    }
}

// Without the track anywhere the terminal line names every place looked in.
TEST_F(WholeRun, MissingTrackNamesEveryPlaceOnTheTerminal) {
    setenv("XDG_DATA_HOME", (scratch.path.string() + "/xdg").c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_NE(RunWholeProgram(), 0);
    std::string line = testing::internal::GetCapturedStderr();
    EXPECT_NE(line.find("working directory (" + scratch.path.string() + ")"), std::string::npos)
        << line;
    EXPECT_NE(line.find("beside the program (" + std::string(TEST_BINARY_DIR) + "/)"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("user's data directory (" + scratch.path.string() + "/xdg/musicdisc/)"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("system's (" + scratch.path.string() + "/system/musicdisc/)"),
              std::string::npos)
        << line;
}
#endif // the user's data directory is a Linux place

// Without a context no GL call may run: no loading bar, no graphics set-up.
TEST_F(WholeRun, NoGLContextShowsOuchAndEndsWithFailure) {
    WriteTrack();
    NullWindow.refuseContext = true;
    int status = RunWholeProgram();
    EXPECT_EQ(status, 1);
    ASSERT_EQ(NullWindow.messageBoxes.size(), 1u);
    EXPECT_EQ(NullWindow.messageBoxes[0].caption, "Ouch!");
    EXPECT_EQ(NullWindow.messageBoxes[0].text,
              "The graphics driver could not make an OpenGL context.");
    EXPECT_EQ(NullWindow.messageBoxes[0].type, MB_ICONERROR);
    EXPECT_EQ(TotalFrames, 0);
    EXPECT_EQ(NullWindow.swapCount, 0);
    EXPECT_TRUE(NullWindow.showCommands.empty());
    EXPECT_TRUE(NullWindow.destroyed);
}

TEST_F(WholeRun, CloseMessageDestroysTheWindowAndStillEndsNormally) {
    WriteTrack();
    NullPostMessage(WM_CLOSE, 0, 0);
    NullSetTick(5000); // the loading within one display refresh
    int status = RunWholeProgram();
    NullUseRealTick();
    // The shutdown finds the window gone (its destroy gives 0): a normal end all the same.
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(NullWindow.destroyed);
    EXPECT_EQ(KeepRunning.load(), 0);
    // Once the window is gone nothing more is drawn into it.
    EXPECT_EQ(NullWindow.swapCount, 2);
}

TEST_F(WholeRun, WindowIsCentredWithTruncatingDivision) {
    struct {
        int screenWidth, screenHeight;
        int x, y;
    } cases[] = {
        {1920, 1080, 710, 290},
        {1279, 1023, 389, 261},
        {400, 300, -50, -100}, // a screen smaller than the window
    };
    for (const auto& c : cases) {
        NullResetWindow();
        NullWindow.screenWidth = c.screenWidth;
        NullWindow.screenHeight = c.screenHeight;
        KeepRunning.store(1);
        RunWholeProgram(); // no track: start-up, shutdown
        EXPECT_EQ(WindowX, c.x) << c.screenWidth;
        EXPECT_EQ(WindowY, c.y) << c.screenHeight;
        EXPECT_EQ(NullWindow.rect.left, c.x);
        EXPECT_EQ(NullWindow.rect.top, c.y);
        EXPECT_EQ(NullWindow.rect.right - NullWindow.rect.left, 500);
        EXPECT_EQ(NullWindow.rect.bottom - NullWindow.rect.top, 500);
    }
}

TEST(DoubleSize, TwoTogglesReturnToTheSameCentre) {
    NullResetWindow();
    RegisterWindowClass("musicdisc", DefaultWindowProcedure, 0);
    MainWindow = CreateMainWindow("musicdisc", "t", 300, 200, 500, 500);
    SizeFactor = 1;

    ToggleDoubleSize();
    EXPECT_EQ(SizeFactor, 2);
    ASSERT_EQ(NullWindow.placements.size(), 1u);
    const NullPlacementRecord& grow = NullWindow.placements[0];
    EXPECT_EQ(grow.insertAfter, HWND_NO_INSERT);
    EXPECT_EQ(grow.x, 50);
    EXPECT_EQ(grow.y, -50);
    EXPECT_EQ(grow.width, 1000);
    EXPECT_EQ(grow.height, 1000);
    EXPECT_EQ(grow.flags, SWP_NOZORDER);

    ToggleDoubleSize();
    EXPECT_EQ(SizeFactor, 1);
    EXPECT_EQ(NullWindow.rect.left, 300);
    EXPECT_EQ(NullWindow.rect.top, 200);
    EXPECT_EQ(NullWindow.rect.right, 800);
    EXPECT_EQ(NullWindow.rect.bottom, 700);
}

} // namespace
