// The window procedure: every key of the key table, the window messages, the
// hit test at both window sizes, seeking on the progress bar, dragging the
// window, the links, and the control colours drawn each frame.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/shared_values.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "harness/gl_recorder.h"
#include "input_doubles.h"
#include "platform/gl.h"
#include "platform/null/null_window.h"
#include "player/player.h"
#include "scenes/scheduler.h"
#include "shell/input.h"

namespace {

using Effects = std::vector<std::string>;
using Vertices = std::vector<std::pair<int, int>>;

// >> Sending messages

// Hands one message to the window procedure.
LRESULT Send(uint32_t message, WPARAM wParam, LPARAM lParam) {
    return WindowProc(MainWindow, message, wParam, lParam);
}
// One key-down message.
void Key(WPARAM key) {
    Send(WM_KEYDOWN, key, 0);
}
// A left-button press at a window pixel.
void Press(int x, int y) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(x, y));
}
// A mouse move with the given key-state flags.
void Move(WPARAM flags, int x, int y) {
    Send(WM_MOUSEMOVE, flags, MakePointParam(x, y));
}
// A left-button release.
void Release(int x, int y) {
    Send(WM_LBUTTONUP, 0, MakePointParam(x, y));
}

// The log entry of a player command.
std::string Command(int32_t command) {
    return "PlayerCommand " + std::to_string(command);
}
// The log entry of a seek to a point.
std::string Seek(int point) {
    return Command(CMD_SEEK + point);
}
const std::string Minimise = "ShowMainWindow 6";
const std::string OnTop = "SetWindowPlacement -1 0 0 0 0 3";
const std::string NotOnTop = "SetWindowPlacement -2 0 0 0 0 3";
// The log entry of a link opened.
std::string Open(int index) {
    return std::string("OpenWithShell ") + LinkTable[index];
}
// The log entry of the window moved by a drag.
std::string MoveWindowTo(int x, int y) {
    return "SetWindowPlacement 0 " + std::to_string(x) + " " + std::to_string(y) + " 0 0 5";
}

class Input : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetInputDoubles();
        ResetGl();
    }
};

// >> Keys

