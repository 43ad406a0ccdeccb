// wine_end_to_end_test.cpp - the Windows program under Wine in a virtual X
// server: musicdisc.exe, copied alone into a temporary directory with a short
// generated track, is looked at with xwininfo and the X server's own pixels,
// and driven with X key events (the helpers it shares with the Linux
// program's end-to-end tests are in tests/support/). Its sound goes to ALSA's file plugin
// (an .asoundrc in a temporary HOME), which records what DirectSound played;
// Wine mixes at its own rate, so the recording is resampled to 44100 Hz and
// matched against mp3decode's output by correlation.
//
// Run by tests/windows/run_windows_tests.sh, which makes the Wine prefix and
// the X server and sets MUSICDISC_WINDOWS_BUILD (where musicdisc.exe is) and
// MUSICDISC_WINE (the wine64 loader).
#include "tests/support/x_desktop.h"
// After GoogleTest: X11 defines names such as None.
#include "tests/support/window_pixels.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// >> The program's directory and process

// The environment value, or "" when it is not set.
std::string Environment(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

// A temporary directory holding musicdisc.exe, a track of the given frames
// (none for 0) and a HOME whose ALSA default device records into out.wav.
// Wine's mixer works in floating point; the plug device hands the recorder
// 16-bit samples, so the WAV header tells the truth.
std::string MakeDirectory(int trackFrames) {
    char pattern[] = "/tmp/musicdisc-wine-XXXXXX";
    if (!mkdtemp(pattern)) return "";
    std::string directory = pattern;
    std::filesystem::create_directory(directory + "/home");
    std::ofstream asoundrc(directory + "/home/.asoundrc");
    asoundrc << "pcm.!default { type plug; slave { pcm \"recorder\"; format S16_LE } }\n"
             << "pcm.recorder { type file; slave.pcm \"null\"; file \"" << directory
             << "/out.wav\"; format \"wav\" }\n";
    asoundrc.close();
    std::filesystem::copy_file(Environment("MUSICDISC_WINDOWS_BUILD") + "/musicdisc.exe",
                               directory + "/musicdisc.exe");
    if (trackFrames > 0) {
        std::string command = std::string("cd '") + directory + "' && '" + TEST_BINARY_DIR +
                              "/make_track' --frames " + std::to_string(trackFrames) + " '" +
                              DiscTrackName + "' >/dev/null 2>&1";
        if (system(command.c_str()) != 0) return "";
    }
    return directory;
}

// Starts the directory's musicdisc.exe under Wine, working in the directory
// or in the named one inside it, with further "NAME=value" settings; its
// output goes to wine.log.
pid_t StartDisc(const std::string& directory, const char* workingDirectory = nullptr,
                const std::vector<std::string>& environment = {}) {
    std::string wine = Environment("MUSICDISC_WINE");
    std::string program = directory + "/musicdisc.exe";
    std::string log = directory + "/wine.log";
    std::string working = workingDirectory ? directory + "/" + workingDirectory : directory;
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(working.c_str()) != 0) _exit(126);
        setenv("HOME", (directory + "/home").c_str(), 1);
        for (const std::string& setting : environment) {
            size_t equals = setting.find('=');
            setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        if (freopen(log.c_str(), "w", stdout)) dup2(fileno(stdout), fileno(stderr));
        execl(wine.c_str(), wine.c_str(), program.c_str(), (char*)nullptr);
        _exit(127);
    }
    return pid;
}

// >> Pixels

// The player frame picture: luminance and alpha of each of 500 x 500 units.
struct FramePicture {
    std::vector<uint8_t> bytes; // luminance, alpha per pixel, rows from the top
};

// Reads assets/frame_image.pam; false when it is not whole.
bool ReadFramePicture(FramePicture* picture) {
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/assets/frame_image.pam", std::ios::binary);
    std::string line;
    while (std::getline(in, line) && line != "ENDHDR") {
    }
    picture->bytes.assign(500 * 500 * 2, 0);
    in.read((char*)picture->bytes.data(), (std::streamsize)picture->bytes.size());
    return (size_t)in.gcount() == picture->bytes.size();
}

