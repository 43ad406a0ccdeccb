// startup_and_frames.cpp - the disc's start as a user sees it, and the cost
// of its frames under the real GL driver, in the X server of DISPLAY.
//
// Start-up: the program is launched in a directory holding a track, and its
// window's pixels are read as fast as the server gives them; printed are the
// times from the launch to the window, to the first picture of the loading
// bar and to the first picture of the player (the test's picture: the grille
// right of the scene lit, the room's red grid, the progress bar's slot).
// Frames: once the player shows, the CPU time of the whole process
// (/proc/PID/stat, every thread) and its buffer swaps (counted by
// swap_counter, preloaded) over a window of seconds, at 500 x 500 and again
// after D doubled the window.
//
// usage: startup_and_frames PROGRAM DIRECTORY SWAP_COUNTER_LIBRARY RUNS SECONDS
// (bench/startup_and_frames.sh builds everything and the track)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const char DiscTitle[] = "[velmar_038] jx :: droneclerk mix";

// The disc's top-level window, or 0.
Window FindDiscWindow(Display* display) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; i++) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (strcmp(name, DiscTitle) == 0) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

// What the window shows.
enum Picture { NOTHING, BLACK, LOADING_BAR, PLAYER, OTHER };

int Red(unsigned long p) {
    return (int)(p >> 16) & 0xFF;
}
int Green(unsigned long p) {
    return (int)(p >> 8) & 0xFF;
}

// Reads the 500 x 500 window and tells the picture: the loading bar is a
// line across the middle on black (grey, reddening as it fades); the player
// as the tests know it.
Picture ReadPicture(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        attributes.width != 500 || attributes.height != 500)
        return NOTHING;
    XImage* image = XGetImage(display, window, 0, 0, 500, 500, AllPlanes, ZPixmap);
    if (!image) return NOTHING;
    int grille = 0, room = 0, lit = 0, barLine = 0;
    for (int y = 0; y < 500; y++)
        for (int x = 0; x < 500; x++) {
            unsigned long p = XGetPixel(image, x, y);
            bool bright = (p & 0xFFFFFF) != 0;
            if (bright) lit++;
            if (bright && y >= 244 && y <= 256) barLine++;
            if (y >= 50 && y < 380 && x >= 425 && x < 490 && Red(p) > 30) grille++;
            if (y >= 90 && y < 400 && x >= 10 && x < 400 && Red(p) > 60 && Red(p) > 2 * Green(p))
                room++;
        }
    unsigned long slot = XGetPixel(image, 250, 423);
    XDestroyImage(image);
    if (grille > 65 * 330 / 5 && room > 200 && Red(slot) > Green(slot) + 20) return PLAYER;
    if (lit == 0) return BLACK;
    if (barLine > 0 && barLine == lit) return LOADING_BAR;
    return OTHER;
}

// User plus system CPU time of the whole process, in clock ticks.
long long CpuTicks(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return -1;
    char text[4096];
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = 0;
    // Fields after the command name, which ends at the last ')'.
    char* p = strrchr(text, ')');
    if (!p) return -1;
    long long utime = 0, stime = 0;
    // state(3) ... utime(14) stime(15): 11 fields after the state.
    if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld", &utime, &stime) != 2)
        return -1;
    return utime + stime;
}

// The swaps counted so far.
uint64_t Swaps(const std::string& counterFile) {
    uint64_t count = 0;
    int descriptor = open(counterFile.c_str(), O_RDONLY);
    if (descriptor >= 0) {
        if (pread(descriptor, &count, sizeof count, 0) != (ssize_t)sizeof count) count = 0;
        close(descriptor);
    }
    return count;
}

struct Cost {
    double cores = 0, fps = 0;
};