TEST_F(Input, KeyTable) {
    struct Case {
        WPARAM key;
        int32_t playerState;
        int32_t shaderEnabled, program; // before the key
        Effects effects;
        int32_t shaderAfter; // ShaderEnabled afterwards
        bool keepsRunning;   // KeepRunning still set
    };
    const Case cases[] = {
        {VK_ESCAPE, PS_PLAYING, 0, 0, {Command(CMD_STOP)}, 0, true},
        {VK_ESCAPE, PS_PAUSED, 0, 0, {Command(CMD_STOP)}, 0, true},
        {VK_ESCAPE, PS_STOPPED, 0, 0, {Command(CMD_CLOSE)}, 0, true},
        {VK_SPACE, PS_PLAYING, 0, 0, {Command(CMD_PAUSE)}, 0, true},
        {VK_SPACE, PS_PAUSED, 0, 0, {Command(CMD_PAUSE)}, 0, true},
        {VK_SPACE, PS_STOPPED, 0, 0, {Command(CMD_PLAY)}, 0, true},
        {VK_LEFT, PS_PLAYING, 0, 0, {Command(CMD_PREVIOUS)}, 0, true},
        {'Y', PS_PLAYING, 0, 0, {Command(CMD_PREVIOUS)}, 0, true},
        {'Z', PS_PLAYING, 0, 0, {Command(CMD_PREVIOUS)}, 0, true},
        {VK_RIGHT, PS_PLAYING, 0, 0, {Command(CMD_NEXT)}, 0, true},
        {'B', PS_PLAYING, 0, 0, {Command(CMD_NEXT)}, 0, true},
        {'A', PS_PLAYING, 0, 0, {OnTop}, 0, true},
        {'T', PS_PLAYING, 0, 0, {OnTop}, 0, true},
        {'C', PS_STOPPED, 0, 0, {Command(CMD_PAUSE)}, 0, true},
        {'D', PS_PLAYING, 0, 0, {"ToggleDoubleSize"}, 0, true},
        {'H', PS_PLAYING, 0, 0, {"HoldScene"}, 0, true},
        {'K', PS_PLAYING, 0, 0, {"HoldScene"}, 0, true},
        {'M', PS_PLAYING, 0, 0, {Minimise}, 0, true},
        {'N', PS_PLAYING, 0, 0, {"SkipToNextScene"}, 0, true},
        {'Q', PS_PLAYING, 0, 0, {}, 0, false},
        {'S', PS_PLAYING, 0, 0, {}, 0, true}, // no program: stays off
        {'S', PS_PLAYING, 1, 0, {}, 0, true},
        {'S', PS_PLAYING, 0, 7, {}, 1, true},
        {'S', PS_PLAYING, 1, 7, {}, 0, true},
        {'V', PS_PLAYING, 0, 0, {Command(CMD_STOP)}, 0, true},
        {'X', PS_PLAYING, 0, 0, {Command(CMD_PLAY)}, 0, true},
        // The media keys act as Space, V, B and Z.
        {VK_MEDIA_PLAY_PAUSE, PS_PLAYING, 0, 0, {Command(CMD_PAUSE)}, 0, true},
        {VK_MEDIA_PLAY_PAUSE, PS_STOPPED, 0, 0, {Command(CMD_PLAY)}, 0, true},
        {VK_MEDIA_STOP, PS_PLAYING, 0, 0, {Command(CMD_STOP)}, 0, true},
        {VK_MEDIA_NEXT_TRACK, PS_PLAYING, 0, 0, {Command(CMD_NEXT)}, 0, true},
        {VK_MEDIA_PREV_TRACK, PS_PLAYING, 0, 0, {Command(CMD_PREVIOUS)}, 0, true},
        // Keys outside the table do nothing.
        {VK_UP, PS_PLAYING, 1, 7, {}, 1, true},
        {VK_DOWN, PS_STOPPED, 0, 0, {}, 0, true},
        {'E', PS_PLAYING, 0, 0, {}, 0, true},
        {'P', PS_PLAYING, 0, 0, {}, 0, true},
        {'1', PS_PLAYING, 0, 0, {}, 0, true},
        {0x70, PS_PLAYING, 0, 0, {}, 0, true}, // F1
        {0x79, PS_PLAYING, 0, 0, {}, 0, true}, // F10, the code of a lower-case 'y'
    };
    for (const Case& c : cases) {
        ResetInputDoubles();
        PlayerState = c.playerState;
        ShaderEnabled = c.shaderEnabled;
        ReflectionProgram = c.program;
        LRESULT result = Send(WM_KEYDOWN, c.key, 0);
        std::string what =
            "key " + std::to_string(c.key) + " state " + std::to_string(c.playerState);
        EXPECT_EQ(InputEffects(), c.effects) << what;
        EXPECT_EQ(ShaderEnabled, c.shaderAfter) << what;
        EXPECT_EQ(KeepRunning.load() != 0, c.keepsRunning) << what;
        EXPECT_EQ(result, 0) << what;
    }
}

TEST_F(Input, AlwaysOnTopToggles) {
    Key('A');
    EXPECT_EQ(TopMost, 1);
    EXPECT_TRUE(NullWindow.topMost);
    Key('T');
    EXPECT_EQ(TopMost, 0);
    EXPECT_FALSE(NullWindow.topMost);
    Key('T');
    EXPECT_EQ(InputEffects(), (Effects{OnTop, NotOnTop, OnTop}));
}

// Escape stops, and once stopped ends the program; Space then plays again.
TEST_F(Input, EscapeTwiceAndSpaceWhileStopped) {
    Key(VK_ESCAPE);
    PlayerState = PS_STOPPED; // the stop's fade-out has run
    Key(VK_SPACE);
    Key(VK_ESCAPE);
    EXPECT_EQ(InputEffects(), (Effects{Command(CMD_STOP), Command(CMD_PLAY), Command(CMD_CLOSE)}));
}

