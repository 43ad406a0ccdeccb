// message_box.cpp (X11) - the error and information box, drawn with Xlib in
// the program's own process, on a display connection of its own.
//
// The box is a fixed-size dialog window (its caption as WM_NAME and
// _NET_WM_NAME, class "musicdisc", transient for the owner and centred on
// it) with the text in an X core font, a red mark for errors and an OK
// button. It ends on OK, Return, Escape, Space (on the release, as buttons
// do) or the window manager's close.
// While it is up the process waits in poll() on the display and on a pipe
// that the SIGINT and SIGTERM handlers write to, so those signals end the
// process at once, box and all.
//
// Nothing is forked: a child forked from the program (which runs the GL
// driver's threads by then) would start with only the forking thread and
// whatever state the others left behind, and could die before it showed the
// box.
//
// Over: XOpenDisplay (a connection of the box's own), XLoadQueryFont,
// XCreateSimpleWindow, XSetTransientForHint, XNextEvent, poll, sigaction.
// Limitations: Latin-1 text in an X core font (the messages are ASCII); one
// button; SIGINT and SIGTERM are watched only while the box is up, and a
// signal the program ignores stays ignored.
// Depends on: Xlib (libX11) and the X core fonts (xfonts-base).
#include "platform/x11/message_box.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Layout in pixels.
constexpr int MARGIN = 16;        // around the text, the mark and the button
constexpr int MARK_SIZE = 32;     // the error mark's diameter
constexpr int BUTTON_WIDTH = 80;  // the OK button
constexpr int BUTTON_HEIGHT = 26; // the OK button
constexpr int MIN_WIDTH = 240;    // the narrowest box
constexpr int MAX_LINES = 32;     // lines of text shown

// Colours as 0xRRGGBB.
constexpr unsigned long BACKGROUND = 0xE8E8E8;
constexpr unsigned long FOREGROUND = 0x000000;
constexpr unsigned long BUTTON_FACE = 0xD0D0D0;
constexpr unsigned long MARK_RED = 0xC81E1E;
constexpr unsigned long WHITE = 0xFFFFFF;

// The lines of the text, pointing into it.
struct TextLines {
    const char* start[MAX_LINES]; // first character of each line
    int length[MAX_LINES];        // its length without the '\n'
    int count;                    // lines in use
};

// What one box is made of while it is up.
struct BoxRecord {
    Display* display;     // the box's own connection
    Window window;        // the box
    GC gc;                // drawing state
    XFontStruct* font;    // the text's font
    TextLines lines;      // the text
    bool error;           // draw the error mark
    int width, height;    // the box's size
    int buttonX, buttonY; // the OK button's top-left corner
    bool buttonHeld;      // the left button went down on OK
    bool keyHeld;         // a key that closes the box went down while it was up
    Colormap colormap;    // the screen's default colour map
};

// The write end of the pipe the signal handlers wake the box with, and the
// signal that came (0 for none).
int SignalPipe[2] = {-1, -1};
volatile sig_atomic_t SignalSeen = 0;

// The signals that end the program, and what they did before the box.
const int EndingSignals[] = {SIGINT, SIGTERM};
struct sigaction EarlierActions[2];
bool Installed[2];

// A signal that ends the program arrived while the box is up.
void NoteEndingSignal(int signo) {
    int saved = errno;
    SignalSeen = signo;
    char byte = 0;
    if (write(SignalPipe[1], &byte, 1) < 0) {
        // The pipe is full: the box wakes up already.
    }
    errno = saved;
}