// The picture's grey at (x, y).
int Luminance(const FramePicture& picture, int x, int y) {
    return picture.bytes[(y * 500 + x) * 2];
}

// True where the picture covers what lies beneath it.
bool Opaque(const FramePicture& picture, int x, int y) {
    return picture.bytes[(y * 500 + x) * 2 + 1] == 255;
}

// One colour component (shift 16 red, 8 green, 0 blue) of the pixel at (x, y).
int Component(const WindowPixels& window, int x, int y, int shift) {
    return (window.At(x, y) >> shift) & 0xFF;
}

// Rows of the overlay where text is added on top of the picture.
bool TextRow(int y) {
    return (y >= 5 && y < 30) || (y >= 440 && y < 452);
}

// The share of the picture's opaque pixels (outside the text rows) that the
// window shows in the picture's own grey.
double PictureMatch(const WindowPixels& window, const FramePicture& picture) {
    long opaque = 0, matching = 0;
    for (int y = 0; y < 500; y++) {
        if (TextRow(y)) continue;
        for (int x = 0; x < 500; x++) {
            if (!Opaque(picture, x, y)) continue;
            opaque++;
            int l = Luminance(picture, x, y);
            if (std::abs(Component(window, x, y, 16) - l) <= 12 &&
                std::abs(Component(window, x, y, 8) - l) <= 12 &&
                std::abs(Component(window, x, y, 0) - l) <= 12)
                matching++;
        }
    }
    return opaque ? (double)matching / opaque : 0;
}

// Pixels of the time display centred on centreX (rows 442 to 449) that the
// digits' light grey has brightened well above the picture.
int DigitPixels(const WindowPixels& window, const FramePicture& picture, int centreX) {
    int count = 0;
    for (int y = 442; y < 450; y++) {
        for (int x = centreX - 30; x < centreX + 30; x++) {
            if (Opaque(picture, x, y) &&
                Component(window, x, y, 8) >= Luminance(picture, x, y) + 80)
                count++;
        }
    }
    return count;
}

// True when the two captures differ anywhere in the rectangle.
bool Differs(const WindowPixels& a, const WindowPixels& b, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (a.At(x, y) != b.At(x, y)) return true;
    return false;
}

// >> Sound

// Mono samples ((left + right) / 2) of a raw 16-bit stereo file.
std::vector<float> ReadMono(const std::string& path) {
    std::vector<float> mono;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return mono;
    int16_t pair[2];
    while (fread(pair, sizeof pair[0], 2, file) == 2) mono.push_back((pair[0] + pair[1]) * 0.5f);
    fclose(file);
    return mono;
}

