// entry_test.cpp - the start-up order, the exit status, the centred window and
// the double-size mode, run whole on the null window backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/null/null_window.h"
#include "player/track.h"
#include "shell/entry.h"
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
    }
    void TearDown() override {
        ReleaseTrackImage();
        ASSERT_TRUE(LeaveScratchDirectory(&scratch));
    }
    // Writes a small track of 300 frames.
    void WriteTrack() {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 300; i++) {
            bytes.insert(bytes.end(), {0xFF, 0xFB, 0x90, 0x44});
            bytes.insert(bytes.end(), 413, 0);
        }
        ASSERT_TRUE(WriteWholeFile(TrackFileName, bytes));
    }
    // The position of name in the recorded calls, or -1.
    static int EventIndex(const std::string& name) {
        auto found = std::find(NullWindow.events.begin(), NullWindow.events.end(), name);
        return found == NullWindow.events.end() ? -1 : (int)(found - NullWindow.events.begin());
    }
    ScratchDirectory scratch;
};

TEST_F(WholeRun, StartsUpInOrderRunsUntilQAndEndsWithStatusZero) {
    WriteTrack();
    NullPostMessage(WM_KEYDOWN, 'Q', 1);
    int status = RunWholeProgram();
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
    EXPECT_EQ(NullWindow.showCommands, (std::vector<int>{SW_SHOWDEFAULT}));
    EXPECT_TRUE(NullWindow.messageBoxes.empty());
    EXPECT_TRUE(NullWindow.destroyed);
    EXPECT_TRUE(NullWindow.contextDeleted);
    EXPECT_EQ(TotalFrames, 300);
    // Loading bar: 2 reads + 1, 241 seek points; then the one loop turn's frame.
    EXPECT_EQ(NullWindow.swapCount, 3 + 241 + 1);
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
    int status = RunWholeProgram();
    // The shutdown finds the window gone (its destroy gives 0): a normal end all the same.
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(NullWindow.destroyed);
    EXPECT_EQ(KeepRunning.load(), 0);
    // Once the window is gone nothing more is drawn into it.
    EXPECT_EQ(NullWindow.swapCount, 3 + 241);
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