// Auto-repeated key-downs act once each.
TEST_F(Input, RepeatedKeyDownsActEachTime) {
    for (int i = 0; i < 3; ++i) Key(VK_RIGHT);
    EXPECT_EQ(InputEffects(), Effects(3, Command(CMD_NEXT)));
}

// >> Window messages

TEST_F(Input, WindowMessages) {
    struct Case {
        uint32_t message;
        LPARAM lParam;
        bool keepsRunning;
        int16_t windowX, windowY;
        bool destroyed; // the default procedure destroyed the window
    };
    const Case cases[] = {
        {WM_DESTROY, 0, false, 0, 0, false},
        {WM_CLOSE, 0, false, 0, 0, true},
        {WM_QUIT, 0, false, 0, 0, false},
        {WM_MOVE, MakePointParam(710, 290), true, 710, 290, false},
        {WM_MOVE, MakePointParam(-20, -5), true, -20, -5, false}, // partly off the screen
        {0x0005, MakePointParam(9, 9), true, 0, 0, false},        // a message the procedure ignores
    };
    for (const Case& c : cases) {
        ResetInputDoubles();
        LRESULT result = Send(c.message, 0, c.lParam);
        EXPECT_EQ(KeepRunning.load() != 0, c.keepsRunning) << c.message;
        EXPECT_EQ(WindowX, c.windowX) << c.message;
        EXPECT_EQ(WindowY, c.windowY) << c.message;
        EXPECT_TRUE(InputEffects().empty()) << c.message;
        EXPECT_EQ(NullWindow.destroyed, c.destroyed) << c.message;
        EXPECT_EQ(result, 0);
    }
}

// >> Clicks

TEST_F(Input, ClicksAtBothWindowSizes) {
    struct Case {
        int32_t sizeFactor;
        int x, y; // window pixels
        int32_t id;
        Effects effects;
    };
    const Case cases[] = {
        {1, 120, 470, CMD_PLAY, {Command(CMD_PLAY)}},
        {2, 240, 940, CMD_PLAY, {Command(CMD_PLAY)}},
        {2, 241, 941, CMD_PLAY, {Command(CMD_PLAY)}},
        {1, 480, 10, CMD_CLOSE, {Command(CMD_CLOSE)}},
        {2, 960, 20, CMD_CLOSE, {Command(CMD_CLOSE)}},
        {1, 493, 27, CMD_CLOSE, {Command(CMD_CLOSE)}},
        {1, 494, 27, 0, {}}, // right and bottom edges lie outside
        {1, 493, 28, 0, {}},
        {1, 472, 6, CMD_CLOSE, {Command(CMD_CLOSE)}},
        {1, 450, 10, CMD_MINIMISE, {Minimise}},
        {2, 900, 20, CMD_MINIMISE, {Minimise}},
        {1, 80, 470, CMD_PREVIOUS, {Command(CMD_PREVIOUS)}},
        {1, 111, 470, 0, {}}, // the gap between previous and play
        {1, 112, 470, CMD_PLAY, {Command(CMD_PLAY)}},
        {1, 146, 470, CMD_PAUSE, {Command(CMD_PAUSE)}},
        {1, 200, 470, CMD_STOP, {Command(CMD_STOP)}},
        {1, 264, 491, CMD_NEXT, {Command(CMD_NEXT)}},
        {2, 530, 984, 0, {}}, // 265, 492
        // The progress bar: columns 23..263 are points 0..240.
        {1, 22, 423, 0, {}},
        {1, 23, 423, CMD_SEEK, {Seek(0)}},
        {1, 100, 419, CMD_SEEK, {Seek(77)}},
        {1, 263, 426, CMD_SEEK, {Seek(240)}},
        {1, 264, 423, 0, {}},
        {1, 100, 418, 0, {}},
        {1, 100, 427, 0, {}},
        {2, 46, 846, CMD_SEEK, {Seek(0)}},
        {2, 527, 853, CMD_SEEK, {Seek(240)}},
        {2, 528, 846, 0, {}},
        // The links.
        {1, 150, 445, LINK_DOWNLOAD, {Open(0)}},
        {1, 470, 420, LINK_MUSICIAN, {Open(1)}},
        {1, 430, 440, LINK_GROUP, {Open(2)}},
        {1, 430, 474, LINK_LABEL, {Open(3)}},
        {1, 450, 480, LINK_LABEL, {Open(3)}}, // right of the split
        {2, 900, 960, LINK_LABEL, {Open(3)}},
        // Empty space.
        {1, 300, 200, 0, {}},
        {2, 999, 999, 0, {}},
    };
    for (const Case& c : cases) {
        ResetInputDoubles();
        SizeFactor = c.sizeFactor;
        Press(c.x, c.y);
        std::string what = std::to_string(c.x) + "," + std::to_string(c.y) + " at size " +
                           std::to_string(c.sizeFactor);
        EXPECT_EQ(HoveredId, c.id) << what;
        EXPECT_EQ(PressedId, c.id) << what;
        EXPECT_EQ(Dragging, c.id == 0 ? 1 : 0) << what;
        EXPECT_EQ(MouseDownX, c.x) << what;
        EXPECT_EQ(MouseDownY, c.y) << what;
        EXPECT_EQ(InputEffects(), c.effects) << what;
        EXPECT_EQ(HitTest(c.x / c.sizeFactor, c.y / c.sizeFactor), c.id) << what;
        Release(c.x, c.y);
        EXPECT_EQ(PressedId, 0);
        EXPECT_EQ(Dragging, 0);
    }
}

