// sdl_window_test.cpp - the desktop window backend on a virtual X server: how
// SDL's events become window messages (made events put on SDL's own queue),
// WM_MOVE after every move, and minimising and restoring under a window
// manager.
#include <SDL.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/window_hooks.h"
#include "tests/support/disc_process.h"

namespace {

// Every message the window procedure received, in order.
std::vector<WindowMessage> Received;

// The window procedure: records the message.
LRESULT RecordMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    Received.push_back({window, message, wParam, lParam});
    return 0;
}

// The one window of the test process, shown at (100, 80).
WindowHandle TestWindow() {
    static WindowHandle window = [] {
        if (!RegisterWindowClass("musicdisc", RecordMessage, 0x1337)) return (WindowHandle) nullptr;
        WindowHandle made = CreateMainWindow("musicdisc", "backend test", 100, 80, 500, 500);
        ShowMainWindow(made, SW_SHOWDEFAULT);
        return made;
    }();
    return window;
}

// Takes every waiting message and hands it to the procedure.
void Pump() {
    WindowMessage message;
    while (PeekWindowMessage(TestWindow(), &message)) DispatchWindowMessage(&message);
}

// Lets the X server's own events about the window arrive, then forgets the
// messages they gave.
void Settle() {
    for (int i = 0; i < 20; i++) {
        Pump();
        SDL_Delay(10);
    }
    Received.clear();
}

// The received messages of one kind.
std::vector<WindowMessage> ReceivedOf(uint32_t message) {
    std::vector<WindowMessage> found;
    for (const WindowMessage& m : Received)
        if (m.message == message) found.push_back(m);
    return found;
}

class SdlWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(TestWindow(), nullptr) << SDL_GetError();
        Settle();
    }
};