// Normalised correlation of reference[start, start + length) with the
// recording lag samples later, every step-th sample.
double CorrelationAt(const std::vector<float>& reference, const std::vector<float>& recording,
                     size_t start, size_t length, long lag, size_t step) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < length; i += step) {
        double x = reference[start + i], y = recording[(size_t)((long)(start + i) + lag)];
        xy += x * y;
        xx += x * x;
        yy += y * y;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

// The best normalised correlation of the reference stretch with the recording
// at any lag from 0 to maxLag samples: a coarse search on 16-sample averages,
// then every lag near the best one.
double BestCorrelation(const std::vector<float>& reference, const std::vector<float>& recording,
                       size_t start, size_t length, long maxLag, long* bestLag) {
    constexpr size_t D = 16;
    auto average = [](const std::vector<float>& in) {
        std::vector<float> out(in.size() / D);
        for (size_t i = 0; i < out.size(); i++) {
            float sum = 0;
            for (size_t k = 0; k < D; k++) sum += in[i * D + k];
            out[i] = sum / D;
        }
        return out;
    };
    std::vector<float> coarseReference = average(reference), coarseRecording = average(recording);
    double best = -1;
    *bestLag = 0;
    for (long lag = 0; lag <= maxLag / (long)D; lag++) {
        if ((start + length) / D + (size_t)lag > coarseRecording.size()) break;
        double c = CorrelationAt(coarseReference, coarseRecording, start / D, length / D, lag, 1);
        if (c > best) {
            best = c;
            *bestLag = lag * (long)D;
        }
    }
    long around = *bestLag;
    best = -1;
    for (long lag = around - 2 * (long)D; lag <= around + 2 * (long)D; lag++) {
        if (lag < 0 || start + length + (size_t)lag > recording.size()) continue;
        double c = CorrelationAt(reference, recording, start, length, lag, 1);
        if (c > best) {
            best = c;
            *bestLag = lag;
        }
    }
    return best;
}

// >> Tests

// Ends a program that is still running when a test stops early, shows its
// log when the test failed, and removes its directory.
class WineEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(Environment("MUSICDISC_WINDOWS_BUILD").empty())
            << "MUSICDISC_WINDOWS_BUILD names no Windows build";
        ASSERT_FALSE(Environment("MUSICDISC_WINE").empty()) << "MUSICDISC_WINE names no Wine";
        ASSERT_TRUE(ReadFramePicture(&picture)) << "cannot read the frame picture";
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (HasFailure() && !directory.empty())
            std::fprintf(stderr, "%s", Output("cat '" + directory + "/wine.log'").c_str());
        if (!directory.empty()) std::filesystem::remove_all(directory);
    }
    pid_t pid = 0;
    std::string directory;
    FramePicture picture;
};

TEST_F(WineEndToEnd, CentredWindowDrawsPlaysDoublesOnDAndEndsOnQ) {
    directory = MakeDirectory(600);
    ASSERT_FALSE(directory.empty()) << "cannot make the program's directory";
    pid = StartDisc(directory);
    std::string window = AwaitWindow(DiscTitle);
    ASSERT_FALSE(window.empty()) << "no window titled " << DiscTitle;

    Geometry geometry = ExpectCentredAtNormalSize(window);

    // The picture and both time displays are drawn (within 30 s of the window
    // showing, for a slow start), and the elapsed time runs.
    WindowPixels first, second;
    for (int i = 0; i < 120; i++) {
        first = ReadWindowPixels(window);
        ASSERT_FALSE(first.rgb.empty()) << "cannot read the window's pixels";
        ASSERT_EQ(first.width, 500);
        if (PictureMatch(first, picture) > 0.95 && DigitPixels(first, picture, 48) > 20 &&
            DigitPixels(first, picture, 233) > 20)
            break;
        Pause(250);
    }
    Pause(1000);
    second = ReadWindowPixels(window);
    ASSERT_FALSE(second.rgb.empty()) << "cannot read the window's pixels";
    ASSERT_EQ(second.width, 500);
    EXPECT_GT(PictureMatch(second, picture), 0.95);
    EXPECT_GT(DigitPixels(second, picture, 48), 20) << "no elapsed time";
    EXPECT_GT(DigitPixels(second, picture, 233), 20) << "no remaining time";
    EXPECT_TRUE(Differs(first, second, 18, 442, 78, 450)) << "the elapsed time stands still";

    // D doubles the window about its centre; D again brings it back.
    ExpectDoubledAndBackOnD(window, geometry);

    EXPECT_EQ(AwaitExit(&pid, 0), -1) << "ended before Q";
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&pid, 30), 0);

    // The recording holds the track's first seconds: 0.2 s to 2.2 s of the
    // decoded track, found in the recording within its first 10 s (the device
    // opens after the track is loaded, and the track then starts at once).
    std::string resample = "sox --ignore-length '" + directory +
                           "/out.wav' -t raw -e signed-integer "
                           "-b 16 -c 2 -r 44100 '" +
                           directory + "/recording.raw' 2>/dev/null";
    ASSERT_EQ(system(resample.c_str()), 0) << "no readable recording";
    std::string decode = std::string("'") + TEST_BINARY_DIR + "/mp3decode' '" + directory + "/" +
                         DiscTrackName + "' '" + directory + "/track.raw' 2>/dev/null";
    ASSERT_EQ(system(decode.c_str()), 0);
    std::vector<float> recording = ReadMono(directory + "/recording.raw");
    std::vector<float> reference = ReadMono(directory + "/track.raw");
    ASSERT_GT(reference.size(), 3u * 44100);
    ASSERT_GT(recording.size(), 3u * 44100) << "the recording is shorter than 3 s";
    long lag = 0;
    double correlation = BestCorrelation(reference, recording, 8820, 88200, 10 * 44100, &lag);
    EXPECT_GT(correlation, 0.9) << "best at " << lag / 44100.0 << " s";
}

