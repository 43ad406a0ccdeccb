// events.cpp - the message pump over SDL2: SDL events become the window
// messages the system's window procedure expects (WM_KEYDOWN with
// virtual-key codes, WM_MOUSEMOVE and WM_LBUTTONDOWN/UP with MK_ flags and
// packed client positions, WM_MOVE, WM_CLOSE), taken one at a time through a
// small queue, since one SDL event may become a message and the system takes
// messages one at a time.
//
// Over: SDL_PollEvent, SDL_GetModState, SDL_GetWindowPosition,
// SDL_CaptureMouse, and the X11 events SDL passes on (SDL_SYSWMEVENT) for the
// pointer's screen position.
//
// Keys: letters and digits follow the layout's symbol when it is a Latin
// letter or digit, else the physical key, so the keys work under any layout;
// keypad arrows with Num Lock off; the media keys. Limitations: only the keys
// the system has virtual-key codes for are delivered; SIGINT and SIGTERM
// arrive as SDL_QUIT and become WM_CLOSE.
//
// Depends on: SDL2 (with its X11 driver for the pointer's screen position),
// the window record of sdl_window.h.
#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/extensions/XInput2.h>
#endif

#include "platform/platform.h"
#include "platform/sdl/sdl_window.h"

// Messages translated from SDL events and not yet taken.
constexpr int MESSAGE_QUEUE_SIZE = 64;
struct MessageQueueRecord {
    WindowMessage entries[MESSAGE_QUEUE_SIZE]; // ring of waiting messages
    int first;                                 // index of the oldest
    int count;                                 // messages waiting
};
static MessageQueueRecord MessageQueue;

// Puts one message at the end of the queue; drops it when the queue is full.
void QueueMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (MessageQueue.count == MESSAGE_QUEUE_SIZE) return;
    int index = (MessageQueue.first + MessageQueue.count) % MESSAGE_QUEUE_SIZE;
    MessageQueue.entries[index] = {window, message, wParam, lParam};
    MessageQueue.count++;
}

// >> Message pump

// The virtual-key code of a physical letter or digit key, or 0.
static WPARAM VirtualKeyOfScanCode(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return 'A' + (code - SDL_SCANCODE_A);
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return '1' + (code - SDL_SCANCODE_1);
    if (code == SDL_SCANCODE_0) return '0';
    return 0;
}

// The arrow keys of the keypad while Num Lock is off, or 0.
static WPARAM VirtualKeyOfKeypad(SDL_Scancode code, uint16_t modifiers) {
    if (modifiers & KMOD_NUM) return 0;
    switch (code) {
    case SDL_SCANCODE_KP_4:
        return VK_LEFT;
    case SDL_SCANCODE_KP_8:
        return VK_UP;
    case SDL_SCANCODE_KP_6:
        return VK_RIGHT;
    case SDL_SCANCODE_KP_2:
        return VK_DOWN;
    default:
        return 0;
    }
}

// The virtual-key code of a key event, or 0 for keys the system has no code
// for. A letter or digit follows the layout's symbol when that is a Latin
// letter or a digit, else the physical key, as the desktop's key codes do
// under any layout (a Cyrillic layout's D key is still 'D').
static WPARAM VirtualKeyOf(const SDL_Keysym& keysym) {
    SDL_Keycode key = keysym.sym;
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (WPARAM physical = VirtualKeyOfScanCode(keysym.scancode)) return physical;
    if (WPARAM arrow = VirtualKeyOfKeypad(keysym.scancode, keysym.mod)) return arrow;
    if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + (key - SDLK_F1);
    switch (key) {
    case SDLK_BACKSPACE:
        return 0x08;
    case SDLK_TAB:
        return 0x09;
    case SDLK_RETURN:
        return 0x0D;
    case SDLK_KP_ENTER:
        return 0x0D;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 0x11;
    case SDLK_LALT:
    case SDLK_RALT:
        return 0x12;
    case SDLK_PAUSE:
        return 0x13;
    case SDLK_CAPSLOCK:
        return 0x14;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_PAGEUP:
        return 0x21;
    case SDLK_PAGEDOWN:
        return 0x22;
    case SDLK_END:
        return 0x23;
    case SDLK_HOME:
        return 0x24;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_INSERT:
        return 0x2D;
    case SDLK_DELETE:
        return 0x2E;
    case SDLK_AUDIONEXT:
        return VK_MEDIA_NEXT_TRACK;
    case SDLK_AUDIOPREV:
        return VK_MEDIA_PREV_TRACK;
    case SDLK_AUDIOSTOP:
        return VK_MEDIA_STOP;
    case SDLK_AUDIOPLAY:
        return VK_MEDIA_PLAY_PAUSE;
    default:
        return 0;
    }
}

