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
// or in the named one inside it; its output goes to wine.log.
pid_t StartDisc(const std::string& directory, const char* workingDirectory = nullptr) {
    std::string wine = Environment("MUSICDISC_WINE");
    std::string program = directory + "/musicdisc.exe";
    std::string log = directory + "/wine.log";
    std::string working = workingDirectory ? directory + "/" + workingDirectory : directory;
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(working.c_str()) != 0) _exit(126);
        setenv("HOME", (directory + "/home").c_str(), 1);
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

} // namespace