TEST_F(WineEndToEnd, TrackBesideTheProgramIsFoundFromAnotherDirectory) {
    directory = MakeDirectory(200);
    ASSERT_FALSE(directory.empty()) << "cannot make the program's directory";
    std::filesystem::create_directory(directory + "/elsewhere");
    pid = StartDisc(directory, "elsewhere");
    std::string window = AwaitWindow(DiscTitle);
    ASSERT_FALSE(window.empty()) << "no window titled " << DiscTitle;
    // Frames are drawn only once the track is loaded and playing.
    WindowPixels frame;
    bool drawn = false;
    for (int i = 0; i < 120 && !drawn; i++) {
        frame = ReadWindowPixels(window);
        ASSERT_FALSE(frame.rgb.empty()) << "cannot read the window's pixels";
        drawn = frame.width == 500 && DigitPixels(frame, picture, 48) > 20;
        if (!drawn) Pause(250);
    }
    EXPECT_TRUE(drawn) << "no frame drawn: the track was not found";
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&pid, 30), 0);
}

TEST_F(WineEndToEnd, MissingTrackShowsOuchAndEndsWithFailure) {
    directory = MakeDirectory(0);
    ASSERT_FALSE(directory.empty()) << "cannot make the program's directory";
    pid = StartDisc(directory);
    std::string box = AwaitWindow("Ouch!");
    ASSERT_FALSE(box.empty()) << "no message box";
    EXPECT_FALSE(AwaitWindow(DiscTitle).empty()) << "the box has no main window";
    EXPECT_EQ(AwaitExit(&pid, 0), -1) << "ended before the box was closed";
    PressKey(box, "Return");
    int status = AwaitExit(&pid, 30);
    EXPECT_GT(status, 0);
    EXPECT_LT(status, 128); // an exit status, not a crash or a kill
}

// >> The mouse
//
// The pointer is moved and its button pressed through XTest (xdotool); what
// each click does is seen on the screen (the progress bar, the time display,
// the window's place and state) or heard in the recording.

// The track of the mouse tests: the first section and 700 frames of the
// second (about 99 s), so that the section controls have somewhere to go.
constexpr int MouseTrackFrames = 3104 + 700;

// Window pixels of the controls' centres.
constexpr Point CloseSpot = {483, 17}, MinimiseSpot = {453, 17}, PlaySpot = {128, 478},
                PauseSpot = {164, 478}, PreviousSpot = {90, 478}, NextSpot = {244, 478},
                StopSpot = {203, 478};

// Clicks the left button on a control.
void ClickOn(const std::string& id, Point spot) {
    ClickAt(id, spot.x, spot.y);
}

// The first column of the progress bar (row 423) that its fill does not
// reach: 23 for an empty bar, 263 for a full one; -1 without a capture.
int FillEnd(const std::string& id) {
    WindowPixels window = ReadWindowPixels(id);
    if (window.width != 500) return -1;
    int x = 23;
    while (x < 263 && Component(window, x, 423, 16) > 100 && Component(window, x, 423, 8) > 100)
        x++;
    return x;
}