// CPU cores used and frames per second over the given seconds.
Cost MeasureFrames(pid_t pid, const std::string& counterFile, double seconds) {
    long long cpu0 = CpuTicks(pid);
    uint64_t swaps0 = Swaps(counterFile);
    Clock::time_point start = Clock::now();
    usleep((useconds_t)(seconds * 1e6));
    double elapsed = SecondsSince(start);
    long long cpu1 = CpuTicks(pid);
    uint64_t swaps1 = Swaps(counterFile);
    Cost cost;
    cost.cores = (double)(cpu1 - cpu0) / (double)sysconf(_SC_CLK_TCK) / elapsed;
    cost.fps = (double)(swaps1 - swaps0) / elapsed;
    return cost;
}

// Windows come and go (the program's own, a box): an X error about one
// that is gone ends nothing.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr,
                "usage: startup_and_frames PROGRAM DIRECTORY SWAP_COUNTER_LIBRARY RUNS SECONDS\n");
        return 2;
    }
    const std::string program = argv[1], directory = argv[2], library = argv[3];
    const int runs = atoi(argv[4]);
    const double seconds = atof(argv[5]);
    const std::string counterFile = directory + "/swap_count";
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "startup_and_frames: no X display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreXError);
    std::vector<double> toWindow, toBar, toPlayer, cores1, fps1, cores2, fps2;
    for (int run = 0; run < runs; run++) {
        unlink(counterFile.c_str());
        Clock::time_point launch = Clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(directory.c_str()) != 0) _exit(126);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
            setenv("SWAP_COUNT_FILE", counterFile.c_str(), 1);
            setenv("LD_PRELOAD", library.c_str(), 1);
            execl(program.c_str(), "musicdisc", (char*)nullptr);
            _exit(127);
        }
        double window = -1, bar = -1, player = -1;
        Window id = 0;
        while (player < 0 && SecondsSince(launch) < 30) {
            if (!id) {
                id = FindDiscWindow(display);
                if (!id) {
                    usleep(2000);
                    continue;
                }
            }
            Picture picture = ReadPicture(display, id);
            if (picture != NOTHING && window < 0) window = SecondsSince(launch);
            if (picture == LOADING_BAR && bar < 0) bar = SecondsSince(launch);
            if (picture == PLAYER) player = SecondsSince(launch);
        }
        printf("run %d: window %.3f s, loading bar %.3f s, first scene %.3f s\n", run + 1, window,
               bar, player);
        toWindow.push_back(window);
        toBar.push_back(bar);
        toPlayer.push_back(player);
        if (player >= 0 && seconds > 0) {
            usleep(2000000); // the first seconds of the first scene settled
            Cost normal = MeasureFrames(pid, counterFile, seconds);
            std::string key = "xdotool key --window " + std::to_string(id) + " d";
            if (system(key.c_str()) != 0) fprintf(stderr, "startup_and_frames: xdotool failed\n");
            usleep(2000000);
            Cost doubled = MeasureFrames(pid, counterFile, seconds);
            printf("run %d: 500x500 %.2f cores, %.1f frames/s; 1000x1000 %.2f cores, %.1f "
                   "frames/s\n",
                   run + 1, normal.cores, normal.fps, doubled.cores, doubled.fps);
            cores1.push_back(normal.cores);
            fps1.push_back(normal.fps);
            cores2.push_back(doubled.cores);
            fps2.push_back(doubled.fps);
        }
        kill(pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; i++) usleep(50000);
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    printf("median of %d: window %.3f s, loading bar %.3f s, first scene %.3f s (range %.3f to "
           "%.3f s)\n",
           runs, Median(toWindow), Median(toBar), Median(toPlayer),
           *std::min_element(toPlayer.begin(), toPlayer.end()),
           *std::max_element(toPlayer.begin(), toPlayer.end()));
    if (!cores1.empty())
        printf("median of %d: 500x500 %.2f cores, %.1f frames/s; 1000x1000 %.2f cores, %.1f "
               "frames/s\n",
               (int)cores1.size(), Median(cores1), Median(fps1), Median(cores2), Median(fps2));
    XCloseDisplay(display);
    return 0;
}