TEST_F(Input, LinkAddresses) {
    EXPECT_STREQ(LinkTable[0], "http://www.velmar.example/index.php?GO=mp3&ID=38");
    EXPECT_STREQ(LinkTable[1], "http://www.brindlex.example/");
    EXPECT_STREQ(LinkTable[2], "http://www.jx.example/");
    EXPECT_STREQ(LinkTable[3], "http://www.velmar.example/");
}

// The limits of SeekFromMouse itself, which the hit test never reaches.
TEST_F(Input, SeekLimits) {
    for (int x : {-5, 22, 23, 24, 263, 264, 600}) SeekFromMouse(x);
    EXPECT_EQ(InputEffects(),
              (Effects{Seek(0), Seek(0), Seek(0), Seek(1), Seek(240), Seek(240), Seek(240)}));
}

// Holding the button on the bar and moving along it seeks at every move.
TEST_F(Input, SeekWhileMovingOnTheBar) {
    Press(100, 423);
    Move(MK_LBUTTON, 150, 423);
    Move(MK_LBUTTON, 151, 423);
    Move(MK_LBUTTON, 300, 423);           // past the bar's end: no seek
    Move(MK_LBUTTON, 150, 430);           // below the bar
    Move(MK_LBUTTON | MK_SHIFT, 40, 420); // other flags as well
    Move(MK_SHIFT, 50, 420);              // button not held: hover only
    Release(50, 420);
    Move(0, 60, 420);
    EXPECT_EQ(InputEffects(), (Effects{Seek(77), Seek(127), Seek(128), Seek(17)}));
    EXPECT_EQ(HoveredId, CMD_SEEK);
    EXPECT_EQ(Dragging, 0);
}

// >> Hover and dragging

TEST_F(Input, HoverFollowsMovesAtBothSizes) {
    Move(0, 120, 470);
    EXPECT_EQ(HoveredId, CMD_PLAY);
    SizeFactor = 2;
    Move(0, 120, 470);
    EXPECT_EQ(HoveredId, 0);
    Move(0, 960, 20);
    EXPECT_EQ(HoveredId, CMD_CLOSE);
    Move(0, -3, 20); // the cursor left the window to the left
    EXPECT_EQ(HoveredId, 0);
    EXPECT_TRUE(InputEffects().empty());
}