// Waits up to ten seconds for the bar's fill to end between first and last.
int AwaitFillEnd(const std::string& id, int first, int last) {
    int end = FillEnd(id);
    for (int i = 0; i < 100 && (end < first || end > last); i++) {
        Pause(100);
        end = FillEnd(id);
    }
    return end;
}

// True when the elapsed time shown changes within the given time.
bool TimeRuns(const std::string& id, int milliseconds) {
    WindowPixels before = ReadWindowPixels(id);
    Pause(milliseconds);
    WindowPixels after = ReadWindowPixels(id);
    return before.width == 500 && after.width == 500 && Differs(before, after, 18, 442, 78, 450);
}

// Bytes recorded so far (the WAV file grows as Wine plays).
long RecordedBytes(const std::string& directory) {
    std::error_code error;
    auto size = std::filesystem::file_size(directory + "/out.wav", error);
    return error ? -1 : (long)size;
}

// The root mean square of the 16-bit samples recorded between two sizes of
// the WAV file; -1 when they are not there.
double LoudnessBetween(const std::string& directory, long from, long to) {
    std::ifstream in(directory + "/out.wav", std::ios::binary);
    from &= ~3L;
    if (to - from < 4) return -1;
    std::vector<int16_t> samples((size_t)(to - from) / 2);
    in.seekg(from);
    in.read((char*)samples.data(), (std::streamsize)(samples.size() * 2));
    if ((size_t)in.gcount() != samples.size() * 2) return -1;
    double sum = 0;
    for (int16_t sample : samples) sum += (double)sample * sample;
    return std::sqrt(sum / samples.size());
}

// How loud the next stretch of the recording is: waits for the given time
// and measures what was recorded meanwhile.
double LoudnessOfTheNext(const std::string& directory, int milliseconds) {
    long from = RecordedBytes(directory);
    Pause(milliseconds);
    return LoudnessBetween(directory, from, RecordedBytes(directory));
}

// Starts the program with the mouse tests' track and waits until it draws.
std::string StartAndAwaitPlayer(const std::string& directory, pid_t* pid,
                                const FramePicture& picture,
                                const std::vector<std::string>& environment = {}) {
    *pid = StartDisc(directory, nullptr, environment);
    std::string window = AwaitWindow(DiscTitle);
    if (window.empty()) {
        std::fprintf(stderr, "no window titled %s appeared\n", DiscTitle);
        return "";
    }
    WindowPixels frame;
    for (int i = 0; i < 120; i++) {
        frame = ReadWindowPixels(window);
        if (frame.width == 500 && DigitPixels(frame, picture, 48) > 20) return window;
        Pause(250);
    }
    std::fprintf(stderr,
                 "the window (%d wide) showed no elapsed time for 30 s; %.0f %% of it "
                 "matched the player picture\n",
                 frame.width, frame.width == 500 ? 100 * PictureMatch(frame, picture) : 0.0);
    return "";
}