// Points the ending signals at the pipe, except those the program ignores.
void WatchEndingSignals() {
    SignalSeen = 0;
    char bytes[16];
    while (read(SignalPipe[0], bytes, sizeof bytes) > 0) {
        // Left over from an earlier box.
    }
    for (int i = 0; i < 2; i++) {
        Installed[i] = false;
        if (sigaction(EndingSignals[i], nullptr, &EarlierActions[i]) != 0) continue;
        if (EarlierActions[i].sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = NoteEndingSignal;
        sigemptyset(&action.sa_mask);
        Installed[i] = sigaction(EndingSignals[i], &action, nullptr) == 0;
    }
}

// Gives the ending signals back to the handlers they had before the box.
void StopWatchingEndingSignals() {
    for (int i = 0; i < 2; i++)
        if (Installed[i]) sigaction(EndingSignals[i], &EarlierActions[i], nullptr);
}

// X errors about the owner (already destroyed, say) must not end the
// program, as Xlib's default handler would.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Splits the text at '\n' into at most MAX_LINES lines.
TextLines SplitLines(const char* text) {
    TextLines lines = {};
    const char* at = text;
    while (lines.count < MAX_LINES) {
        const char* end = strchr(at, '\n');
        int length = end ? (int)(end - at) : (int)strlen(at);
        lines.start[lines.count] = at;
        lines.length[lines.count] = length;
        lines.count++;
        if (!end) break;
        at = end + 1;
    }
    return lines;
}

// The pixel value of a 0xRRGGBB colour, or fallback when none can be had.
unsigned long PixelOf(BoxRecord* box, unsigned long rgb, unsigned long fallback) {
    XColor colour = {};
    colour.red = (unsigned short)(((rgb >> 16) & 0xFF) * 257);
    colour.green = (unsigned short)(((rgb >> 8) & 0xFF) * 257);
    colour.blue = (unsigned short)((rgb & 0xFF) * 257);
    colour.flags = DoRed | DoGreen | DoBlue;
    return XAllocColor(box->display, box->colormap, &colour) ? colour.pixel : fallback;
}

// A font for the text: a 12-point sans, else the server's "fixed".
XFontStruct* LoadFont(Display* display) {
    const char* names[] = {"-*-helvetica-medium-r-normal--*-120-*-*-*-*-iso8859-1",
                           "-*-*-medium-r-normal--*-120-*-*-*-*-iso8859-1", "fixed"};
    for (const char* name : names)
        if (XFontStruct* font = XLoadQueryFont(display, name)) return font;
    return nullptr;
}

// Works out the box's size and where its button lies.
void LayOut(BoxRecord* box) {
    int textWidth = 0;
    for (int i = 0; i < box->lines.count; i++) {
        int width = XTextWidth(box->font, box->lines.start[i], box->lines.length[i]);
        if (width > textWidth) textWidth = width;
    }
    int lineHeight = box->font->ascent + box->font->descent;
    int textHeight = lineHeight * box->lines.count;
    int textLeft = MARGIN + (box->error ? MARK_SIZE + MARGIN : 0);
    box->width = textLeft + textWidth + MARGIN;
    if (box->width < MIN_WIDTH) box->width = MIN_WIDTH;
    int body = textHeight > MARK_SIZE ? textHeight : MARK_SIZE;
    box->height = MARGIN + body + MARGIN + BUTTON_HEIGHT + MARGIN;
    box->buttonX = (box->width - BUTTON_WIDTH) / 2;
    box->buttonY = box->height - MARGIN - BUTTON_HEIGHT;
}

// Draws the whole box.
void Draw(BoxRecord* box) {
    Display* display = box->display;
    XSetForeground(display, box->gc, PixelOf(box, BACKGROUND, WhitePixel(display, 0)));
    XFillRectangle(display, box->window, box->gc, 0, 0, (unsigned)box->width,
                   (unsigned)box->height);
    int textLeft = MARGIN;
    if (box->error) {
        XSetForeground(display, box->gc, PixelOf(box, MARK_RED, BlackPixel(display, 0)));
        XFillArc(display, box->window, box->gc, MARGIN, MARGIN, MARK_SIZE, MARK_SIZE, 0, 360 * 64);
        XSetForeground(display, box->gc, PixelOf(box, WHITE, WhitePixel(display, 0)));
        XFillRectangle(display, box->window, box->gc, MARGIN + MARK_SIZE / 2 - 2, MARGIN + 6, 4,
                       13);
        XFillRectangle(display, box->window, box->gc, MARGIN + MARK_SIZE / 2 - 2, MARGIN + 22, 4,
                       4);
        textLeft += MARK_SIZE + MARGIN;
    }
    XSetForeground(display, box->gc, PixelOf(box, FOREGROUND, BlackPixel(display, 0)));
    int lineHeight = box->font->ascent + box->font->descent;
    for (int i = 0; i < box->lines.count; i++) {
        XDrawString(display, box->window, box->gc, textLeft,
                    MARGIN + box->font->ascent + i * lineHeight, box->lines.start[i],
                    box->lines.length[i]);
    }
    XSetForeground(display, box->gc, PixelOf(box, BUTTON_FACE, WhitePixel(display, 0)));
    XFillRectangle(display, box->window, box->gc, box->buttonX, box->buttonY, BUTTON_WIDTH,
                   BUTTON_HEIGHT);
    XSetForeground(display, box->gc, PixelOf(box, FOREGROUND, BlackPixel(display, 0)));
    XDrawRectangle(display, box->window, box->gc, box->buttonX, box->buttonY, BUTTON_WIDTH - 1,
                   BUTTON_HEIGHT - 1);
    const char label[] = "OK";
    int labelWidth = XTextWidth(box->font, label, 2);
    XDrawString(display, box->window, box->gc, box->buttonX + (BUTTON_WIDTH - labelWidth) / 2,
                box->buttonY + (BUTTON_HEIGHT + box->font->ascent - box->font->descent) / 2, label,
                2);
    XFlush(display);
}

// True when the point lies on the OK button.
bool OnButton(const BoxRecord* box, int x, int y) {
    return x >= box->buttonX && x < box->buttonX + BUTTON_WIDTH && y >= box->buttonY &&
           y < box->buttonY + BUTTON_HEIGHT;
}

// Where the box goes: centred on the owner when it has one on the screen,
// else on the screen.
void PlaceBox(BoxRecord* box, Window owner, int* x, int* y) {
    Display* display = box->display;
    int screen = DefaultScreen(display);
    *x = (DisplayWidth(display, screen) - box->width) / 2;
    *y = (DisplayHeight(display, screen) - box->height) / 2;
    XWindowAttributes attributes;
    Window child;
    int ownerX, ownerY;
    if (owner && XGetWindowAttributes(display, owner, &attributes) &&
        attributes.map_state == IsViewable &&
        XTranslateCoordinates(display, owner, RootWindow(display, screen), 0, 0, &ownerX, &ownerY,
                              &child)) {
        *x = ownerX + (attributes.width - box->width) / 2;
        *y = ownerY + (attributes.height - box->height) / 2;
    }
}

// Makes the box's window with its title, class, hints and protocols.
void CreateBoxWindow(BoxRecord* box, Window owner, const char* caption, Atom deleteWindow) {
    Display* display = box->display;
    int screen = DefaultScreen(display);
    int x, y;
    PlaceBox(box, owner, &x, &y);
    box->window = XCreateSimpleWindow(
        display, RootWindow(display, screen), x, y, (unsigned)box->width, (unsigned)box->height, 0,
        BlackPixel(display, screen), PixelOf(box, BACKGROUND, WhitePixel(display, screen)));
    XStoreName(display, box->window, caption);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, box->window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, (const unsigned char*)caption, (int)strlen(caption));
    char className[] = "musicdisc";
    XClassHint classHint = {className, className};
    XSetClassHint(display, box->window, &classHint);
    Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display, box->window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False),
                    XA_ATOM, 32, PropModeReplace, (const unsigned char*)&dialog, 1);
    if (owner) XSetTransientForHint(display, box->window, owner);
    XSizeHints* size = XAllocSizeHints();
    if (size) {
        size->flags = PPosition | PMinSize | PMaxSize;
        size->x = x;
        size->y = y;
        size->min_width = size->max_width = box->width;
        size->min_height = size->max_height = box->height;
        XSetWMNormalHints(display, box->window, size);
        XFree(size);
    }
    XSetWMProtocols(display, box->window, &deleteWindow, 1);
    XSelectInput(display, box->window,
                 ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                     ButtonReleaseMask | StructureNotifyMask);
    box->gc = XCreateGC(display, box->window, 0, nullptr);
    XSetFont(display, box->gc, box->font->fid);
}