// A mouse move as the desktop reports it: the cursor at a screen point, given
// to the window relative to where the window is when the message arrives.
void MoveCursorTo(WPARAM flags, int screenX, int screenY) {
    Move(flags, screenX - NullWindow.rect.left, screenY - NullWindow.rect.top);
}

// Three separate drags at each size, each of many moves in all directions,
// small and large: after every move the point grabbed is under the cursor.
TEST_F(Input, DraggedWindowKeepsTheGrabbedPointUnderTheCursor) {
    struct Size {
        int32_t sizeFactor;
        int side;
        int grabs[3][2]; // window pixels on empty space where each drag begins
    };
    const Size sizes[] = {
        {1, 500, {{300, 200}, {20, 300}, {399, 60}}},
        {2, 1000, {{600, 400}, {40, 600}, {798, 120}}},
    };
    const int steps[][2] = {{1, 0},   {0, 1},     {3, -2}, {-7, 5},
                            {40, 25}, {-120, 90}, {2, 2},  {-1, -1}};
    for (const Size& size : sizes) {
        ResetInputDoubles();
        SizeFactor = size.sizeFactor;
        SetWindowPlacement(MainWindow, HWND_NO_INSERT, 200, 150, size.side, size.side,
                           SWP_NOZORDER);
        for (const auto& grab : size.grabs) {
            int screenX = NullWindow.rect.left + grab[0];
            int screenY = NullWindow.rect.top + grab[1];
            Press(grab[0], grab[1]);
            ASSERT_EQ(Dragging, 1) << grab[0] << "," << grab[1];
            for (int round = 0; round < 6; round++) {
                for (const auto& step : steps) {
                    screenX += step[0] * (round % 2 == 0 ? 1 : -1);
                    screenY += step[1];
                    MoveCursorTo(MK_LBUTTON, screenX, screenY);
                    std::string what = "size " + std::to_string(size.sizeFactor) + " grab " +
                                       std::to_string(grab[0]) + "," + std::to_string(grab[1]) +
                                       " round " + std::to_string(round);
                    ASSERT_EQ(screenX - NullWindow.rect.left, grab[0]) << what;
                    ASSERT_EQ(screenY - NullWindow.rect.top, grab[1]) << what;
                    ASSERT_EQ(WindowX, NullWindow.rect.left) << what;
                    ASSERT_EQ(WindowY, NullWindow.rect.top) << what;
                }
            }
            Release(screenX - NullWindow.rect.left, screenY - NullWindow.rect.top);
            EXPECT_EQ(Dragging, 0);
            EXPECT_EQ(NullWindow.rect.right - NullWindow.rect.left, size.side);
        }
    }
}

// While dragging, controls under the cursor neither hover nor act and D does
// nothing; Shift alone keeps the drag going; after the release a held
// button no longer drags.
TEST_F(Input, DragIgnoresControlsAndDoubleSizeUntilReleased) {
    Move(0, 200, 400); // hovering over nothing
    Press(300, 200);
    MoveCursorTo(MK_LBUTTON, 120, 470); // over the play control
    EXPECT_EQ(HoveredId, 0);
    Key('D');
    EXPECT_TRUE(InputEvents.empty());
    MoveCursorTo(MK_SHIFT, 305, 205);
    EXPECT_EQ(Dragging, 1);
    EXPECT_EQ(NullWindow.rect.left, 5);
    EXPECT_EQ(NullWindow.rect.top, 5);
    Release(300, 200);
    EXPECT_EQ(Dragging, 0);
    MoveCursorTo(MK_LBUTTON, 320, 220);
    Key('D');
    EXPECT_EQ(InputEffects(),
              (Effects{"ToggleDoubleSize", MoveWindowTo(-180, 270), MoveWindowTo(5, 5)}));
}