// Each player control clicked: pause stops the time and the sound, play goes
// on, next jumps to the second section (the bar's fill to its start),
// previous soon after it goes back to the first, stop empties the bar and
// silences the track, and close, once stopped, ends the program.
TEST_F(WineEndToEnd, PlayerControlsClickedActOnTheTimeTheBarAndTheSound) {
    directory = MakeDirectory(MouseTrackFrames);
    ASSERT_FALSE(directory.empty()) << "cannot make the program's directory";
    std::string window = StartAndAwaitPlayer(directory, &pid, picture);
    ASSERT_FALSE(window.empty()) << "the player was not drawn";
    EXPECT_TRUE(TimeRuns(window, 600)) << "the elapsed time stands still";
    EXPECT_GT(LoudnessOfTheNext(directory, 800), 300) << "no sound while playing";

    ClickOn(window, PauseSpot);
    Pause(700); // the fade-out
    EXPECT_FALSE(TimeRuns(window, 600)) << "the time runs on after pause";
    EXPECT_LT(LoudnessOfTheNext(directory, 800), 30) << "sound after pause";

    ClickOn(window, PlaySpot);
    Pause(500);
    EXPECT_TRUE(TimeRuns(window, 600)) << "the time stands still after play";
    EXPECT_GT(LoudnessOfTheNext(directory, 800), 300) << "no sound after play";

    // The second section starts at frame 3104 of 3804: the fill to column 218.
    ClickOn(window, NextSpot);
    int end = AwaitFillEnd(window, 214, 235);
    EXPECT_GE(end, 214) << "next did not reach the second section";
    EXPECT_LE(end, 235);
    // Soon after a section's start, previous goes to the section before.
    ClickOn(window, PreviousSpot);
    end = AwaitFillEnd(window, 23, 30);
    EXPECT_LE(end, 30) << "previous did not go back to the first section";

    ClickOn(window, StopSpot);
    EXPECT_EQ(AwaitFillEnd(window, 23, 23), 23) << "stop did not empty the bar";
    Pause(700);
    EXPECT_FALSE(TimeRuns(window, 600)) << "the time runs on after stop";
    EXPECT_LT(LoudnessOfTheNext(directory, 800), 30) << "sound after stop";

    EXPECT_EQ(AwaitExit(&pid, 0), -1) << "ended before close";
    ClickOn(window, CloseSpot);
    EXPECT_EQ(AwaitExit(&pid, 30), 0);
}

// A click on the bar seeks to the point under it; pressing on the bar and
// dragging along it seeks at every move and ends where the button went up,
// even when the press goes on out of the window.
TEST_F(WineEndToEnd, SeekByClickAndByPressAndDragOnTheBar) {
    directory = MakeDirectory(MouseTrackFrames);
    ASSERT_FALSE(directory.empty()) << "cannot make the program's directory";
    std::string window = StartAndAwaitPlayer(directory, &pid, picture);
    ASSERT_FALSE(window.empty()) << "the player was not drawn";

    ClickOn(window, {143, 423}); // point 120 of 240: the middle
    int end = AwaitFillEnd(window, 141, 147);
    EXPECT_GE(end, 141) << "the click did not seek";
    EXPECT_LE(end, 147);

    MoveCursorToWindowPixel(window, 60, 423);
    Output("timeout 5 xdotool mousedown 1");
    for (int i = 0; i < 7; i++) {
        Output("timeout 5 xdotool mousemove_relative --sync -- 20 0");
        Pause(60);
    }
    Output("timeout 5 xdotool mouseup 1"); // at column 200: point 177
    end = AwaitFillEnd(window, 198, 204);
    EXPECT_GE(end, 198) << "the drag along the bar did not seek";
    EXPECT_LE(end, 204);

    // Pressed on the bar, let go far below the window: the press ends there,
    // and a later move over the bar with no button seeks nothing.
    MoveCursorToWindowPixel(window, 80, 423);
    Output("timeout 5 xdotool mousedown 1");
    Output("timeout 5 xdotool mousemove_relative --sync -- 0 300");
    Output("timeout 5 xdotool mouseup 1");
    end = AwaitFillEnd(window, 77, 83);
    EXPECT_GE(end, 77);
    EXPECT_LE(end, 83);
    MoveCursorToWindowPixel(window, 240, 423);
    Pause(500);
    end = FillEnd(window);
    EXPECT_GE(end, 77) << "a move without the button seeked";
    EXPECT_LE(end, 90) << "a move without the button seeked";
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&pid, 30), 0);
}