// True for the keys that close the box.
bool ClosesTheBox(KeySym key) {
    return key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space;
}

// Handles one event; true when it closes the box.
bool HandleEvent(BoxRecord* box, XEvent* event, Atom deleteWindow) {
    switch (event->type) {
    case Expose:
        if (event->xexpose.count == 0) Draw(box);
        return false;
    case MapNotify:
        XSetInputFocus(box->display, box->window, RevertToParent, CurrentTime);
        return false;
    case KeyPress:
        box->keyHeld = ClosesTheBox(XLookupKeysym(&event->xkey, 0));
        return false;
    case KeyRelease:
        // On the release, as a button does, and only of a key pressed while
        // the box was up (the key that made the box come was pressed before).
        return box->keyHeld && ClosesTheBox(XLookupKeysym(&event->xkey, 0));
    case ButtonPress:
        if (event->xbutton.button == Button1)
            box->buttonHeld = OnButton(box, event->xbutton.x, event->xbutton.y);
        return false;
    case ButtonRelease:
        if (event->xbutton.button != Button1) return false;
        if (box->buttonHeld && OnButton(box, event->xbutton.x, event->xbutton.y)) return true;
        box->buttonHeld = false;
        return false;
    case ClientMessage:
        return (Atom)event->xclient.data.l[0] == deleteWindow;
    default:
        return false;
    }
}

