// slow_x_close.cpp - preloaded into the program by an end-to-end test: each
// XCloseDisplay takes 300 ms longer, so that a signal sent just after a
// message box was closed arrives while the box is still being taken down.
// What the program asked of the display before the close (the box's window
// destroyed) is sent first: the window is gone from the screen as the 300 ms
// begin, not as they end.
#include <dlfcn.h>
#include <unistd.h>

struct _XDisplay;

extern "C" int XCloseDisplay(_XDisplay* display) {
    using Close = int (*)(_XDisplay*);
    using Flush = int (*)(_XDisplay*);
    static Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "XCloseDisplay"));
    static Flush flush = reinterpret_cast<Flush>(dlsym(RTLD_NEXT, "XFlush"));
    if (flush) flush(display);
    usleep(300000);
    return next ? next(display) : 0;
}