// The MK_ flags of a mouse message: SDL's button mask and the Shift and Ctrl keys.
static WPARAM KeyStateFlags(uint32_t buttons) {
    WPARAM flags = 0;
    if (buttons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
    SDL_Keymod mods = SDL_GetModState();
    if (mods & KMOD_SHIFT) flags |= MK_SHIFT;
    if (mods & KMOD_CTRL) flags |= MK_CONTROL;
    return flags;
}

// The client position of a mouse event, measured from where the window is
// now. The X server measured SDL's position from where the window was when
// the pointer moved, which during a drag is often a move or two behind; the
// pointer's screen position less the window's present one is what the
// window procedure needs to keep the grabbed point under the cursor.
static LPARAM MousePoint(WindowHandle window, int x, int y) {
    if (window->pointerKnown) {
        window->pointerKnown = false;
        SDL_Point position = WindowScreenPosition(window);
        x = window->pointerX - position.x;
        y = window->pointerY - position.y;
    }
    return MakePointParam(x, y);
}

// The MK_ flags of an X event's key and button state.
#if defined(SDL_VIDEO_DRIVER_X11)
static WPARAM KeyStateFlagsOfX(unsigned int state) {
    WPARAM flags = 0;
    if (state & Button1Mask) flags |= MK_LBUTTON;
    if (state & Button3Mask) flags |= MK_RBUTTON;
    if (state & Button2Mask) flags |= MK_MBUTTON;
    if (state & ShiftMask) flags |= MK_SHIFT;
    if (state & ControlMask) flags |= MK_CONTROL;
    return flags;
}
#endif

// >> XInput2 motions

// Pointer motions that reached SDL as XInput2 events (it asks for them on
// its windows, and the X server sends them instead of core motions whenever
// no core grab holds the pointer), in the order SDL passed them on. SDL
// frees an XInput2 event's data before its SDL_SYSWMEVENT is taken from the
// queue, so the watch below, which sees the event as SDL sends it, keeps
// what the message needs until the event is taken.
#if defined(SDL_VIDEO_DRIVER_X11)
constexpr int INPUT_MOTION_SLOTS = 256;
struct InputMotionRecord {
    int rootX, rootY; // the pointer's screen position, in X root coordinates
    WPARAM flags;     // MK_ flags of the buttons and keys held
    bool onWindow;    // the motion was the main window's
};
struct InputMotionQueueRecord {
    InputMotionRecord entries[INPUT_MOTION_SLOTS]; // ring, oldest first
    int first;                                     // index of the oldest
    int count;                                     // motions whose event is not taken yet
    int opcode;                                    // the XInput extension's major opcode; 0 before
};
static InputMotionQueueRecord InputMotions;

// True for an X event that is XInput2's pointer motion.
static bool IsInputMotion(const XEvent& event) {
    return event.type == GenericEvent && InputMotions.opcode != 0 &&
           event.xcookie.extension == InputMotions.opcode && event.xcookie.evtype == XI_Motion;
}

// Keeps an XInput2 motion's position while SDL sends its event (the event
// watch is called with the X event's data still there).
static int WatchInputMotion(void* data, SDL_Event* event) {
    WindowHandle window = (WindowHandle)data;
    if (event->type != SDL_SYSWMEVENT || event->syswm.msg->subsystem != SDL_SYSWM_X11) return 0;
    const XEvent& x = event->syswm.msg->msg.x11.event;
    if (!IsInputMotion(x) || InputMotions.count == INPUT_MOTION_SLOTS) return 0;
    InputMotionRecord record = {0, 0, 0, false};
    if (const XIDeviceEvent* motion = (const XIDeviceEvent*)x.xcookie.data) {
        record.rootX = (int)motion->root_x;
        record.rootY = (int)motion->root_y;
        record.onWindow = motion->event == window->x11Window;
        auto held = [motion](int button) {
            return button / 8 < motion->buttons.mask_len &&
                   (motion->buttons.mask[button / 8] & (1 << (button % 8)));
        };
        if (held(1)) record.flags |= MK_LBUTTON;
        if (held(3)) record.flags |= MK_RBUTTON;
        if (held(2)) record.flags |= MK_MBUTTON;
        if (motion->mods.effective & ShiftMask) record.flags |= MK_SHIFT;
        if (motion->mods.effective & ControlMask) record.flags |= MK_CONTROL;
    }
    InputMotions.entries[(InputMotions.first + InputMotions.count) % INPUT_MOTION_SLOTS] = record;
    InputMotions.count++;
    return 0;
}
#endif

// Follows the pointer's XInput2 motions on a window on X11, from before the
// first events of its message pump are taken; the window is watched once.
static void WatchPointer(WindowHandle window) {
    if (window->pointerWatched) return;
    window->pointerWatched = true;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window->window || !SDL_GetWindowWMInfo(window->window, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return;
    int event = 0, error = 0;
    if (!XQueryExtension(info.info.x11.display, "XInputExtension", &InputMotions.opcode, &event,
                         &error))
        InputMotions.opcode = 0;
    SDL_AddEventWatch(WatchInputMotion, window);
#endif
}

// Remembers the pointer's screen position from the X event that SDL is about
// to turn into a mouse event; forgets it at any other X event. An X pointer
// motion becomes WM_MOUSEMOVE here, from the X event itself: SDL reports a
// motion only when the window-relative position changed, and while a
// dragged window follows the pointer, steps of equal size leave it the same
// (the window moved by the last step). The mouse event SDL may make of the
// same X event is then passed over.
static void NotePointer(WindowHandle window, const SDL_SysWMmsg* message) {
    window->pointerKnown = false;
    window->buttonKnown = false;
    window->motionSent = false;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (message->subsystem != SDL_SYSWM_X11) return;
    const XEvent& event = message->msg.x11.event;
    if (IsInputMotion(event) && InputMotions.count > 0) {
        InputMotionRecord motion = InputMotions.entries[InputMotions.first];
        InputMotions.first = (InputMotions.first + 1) % INPUT_MOTION_SLOTS;
        InputMotions.count--;
        if (!motion.onWindow) return;
        window->pointerKnown = true;
        window->pointerX = motion.rootX;
        window->pointerY = motion.rootY;
        QueueMessage(window, WM_MOUSEMOVE, motion.flags, MousePoint(window, 0, 0));
    } else if (event.type == MotionNotify && event.xmotion.window == window->x11Window) {
        window->pointerKnown = true;
        window->pointerX = event.xmotion.x_root;
        window->pointerY = event.xmotion.y_root;
        window->motionSent = true;
        QueueMessage(window, WM_MOUSEMOVE, KeyStateFlagsOfX(event.xmotion.state),
                     MousePoint(window, event.xmotion.x, event.xmotion.y));
    } else if (event.type == ButtonPress || event.type == ButtonRelease) {
        window->pointerKnown = true;
        window->pointerX = event.xbutton.x_root;
        window->pointerY = event.xbutton.y_root;
        // Kept for the button event itself: SDL may first report a motion
        // of its own (when it finds the pointer back in the window), which
        // takes the position above.
        window->buttonKnown = true;
        window->buttonX = event.xbutton.x_root;
        window->buttonY = event.xbutton.y_root;
    }
#endif
}

// Turns one SDL event into the messages the window procedure expects.
static void TranslateEvent(WindowHandle window, const SDL_Event& event) {
    switch (event.type) {
    case SDL_SYSWMEVENT:
        NotePointer(window, event.syswm.msg);
        break;
    case SDL_KEYDOWN: {
        WPARAM key = VirtualKeyOf(event.key.keysym);
        // lParam: repeat count 1, bit 30 set when the key was already down.
        LPARAM keyData = 1 | (event.key.repeat ? (LPARAM)1 << 30 : 0);
        if (key) QueueMessage(window, WM_KEYDOWN, key, keyData);
        break;
    }
    case SDL_MOUSEMOTION:
        window->buttons = event.motion.state;
        if (window->motionSent) {
            window->motionSent = false; // the X event's own message went already
            break;
        }
#if defined(SDL_VIDEO_DRIVER_X11)
        // A motion SDL made of an XInput2 event: the X event itself, which
        // follows, becomes the message (see NotePointer).
        if (InputMotions.count > 0) break;
#endif
        QueueMessage(window, WM_MOUSEMOVE, KeyStateFlags(event.motion.state),
                     MousePoint(window, event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        uint32_t mask = SDL_BUTTON(event.button.button);
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        window->buttons = down ? (window->buttons | mask) : (window->buttons & ~mask);
        if (window->buttonKnown) {
            window->buttonKnown = false;
            window->pointerKnown = true;
            window->pointerX = window->buttonX;
            window->pointerY = window->buttonY;
        }
        LPARAM point = MousePoint(window, event.button.x, event.button.y);
        if (event.button.button == SDL_BUTTON_LEFT) {
            QueueMessage(window, down ? WM_LBUTTONDOWN : WM_LBUTTONUP,
                         KeyStateFlags(window->buttons), point);
        }
        break;
    }
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_MOVED) {
            // A move by the desktop or the user. SDL has taken in every X event
            // waiting, so the window's present position is newer than the
            // event's own.
            SDL_Point position = ReportPosition(window);
            QueueMessage(window, WM_MOVE, 0, MakePointParam(position.x, position.y));
        } else if (event.window.event == SDL_WINDOWEVENT_CLOSE && !window->closeSent) {
            window->closeSent = true;
            QueueMessage(window, WM_CLOSE, 0, 0);
        }
        break;
    case SDL_QUIT:
        // Also what SIGINT and SIGTERM become: the program closes as usual.
        if (!window->closeSent) {
            window->closeSent = true;
            QueueMessage(window, WM_CLOSE, 0, 0);
        }
        break;
    default:
        // SDL's audio device events among them: the sound backend finds a
        // device that went away by itself (platform/sdl/sound.cpp).
        break;
    }
}

// >> The held mouse

// SDL's capture: an X pointer grab on the window. X grabs the pointer for a
// window while a button is held on it anyway (and SDL captures by itself
// then), so a refusal (SDL wants the keyboard focus on the window) changes
// nothing a drag needs. X tells no client when its grab is taken away, so no
// WM_CAPTURECHANGED is sent.
void CaptureMouse(WindowHandle window) {
    if (window && window->window) SDL_CaptureMouse(SDL_TRUE);
}

// Ends SDL's capture; SDL's own one lasts until the buttons are up.
void ReleaseMouse() {
    SDL_CaptureMouse(SDL_FALSE);
}

bool PeekWindowMessage(WindowHandle window, WindowMessage* message) {
    if (!window) return false;
    WatchPointer(window);
    SDL_Event event;
    while (MessageQueue.count == 0 && window->window && SDL_PollEvent(&event)) {
        TranslateEvent(window, event);
    }
    if (MessageQueue.count == 0) {
        MovePendingWindow();
        return false;
    }
    *message = MessageQueue.entries[MessageQueue.first];
    MessageQueue.first = (MessageQueue.first + 1) % MESSAGE_QUEUE_SIZE;
    MessageQueue.count--;
    return true;
}

LRESULT DispatchWindowMessage(const WindowMessage* message) {
    WindowHandle window = message->window;
    if (!window || !window->procedure) return 0;
    return window->procedure(window, message->message, message->wParam, message->lParam);
}

LRESULT DefaultWindowProcedure(WindowHandle window, uint32_t message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) DestroyMainWindow(window);
    return 0;
}