// Runs the box until it is closed; returns the signal that ended the wait
// instead, or 0.
int RunBox(BoxRecord* box, Atom deleteWindow) {
    Display* display = box->display;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (HandleEvent(box, &event, deleteWindow)) return 0;
        }
        if (SignalSeen != 0) return SignalSeen;
        pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {SignalPipe[0], POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR) return 0;
        if (SignalSeen != 0) return SignalSeen;
        if (waits[0].revents & (POLLERR | POLLHUP)) return 0;
    }
}

} // namespace

bool ShowXMessageBox(unsigned long owner, const char* text, const char* caption, bool error) {
    BoxRecord box = {};
    box.display = XOpenDisplay(nullptr);
    if (!box.display) return false;
    box.font = LoadFont(box.display);
    if (!box.font) {
        XCloseDisplay(box.display);
        return false;
    }
    if (SignalPipe[0] < 0 && pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        SignalPipe[0] = SignalPipe[1] = -1;
        XFreeFont(box.display, box.font);
        XCloseDisplay(box.display);
        return false;
    }
    XErrorHandler earlierHandler = XSetErrorHandler(IgnoreXError);
    box.colormap = DefaultColormap(box.display, DefaultScreen(box.display));
    box.lines = SplitLines(text);
    box.error = error;
    LayOut(&box);
    Atom deleteWindow = XInternAtom(box.display, "WM_DELETE_WINDOW", False);
    WatchEndingSignals();
    CreateBoxWindow(&box, (Window)owner, caption, deleteWindow);
    XMapRaised(box.display, box.window);
    XFlush(box.display);

    int signo = RunBox(&box, deleteWindow);

    XDestroyWindow(box.display, box.window);
    XFreeGC(box.display, box.gc);
    XFreeFont(box.display, box.font);
    XCloseDisplay(box.display);
    XSetErrorHandler(earlierHandler);
    StopWatchingEndingSignals();
    // A signal that came after the box was closed, while it was being taken
    // down, reached the box's handler alone: it ends the program as well.
    if (signo == 0) signo = SignalSeen;
    if (signo != 0) {
        // Asked to end while the box was up: end as the signal's default
        // action does, so the parent sees which signal it was.
        signal(signo, SIG_DFL);
        raise(signo);
    }
    return true;
}