// A move with no button and neither Shift nor Ctrl ends a drag and a press.
TEST_F(Input, MoveWithoutButtonsEndsTheDrag) {
    Press(300, 200);
    Move(0, 320, 220);
    EXPECT_EQ(Dragging, 0);
    EXPECT_EQ(PressedId, 0);
    Press(120, 470);
    EXPECT_EQ(PressedId, CMD_PLAY);
    Move(MK_CONTROL, 121, 470);
    EXPECT_EQ(PressedId, CMD_PLAY);
    Move(0, 122, 470);
    EXPECT_EQ(PressedId, 0);
    EXPECT_EQ(HoveredId, CMD_PLAY);
    EXPECT_EQ(InputEffects(), (Effects{Command(CMD_PLAY)}));
}

// >> The held mouse

// The window holds the mouse from a press that drags or seeks until the
// press ends, so moves outside the window still arrive; presses on the
// other controls leave it free.
TEST_F(Input, MouseHeldFromADragOrSeekUntilTheRelease) {
    struct Case {
        const char* what;
        int x, y;  // the press, in window pixels
        bool held; // the press holds the mouse
    };
    const Case cases[] = {
        {"empty space", 300, 200, true},    {"progress bar", 100, 423, true},
        {"play", 120, 470, false},          {"minimise", 450, 10, false},
        {"download link", 150, 445, false}, {"close", 480, 10, false},
    };
    for (const Case& c : cases) {
        ResetInputDoubles();
        PlayerState = PS_PLAYING;
        Press(c.x, c.y);
        EXPECT_EQ(NullWindow.mouseHeld, c.held) << c.what;
        EXPECT_EQ(MouseHeld, c.held ? 1 : 0) << c.what;
        Move(MK_LBUTTON, -40, 600); // far outside the window
        EXPECT_EQ(NullWindow.mouseHeld, c.held) << c.what;
        Release(-40, 600);
        EXPECT_FALSE(NullWindow.mouseHeld) << c.what;
        EXPECT_EQ(MouseHeld, 0) << c.what;
        EXPECT_EQ(NullWindow.mouseCaptures, c.held ? 1 : 0) << c.what;
        EXPECT_EQ(NullWindow.mouseReleases, c.held ? 1 : 0) << c.what;
    }
}

// A fast drag: one move takes the pointer far outside the window (left of
// and above it, where the client position is negative), the next further;
// the held mouse keeps the moves coming and the grabbed point follows.
TEST_F(Input, FastDragOutOfTheWindowFollowsThePointer) {
    SetWindowPlacement(MainWindow, HWND_NO_INSERT, 600, 400, 500, 500, SWP_NOZORDER);
    Press(10, 10);
    ASSERT_TRUE(NullWindow.mouseHeld);
    MoveCursorTo(MK_LBUTTON, 600 + 10 - 300, 400 + 10 - 250); // client (-290, -240)
    EXPECT_EQ(NullWindow.rect.left, 300);
    EXPECT_EQ(NullWindow.rect.top, 150);
    MoveCursorTo(MK_LBUTTON, 1500, 900); // right of and below it
    EXPECT_EQ(NullWindow.rect.left, 1490);
    EXPECT_EQ(NullWindow.rect.top, 890);
    Release(10, 10);
    EXPECT_FALSE(NullWindow.mouseHeld);
}

// A drag ended by a move without buttons (the release went elsewhere) lets
// the mouse go as well.
TEST_F(Input, MoveWithoutButtonsLetsTheMouseGo) {
    Press(300, 200);
    Move(0, 320, 220);
    EXPECT_FALSE(NullWindow.mouseHeld);
    EXPECT_EQ(MouseHeld, 0);
    EXPECT_EQ(NullWindow.mouseReleases, 1);
    Move(0, 330, 230); // nothing more to let go
    Release(330, 230);
    EXPECT_EQ(NullWindow.mouseReleases, 1);
}