// One drag: the button goes down at a window pixel on empty space, the
// pointer moves by each step (waiting pause ms after each), and the window
// must end where the pointer's motion says; with check, also after every
// step. Returns false when it did not.
bool DragAndCheck(const std::string& id, Point grab, const std::vector<Point>& steps, int pause,
                  bool check, const std::string& what) {
    Geometry start = GeometryOf(id);
    MoveCursorToWindowPixel(id, grab.x, grab.y);
    Output("timeout 5 xdotool mousedown 1");
    int dx = 0, dy = 0;
    bool followed = true;
    for (size_t i = 0; i < steps.size(); i++) {
        Output("timeout 5 xdotool mousemove_relative --sync -- " + std::to_string(steps[i].x) +
               " " + std::to_string(steps[i].y));
        dx += steps[i].x;
        dy += steps[i].y;
        if (pause > 0) Pause(pause);
        if (check) {
            Geometry now = AwaitPosition(id, start.x + dx, start.y + dy);
            EXPECT_EQ(now.x - start.x, dx) << what << ", step " << i;
            EXPECT_EQ(now.y - start.y, dy) << what << ", step " << i;
            followed = followed && now.x == start.x + dx && now.y == start.y + dy;
        }
    }
    Geometry end = AwaitPosition(id, start.x + dx, start.y + dy);
    Point pointer = CursorPosition();
    Output("timeout 5 xdotool mouseup 1");
    Pause(150);
    EXPECT_EQ(end.x - start.x, dx) << what;
    EXPECT_EQ(end.y - start.y, dy) << what;
    EXPECT_EQ(pointer.x - end.x, grab.x) << what << ": the grabbed point left the pointer";
    EXPECT_EQ(pointer.y - end.y, grab.y) << what << ": the grabbed point left the pointer";
    return followed && end.x == start.x + dx && end.y == start.y + dy;
}

// The window follows a drag on empty space: slowly, step by step; in equal
// steps at two paces; and quickly, with moves that leave the window in one
// go (the pointer far outside it before the window moves), three times.
// After the release, moves without the button leave it where it is.
TEST_F(WineEndToEnd, SlowAndFastDragsMoveTheWindowWithThePointer) {
    directory = MakeDirectory(MouseTrackFrames);
    ASSERT_FALSE(directory.empty()) << "cannot make the program's directory";
    std::string window = StartAndAwaitPlayer(directory, &pid, picture);
    ASSERT_FALSE(window.empty()) << "the player was not drawn";

    DragAndCheck(window, {300, 200},
                 {{5, 0},
                  {0, 5},
                  {-3, -3},
                  {40, 10},
                  {-25, 30},
                  {1, 1},
                  {-60, -20},
                  {7, -4},
                  {0, -30},
                  {12, 12}},
                 0, true, "slow drag");
    for (int pause : {30, 400})
        DragAndCheck(window, {300, 200}, std::vector<Point>(5, {20, 10}), pause, false,
                     "five steps of (20,10) " + std::to_string(pause) + " ms apart");
    for (int round = 0; round < 3; round++) {
        int sign = round % 2 == 0 ? 1 : -1;
        DragAndCheck(window, {250, 100},
                     {{400 * sign, 300 * sign}, {30 * sign, 20 * sign}, {-10 * sign, 5 * sign}}, 0,
                     false, "fast drag out of the window, round " + std::to_string(round));
    }
    Geometry released = GeometryOf(window);
    Output("timeout 5 xdotool mousemove_relative --sync -- 30 30");
    Pause(300);
    Geometry after = GeometryOf(window);
    EXPECT_EQ(after.x, released.x) << "moved after the release";
    EXPECT_EQ(after.y, released.y) << "moved after the release";
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&pid, 30), 0);
}