TEST_F(SdlWindow, KeysBecomeVirtualKeyCodes) {
    struct Case {
        const char* what;
        SDL_Keycode symbol;
        SDL_Scancode code;
        uint16_t modifiers;
        WPARAM key; // 0: no message
    };
    const Case cases[] = {
        // Under a Cyrillic layout the letter keys give Cyrillic symbols.
        {"Cyrillic ve on the D key", 0x432, SDL_SCANCODE_D, 0, 'D'},
        {"Cyrillic short i on the Q key", 0x439, SDL_SCANCODE_Q, 0, 'Q'},
        {"Cyrillic te on the N key", 0x442, SDL_SCANCODE_N, 0, 'N'},
        {"Cyrillic yery on the S key", 0x44B, SDL_SCANCODE_S, 0, 'S'},
        {"Cyrillic zhe on the semicolon key", 0x436, SDL_SCANCODE_SEMICOLON, 0, 0},
        // A Latin layout's symbol decides, wherever its key lies.
        {"d on the D key", SDLK_d, SDL_SCANCODE_D, 0, 'D'},
        {"a on the Q key (AZERTY)", SDLK_a, SDL_SCANCODE_Q, 0, 'A'},
        {"ampersand on the 1 key (AZERTY)", SDLK_AMPERSAND, SDL_SCANCODE_1, 0, '1'},
        {"7", SDLK_7, SDL_SCANCODE_7, 0, '7'},
        // The keypad's arrows while Num Lock is off.
        {"keypad 4", SDLK_KP_4, SDL_SCANCODE_KP_4, 0, VK_LEFT},
        {"keypad 6", SDLK_KP_6, SDL_SCANCODE_KP_6, 0, VK_RIGHT},
        {"keypad 8", SDLK_KP_8, SDL_SCANCODE_KP_8, 0, VK_UP},
        {"keypad 2", SDLK_KP_2, SDL_SCANCODE_KP_2, 0, VK_DOWN},
        {"keypad 4 with Num Lock", SDLK_KP_4, SDL_SCANCODE_KP_4, KMOD_NUM, 0},
        // The media keys.
        {"play/pause", SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY, 0, VK_MEDIA_PLAY_PAUSE},
        {"stop", SDLK_AUDIOSTOP, SDL_SCANCODE_AUDIOSTOP, 0, VK_MEDIA_STOP},
        {"next track", SDLK_AUDIONEXT, SDL_SCANCODE_AUDIONEXT, 0, VK_MEDIA_NEXT_TRACK},
        {"previous track", SDLK_AUDIOPREV, SDL_SCANCODE_AUDIOPREV, 0, VK_MEDIA_PREV_TRACK},
        // The rest of what the window procedure reads.
        {"left arrow", SDLK_LEFT, SDL_SCANCODE_LEFT, 0, VK_LEFT},
        {"right arrow", SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0, VK_RIGHT},
        {"escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, VK_ESCAPE},
        {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, 0, VK_SPACE},
    };
    for (const Case& c : cases) {
        Received.clear();
        SDL_Event event = {};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = c.symbol;
        event.key.keysym.scancode = c.code;
        event.key.keysym.mod = c.modifiers;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        Pump();
        std::vector<WindowMessage> keys = ReceivedOf(WM_KEYDOWN);
        if (c.key == 0) {
            EXPECT_TRUE(keys.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(keys.size(), 1u) << c.what;
        EXPECT_EQ(keys[0].wParam, c.key) << c.what;
        EXPECT_EQ(keys[0].lParam, 1) << c.what;
    }
    // A held key's repeats carry bit 30.
    Received.clear();
    SDL_Event repeat = {};
    repeat.type = SDL_KEYDOWN;
    repeat.key.repeat = 1;
    repeat.key.keysym.sym = SDLK_n;
    repeat.key.keysym.scancode = SDL_SCANCODE_N;
    SDL_PushEvent(&repeat);
    Pump();
    ASSERT_EQ(ReceivedOf(WM_KEYDOWN).size(), 1u);
    EXPECT_EQ(ReceivedOf(WM_KEYDOWN)[0].lParam, 1 | (LPARAM)1 << 30);
}

// Puts a mouse motion with SDL's button mask on the queue.
void PushMotion(int x, int y, uint32_t buttons) {
    SDL_Event event = {};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.state = buttons;
    SDL_PushEvent(&event);
}

// Puts a press or release of a mouse button on the queue.
void PushButton(bool down, uint8_t button, int x, int y) {
    SDL_Event event = {};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

TEST_F(SdlWindow, MouseMessagesCarryTheKeyStateFlags) {
    PushMotion(10, 20, 0);
    PushMotion(11, 21, SDL_BUTTON_LMASK);
    PushMotion(12, 22, SDL_BUTTON_RMASK | SDL_BUTTON_MMASK);
    PushMotion(13, 23, 0);
    PushButton(true, SDL_BUTTON_LEFT, 30, 40);
    PushButton(true, SDL_BUTTON_RIGHT, 31, 41); // no message of its own
    PushButton(false, SDL_BUTTON_LEFT, 32, 42); // the right button is still down
    PushButton(false, SDL_BUTTON_RIGHT, 33, 43);
    PushButton(true, SDL_BUTTON_MIDDLE, 34, 44);
    Pump();
    SDL_SetModState((SDL_Keymod)(KMOD_LSHIFT | KMOD_RCTRL));
    PushMotion(499, 0, 0);
    Pump();
    SDL_SetModState(KMOD_NONE);
    PushMotion(-5, -7, SDL_BUTTON_LMASK); // left of and above the window while held
    Pump();

    struct Expected {
        uint32_t message;
        WPARAM flags;
        int x, y;
    };
    const Expected expected[] = {
        {WM_MOUSEMOVE, 0, 10, 20},
        {WM_MOUSEMOVE, MK_LBUTTON, 11, 21},
        {WM_MOUSEMOVE, MK_RBUTTON | MK_MBUTTON, 12, 22},
        {WM_MOUSEMOVE, 0, 13, 23},
        {WM_LBUTTONDOWN, MK_LBUTTON, 30, 40},
        {WM_LBUTTONUP, MK_RBUTTON, 32, 42},
        {WM_MOUSEMOVE, MK_SHIFT | MK_CONTROL, 499, 0},
        {WM_MOUSEMOVE, MK_LBUTTON, -5, -7},
    };
    std::vector<WindowMessage> mouse;
    for (const WindowMessage& m : Received)
        if (m.message >= WM_MOUSEMOVE && m.message <= WM_LBUTTONUP) mouse.push_back(m);
    ASSERT_EQ(mouse.size(), std::size(expected));
    for (size_t i = 0; i < mouse.size(); i++) {
        EXPECT_EQ(mouse[i].message, expected[i].message) << i;
        EXPECT_EQ(mouse[i].wParam, expected[i].flags) << i;
        EXPECT_EQ((int16_t)LowWord(mouse[i].lParam), expected[i].x) << i;
        EXPECT_EQ((int16_t)HighWord(mouse[i].lParam), expected[i].y) << i;
    }
    PushButton(false, SDL_BUTTON_MIDDLE, 34, 44);
    Pump();
}

// The client position that a WM_MOVE carries.
std::pair<int, int> MovedTo(const WindowMessage& message) {
    return {(int16_t)LowWord(message.lParam), (int16_t)HighWord(message.lParam)};
}

TEST_F(SdlWindow, EveryMoveIsReportedBeforeThePlacementReturns) {
    WindowHandle window = TestWindow();
    struct Case {
        int x, y, width, height;
        uint32_t flags;
        int movedX, movedY; // the WM_MOVE expected; movedX -1: none
    };
    const Case cases[] = {
        {123, 77, 0, 0, SWP_NOSIZE | SWP_NOZORDER, 123, 77},
        {124, 77, 0, 0, SWP_NOSIZE | SWP_NOZORDER, 124, 77},
        {-126, 19, 1000, 1000, SWP_NOZORDER, 0, 19},        // the double size, its corner
                                                            // kept on the screen
        {0, 0, 500, 500, SWP_NOMOVE | SWP_NOZORDER, 0, 19}, // a resize alone
        {300, 200, 0, 0, SWP_NOMOVE | SWP_NOSIZE, -1, -1},  // restacking only
    };
    for (const Case& c : cases) {
        Received.clear();
        ASSERT_TRUE(
            SetWindowPlacement(window, HWND_NO_INSERT, c.x, c.y, c.width, c.height, c.flags));
        std::vector<WindowMessage> moves = ReceivedOf(WM_MOVE);
        std::string what = std::to_string(c.x) + "," + std::to_string(c.y);
        if (c.movedX == -1) {
            EXPECT_TRUE(moves.empty()) << what;
            continue;
        }
        ASSERT_EQ(moves.size(), 1u) << what;
        EXPECT_EQ(MovedTo(moves[0]), std::make_pair(c.movedX, c.movedY)) << what;
        WindowRect rect;
        ASSERT_TRUE(GetWindowRectangle(window, &rect));
        EXPECT_EQ(rect.left, c.movedX) << what;
        EXPECT_EQ(rect.top, c.movedY) << what;
    }
    // A move made by someone else arrives through the queue.
    Settle();
    Output("timeout 5 xdotool search --name '^backend test$' windowmove --sync 210 160");
    std::pair<int, int> last = {0, 0};
    for (int i = 0; i < 200 && last != std::make_pair(210, 160); i++) {
        Pump();
        for (const WindowMessage& m : ReceivedOf(WM_MOVE)) last = MovedTo(m);
        SDL_Delay(10);
    }
    EXPECT_EQ(last, std::make_pair(210, 160));
}

// Where xwininfo sees a window on the screen; waits up to five seconds for
// it to reach (x, y).
std::pair<int, int> ScreenPositionOf(const std::string& id, int x, int y) {
    std::pair<int, int> seen;
    for (int i = 0; i < 100; i++) {
        Pump();
        std::string info = Output("timeout 5 xwininfo -id " + id);
        seen = {NumberAfter(info, "Absolute upper-left X:"),
                NumberAfter(info, "Absolute upper-left Y:")};
        if (seen == std::make_pair(x, y)) break;
        SDL_Delay(50);
    }
    return seen;
}

// With the primary display right of another one, the window is centred on
// the primary display, and every position the system sees or asks for is
// measured from that display's corner.
TEST_F(SdlWindow, PositionsAreMeasuredFromThePrimaryDisplay) {
    SdlUsePrimaryDisplayBounds(1280, 200, 800, 600);
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    // The backend keeps a window's record for good, as the program does.
    static WindowHandle window = nullptr;
    window = CreateMainWindow("musicdisc", "primary display test", (width - 500) / 2,
                              (height - 500) / 2, 500, 500);
    ASSERT_NE(window, nullptr);
    ShowMainWindow(window, SW_SHOWDEFAULT);
    std::string id;
    for (int i = 0; i < 100 && id.empty(); i++) {
        Pump();
        id = WindowWithTitle("primary display test");
        SDL_Delay(20);
    }
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(ScreenPositionOf(id, 1280 + 150, 200 + 50), std::make_pair(1430, 250));
    WindowRect rect;
    ASSERT_TRUE(GetWindowRectangle(window, &rect));
    EXPECT_EQ(rect.left, 150);
    EXPECT_EQ(rect.top, 50);

    Received.clear();
    SetWindowPlacement(window, HWND_NO_INSERT, 10, -20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_EQ(ReceivedOf(WM_MOVE).size(), 1u);
    EXPECT_EQ(MovedTo(ReceivedOf(WM_MOVE)[0]), std::make_pair(10, -20));
    EXPECT_EQ(ScreenPositionOf(id, 1290, 180), std::make_pair(1290, 180));
    DestroyMainWindow(window);
    SdlUsePrimaryDisplayBounds(0, 0, 0, 0);
}

// Pumps until the window is (or is no longer) minimised; false after five seconds.
bool AwaitMinimised(bool minimised) {
    for (int i = 0; i < 500; i++) {
        Pump();
        if (IsWindowMinimised(TestWindow()) == minimised) return true;
        SDL_Delay(10);
    }
    return false;
}

TEST_F(SdlWindow, MinimiseAndRestoreUnderAWindowManager) {
    WindowManager manager = StartWindowManager();
    Settle();
    EXPECT_FALSE(IsWindowMinimised(TestWindow()));
    // Asked by the program (M), then restored by the program.
    ShowMainWindow(TestWindow(), SW_MINIMIZE);
    EXPECT_TRUE(AwaitMinimised(true));
    ShowMainWindow(TestWindow(), SW_SHOWNORMAL);
    EXPECT_TRUE(AwaitMinimised(false));
    // Done by the desktop: minimised from outside, then activated again.
    Output("timeout 5 xdotool search --name '^backend test$' windowminimize --sync");
    EXPECT_TRUE(AwaitMinimised(true));
    Output("timeout 5 xdotool search --name '^backend test$' windowactivate --sync");
    EXPECT_TRUE(AwaitMinimised(false));
    StopWindowManager(&manager);
}

} // namespace