// When another window takes the mouse away, the window no longer holds it
// and does not let go of what it no longer has; the drag itself goes on
// until the release or a move without buttons, as always.
TEST_F(Input, MouseTakenAwayIsNoLongerHeld) {
    Press(300, 200);
    NullTakeMouseAway();
    EXPECT_EQ(MouseHeld, 0);
    EXPECT_EQ(Dragging, 1);
    MoveCursorTo(MK_LBUTTON, 310, 205);
    EXPECT_EQ(NullWindow.rect.left, 10);
    EXPECT_EQ(NullWindow.rect.top, 5);
    Release(10, 5);
    EXPECT_EQ(Dragging, 0);
    EXPECT_EQ(NullWindow.mouseReleases, 0);
    // The next drag holds it again.
    Press(300, 200);
    EXPECT_TRUE(NullWindow.mouseHeld);
    EXPECT_EQ(MouseHeld, 1);
    // Holding it again while held: the window itself is named, nothing lost.
    Send(WM_CAPTURECHANGED, 0, (LPARAM)MainWindow);
    EXPECT_EQ(MouseHeld, 1);
    Release(300, 200);
    EXPECT_EQ(NullWindow.mouseReleases, 1);
}

// >> Control colours

// The colours drawn for each control, in table order, from the recorded GL.
struct DrawnControls {
    std::vector<std::vector<double>> colours; // glColor3d / glColor3ub (scaled to 0..1) calls
    std::vector<std::pair<int, int>> vertices;
    int begins = 0, ends = 0;
};
// Reads the colours and quads DrawControls issued.
DrawnControls ReadDrawnControls() {
    DrawnControls drawn;
    for (const GlCall& call : GlCalls()) {
        if (call.name == "glColor3d") drawn.colours.push_back(call.args);
        if (call.name == "glColor3ub")
            drawn.colours.push_back({call.args[0] / 255, call.args[1] / 255, call.args[2] / 255});
        if (call.name == "glBegin") ++drawn.begins;
        if (call.name == "glEnd") ++drawn.ends;
    }
    drawn.vertices = GlVertices();
    return drawn;
}

// Expects a colour within rounding.
void ExpectColour(const std::vector<double>& colour, double r, double g, double b,
                  const char* what) {
    ASSERT_EQ(colour.size(), 3u) << what;
    EXPECT_NEAR(colour[0], r, 1e-9) << what;
    EXPECT_NEAR(colour[1], g, 1e-9) << what;
    EXPECT_NEAR(colour[2], b, 1e-9) << what;
}

TEST_F(Input, ControlRectanglesInOneBatch) {
    DrawControls();
    DrawnControls drawn = ReadDrawnControls();
    EXPECT_EQ(CurrentRenderFlags, RF_2D);
    EXPECT_EQ(drawn.begins, 1);
    EXPECT_EQ(drawn.ends, 1);
    // Ten drawn rows, the label in two pieces; the progress bar is not drawn.
    const int rects[11][4] = {
        {472, 6, 494, 28},    {442, 6, 464, 28},    {112, 464, 145, 492}, {146, 464, 183, 492},
        {69, 464, 111, 492},  {223, 464, 265, 492}, {184, 464, 222, 492}, {101, 440, 184, 451},
        {456, 403, 494, 433}, {423, 435, 497, 474}, {385, 474, 439, 489},
    };
    ASSERT_EQ(drawn.vertices.size(), 12u * 4);
    for (int r = 0; r < 11; ++r) {
        const int* q = rects[r];
        const std::vector<std::pair<int, int>> quad = {
            {q[0], q[1]}, {q[0], q[3]}, {q[2], q[3]}, {q[2], q[1]}};
        Vertices drawnQuad(drawn.vertices.begin() + 4 * r, drawn.vertices.begin() + 4 * r + 4);
        EXPECT_EQ(drawnQuad, quad) << r;
    }
    const std::vector<std::pair<int, int>> right = {{439, 474}, {439, 489}, {496, 489}, {496, 474}};
    Vertices drawnRight(drawn.vertices.begin() + 44, drawn.vertices.end());
    EXPECT_EQ(drawnRight, right);
}