// A click on each link hands its address to the desktop's browser: under
// Wine, ShellExecute's "open" of a web address goes to winebrowser, which
// runs xdg-open, here a stand-in first on PATH that writes the address down.
TEST_F(WineEndToEnd, LinksReachTheBrowser) {
    directory = MakeDirectory(MouseTrackFrames);
    ASSERT_FALSE(directory.empty()) << "cannot make the program's directory";
    std::string bin = directory + "/bin";
    std::filesystem::create_directory(bin);
    {
        std::ofstream opener(bin + "/xdg-open");
        opener << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << directory << "/opened.txt'\n";
    }
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    std::string window =
        StartAndAwaitPlayer(directory, &pid, picture, {"PATH=" + bin + ":" + Environment("PATH")});
    ASSERT_FALSE(window.empty()) << "the player was not drawn";
    const struct {
        Point spot;
        const char* address;
    } links[] = {
        {{150, 445}, "http://www.velmar.example/index.php?GO=mp3&ID=38"},
        {{475, 418}, "http://www.brindlex.example/"},
        {{440, 455}, "http://www.jx.example/"},
        {{410, 481}, "http://www.velmar.example/"},
    };
    std::string expected;
    for (const auto& link : links) {
        ClickOn(window, link.spot);
        expected += std::string(link.address) + "\n";
        std::string opened;
        for (int i = 0; i < 100 && opened != expected; i++) {
            Pause(100);
            opened = Output("cat '" + directory + "/opened.txt' 2>/dev/null");
        }
        EXPECT_EQ(opened, expected);
    }
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&pid, 30), 0);
}

// >> Under a window manager

// The Wine tests under openbox.
class WineEndToEndUnderWindowManager : public WineEndToEnd {
  protected:
    void SetUp() override {
        WineEndToEnd::SetUp();
        manager = StartWindowManager();
        ASSERT_TRUE(WindowManagerRunning()) << "openbox did not start";
    }
    void TearDown() override {
        WineEndToEnd::TearDown();
        StopWindowManager(&manager);
    }
    WindowManager manager = {0};
};

// The minimise control hides the window; the music goes on meanwhile and
// the player's time with it; restored, the window draws the player again,
// the time moved on. A and T put the window above the others and back.
TEST_F(WineEndToEndUnderWindowManager, MinimiseRestoreAndAlwaysOnTop) {
    directory = MakeDirectory(MouseTrackFrames);
    ASSERT_FALSE(directory.empty()) << "cannot make the program's directory";
    std::string window = StartAndAwaitPlayer(directory, &pid, picture);
    ASSERT_FALSE(window.empty()) << "the player was not drawn";

    PressKey(window, "a");
    EXPECT_TRUE(AwaitState(window, "_NET_WM_STATE_ABOVE", true)) << WindowState(window);
    PressKey(window, "t");
    EXPECT_TRUE(AwaitState(window, "_NET_WM_STATE_ABOVE", false)) << WindowState(window);

    int before = FillEnd(window);
    ClickOn(window, MinimiseSpot);
    EXPECT_TRUE(AwaitState(window, "_NET_WM_STATE_HIDDEN", true)) << WindowState(window);
    EXPECT_EQ(Output("timeout 5 xwininfo -id " + window).find("IsViewable"), std::string::npos)
        << "still on the screen";
    EXPECT_GT(LoudnessOfTheNext(directory, 3000), 300) << "the music stopped while minimised";
    EXPECT_EQ(AwaitExit(&pid, 0), -1) << "ended while minimised";

    Output("timeout 5 xdotool windowactivate " + window);
    EXPECT_TRUE(AwaitState(window, "_NET_WM_STATE_HIDDEN", false)) << WindowState(window);
    WindowPixels shown;
    bool drawn = false;
    for (int i = 0; i < 40 && !drawn; i++) {
        Pause(250);
        shown = ReadWindowPixels(window);
        drawn = shown.width == 500 && PictureMatch(shown, picture) > 0.95 &&
                DigitPixels(shown, picture, 48) > 20;
    }
    EXPECT_TRUE(drawn) << "the player is not drawn after the restore";
    // 3.5 s and more of the 99 s track went by: at least 8 columns of the bar.
    EXPECT_GE(FillEnd(window), before + 8) << "the player stood still while minimised";
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&pid, 30), 0);
}

} // namespace