TEST_F(Input, ColoursFadeTowardsTheirTarget) {
    struct Case {
        const char* what;
        double previous, now; // LastControlTime and controlTime
        double share;         // the part of the way to the target covered
    };
    const Case cases[] = {
        {"no time passed", 2.0, 2.0, 0.0}, {"1/16 s", 2.0, 2.0625, 0.5},
        {"1/32 s", 2.0, 2.03125, 0.25},    {"1/8 s jumps there", 2.0, 2.125, 1.0},
        {"a long frame", 2.0, 5.0, 1.0},   {"the clock went back", 2.0, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        ResetInputDoubles();
        ResetGl();
        Move(0, 480, 10); // over the close control
        LastControlTime = c.previous;
        SceneClock.controlTime = (float)c.now;
        DrawControls();
        EXPECT_DOUBLE_EQ(LastControlTime, (float)c.now) << c.what;
        DrawnControls drawn = ReadDrawnControls();
        ASSERT_EQ(drawn.colours.size(), 12u) << c.what;
        double grey = 128 / 255.0;
        // The close control fades from grey towards red.
        EXPECT_NEAR(drawn.colours[0][0], grey + (1 - grey) * c.share, 1e-9) << c.what;
        EXPECT_NEAR(drawn.colours[0][1], grey * (1 - c.share), 1e-9) << c.what;
        EXPECT_NEAR(drawn.colours[0][2], grey * (1 - c.share), 1e-9) << c.what;
        // The others stay at their normal colours.
        EXPECT_NEAR(drawn.colours[1][0], grey, 1e-9) << c.what;
        EXPECT_NEAR(drawn.colours[7][0], 64 / 255.0, 1e-9) << c.what;
        EXPECT_NEAR(drawn.colours[7][1], 0, 1e-9) << c.what;
        // The label's right piece shows only the red of its colour.
        EXPECT_NEAR(drawn.colours[10][0], 96 / 255.0, 1e-9) << c.what;
        ExpectColour(drawn.colours[11], 96 / 255.0, 0, 0, c.what);
    }
}

// A pressed control is white and keeps fading underneath; the label's right
// piece stays red-only while pressed.
TEST_F(Input, PressedControlsDrawWhite) {
    Press(450, 480); // the label: a link opens
    LastControlTime = 0;
    SceneClock.controlTime = 1;
    DrawControls();
    DrawnControls drawn = ReadDrawnControls();
    ASSERT_EQ(drawn.colours.size(), 12u);
    ExpectColour(drawn.colours[10], 1, 1, 1, "pressed");
    ExpectColour(drawn.colours[11], 224 / 255.0, 0, 0, "pressed, right piece");
    EXPECT_NEAR(ControlTable[10].currentColour[1], 224 / 255.0, 1e-12);
    // Released and moved away: it fades back.
    Release(450, 480);
    Move(0, 300, 200);
    ResetGl();
    SceneClock.controlTime = 1.0625f;
    DrawControls();
    drawn = ReadDrawnControls();
    EXPECT_NEAR(drawn.colours[10][0], (224 + 96) / 2 / 255.0, 1e-9);
}

TEST_F(Input, StartingColours) {
    for (ButtonEntry& row : ControlTable)
        for (double& c : row.currentColour) c = -1;
    InitControlColours();
    EXPECT_DOUBLE_EQ(ControlTable[0].currentColour[0], 128 * 0.00392156862745098);
    EXPECT_DOUBLE_EQ(ControlTable[7].currentColour[0], 64 * 0.00392156862745098);
    EXPECT_DOUBLE_EQ(ControlTable[7].currentColour[1], 0);
    EXPECT_DOUBLE_EQ(ControlTable[11].currentColour[0], 0);
    EXPECT_EQ(ControlTable[CONTROL_COUNT - 1].id, CMD_SEEK);
    EXPECT_EQ(ControlTable[CONTROL_COUNT].id, 0);
}

} // namespace
