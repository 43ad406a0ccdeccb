// quit_end_to_end_test.cpp - how the real program ends, read from what it
// played: its sound on SDL's disk driver, which writes what the device is
// handed as it is handed, at the pace of sound. What the program plays
// between the quit and its end is therefore how long it took to end, in
// bytes of sound rather than by the clock.
//
// Q, Escape while stopped and a close while stopped or paused end the
// program at once: nothing more is waited for, since every sound written has
// been heard (or, for Q while playing, is cut). The close control while
// playing fades the sound out over 32 frames and ends once that fade has
// been heard whole, waiting for no more than the sound written and not yet
// heard; the window goes as soon as nothing more is drawn.
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "tests/support/disc_process.h"

namespace {

// Bytes of the disc's ring: 16 blocks of 4608 bytes, 0.42 s of sound.
constexpr long RING_BYTES = 16 * 4608;
// The most a quit that waits for no sound plays after the key: four device
// buffers of 4096 pairs (0.37 s). The main loop's turn and the closing of the
// device take one or two, a busy machine's slower turn one more; a wait for a
// fixed time beyond the ring was five or six (0.46 to 0.56 s).
constexpr long AT_ONCE_BYTES = 4 * 4096 * 4;
// Bytes of the quit's fade-out: 32 frames of 1152 pairs.
constexpr long QUIT_FADE_BYTES = 32 * 4608;
// Bytes of one second of sound.
constexpr long SECOND_BYTES = 44100 * 4;
// The close control, at the top right of the player picture.
constexpr int CLOSE_X = 483, CLOSE_Y = 17;

// True while the program runs; an ended one is left for AwaitExit to collect.
bool Running(pid_t pid) {
    siginfo_t info = {};
    return waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// The size of a file, or -1.
long SizeOf(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? (long)status.st_size : -1;
}

// The offset just past the last non-zero sample pair of the bytes, or 0.
long SoundEnd(const std::vector<uint8_t>& bytes) {
    long end = (long)bytes.size() / 4 * 4;
    while (end >= 4 && !(bytes[end - 1] | bytes[end - 2] | bytes[end - 3] | bytes[end - 4]))
        end -= 4;
    return end;
}

// The largest magnitude of the 16-bit samples in bytes [from, to).
int Peak(const std::vector<uint8_t>& bytes, long from, long to) {
    int peak = 0;
    for (long i = from < 0 ? 0 : from & ~1L; i + 1 < to && i + 1 < (long)bytes.size(); i += 2) {
        int sample = (int16_t)(bytes[i] | bytes[i + 1] << 8);
        peak = std::max(peak, sample < 0 ? -sample : sample);
    }
    return peak;
}

// The offset of the first non-zero sample pair of the bytes, or their size.
long SoundStart(const std::vector<uint8_t>& bytes) {
    long start = 0;
    while (start + 4 <= (long)bytes.size() &&
           !(bytes[start] | bytes[start + 1] | bytes[start + 2] | bytes[start + 3]))
        start += 4;
    return start;
}

// Waits up to a minute until the recording's last second is sound, still
// going on (playing), or until it has been silent for a ring's length past
// its last sound (after a pause or a stop: every block written has been
// heard); false when it never does.
bool AwaitRecordingTail(const std::string& path, bool sound) {
    return PollUntil(
        [&] {
            std::vector<uint8_t> bytes = ReadWholeFile(path);
            long size = (long)bytes.size() / 4 * 4, end = SoundEnd(bytes);
            if (end == 0) return false;
            if (!sound) return size - end >= RING_BYTES;
            return size - SoundStart(bytes) >= SECOND_BYTES && size - end < RING_BYTES;
        },
        60);
}

// One way of ending the program.
struct QuitCase {
    const char* what;   // for messages
    const char* before; // key pressed first ("" for none): "space" pauses, "v" stops
    const char* key;    // the quit's key; null: a click on the close control
    bool fadeHeard;     // the program ends once its fade-out has been heard
    int diskDelay;      // SDL_DISKAUDIODELAY in ms (0: the disk driver's real-time pace)
};
void PrintTo(const QuitCase& c, std::ostream* out) {
    *out << c.what;
}
// A device that plays at under a quarter of the pace of sound: 4096 pairs
// (92.9 ms) every 400 ms. A wait for the fade measured in time instead of
// sound ends long before the fade has been heard.
constexpr int SLOW_DEVICE_MS = 400;
// clang-format off
const QuitCase Cases[] = {
//   what                                        before   key       fadeHeard  diskDelay
    {"Q while paused",                           "space", "q",      false,     0},
    {"Escape while stopped",                     "v",     "Escape", false,     0},
    {"the close control while stopped",          "v",     nullptr,  false,     0},
    {"the close control while paused",           "space", nullptr,  false,     0},
    {"Q while playing",                          "",      "q",      false,     0},
    {"the close control while playing",          "",      nullptr,  true,      0},
    {"the close control playing on a slow device", "",    nullptr,  true,      SLOW_DEVICE_MS},
};
// clang-format on

// A case's name: the words of what, each capitalised ("QWhilePaused").
std::string CaseName(const ::testing::TestParamInfo<QuitCase>& info) {
    std::string name;
    bool wordStart = true;
    for (const char* p = info.param.what; *p; p++) {
        if (*p == ' ') {
            wordStart = true;
            continue;
        }
        name += wordStart ? (char)toupper((unsigned char)*p) : *p;
        wordStart = false;
    }
    return name;
}

// Each case runs the program once, on its own (tests/shell/CMakeLists.txt
// registers each as a ctest entry of its own, which ctest may run side by side).
class Quit : public ::testing::TestWithParam<QuitCase> {
  protected:
    void TearDown() override { EndDisc(&disc, HasFailure()); }
    DiscProcess disc = {0, ""};
};

TEST_P(Quit, EndsAtOnceOrOnceItsFadeHasBeenHeard) {
    const QuitCase& c = GetParam();
    disc = StartDisc(MakeDirectory(1200), c.diskDelay);
    std::string audio = disc.directory + "/" + DiscAudioFile;
    std::string window = AwaitWindow(DiscTitle);
    ASSERT_FALSE(window.empty()) << "no window titled " << DiscTitle;
    ASSERT_TRUE(AwaitRecordingTail(audio, true)) << "no sound";
    if (*c.before) {
        PressKey(window, c.before);
        ASSERT_TRUE(AwaitRecordingTail(audio, false)) << "no silence after " << c.before;
    }

    // The quit, and how much the device played until the program ended.
    long atQuit = SizeOf(audio);
    if (c.key) {
        PressKey(window, c.key);
    } else {
        MoveCursorToWindowPixel(window, CLOSE_X, CLOSE_Y);
        atQuit = SizeOf(audio);
        Output("timeout 5 xdotool mousedown 1 mouseup 1");
    }
    // The window goes before the program ends: while the fade is still
    // being heard, it is no longer there.
    bool goneWhileRunning = false;
    for (int i = 0; i < 1000 && Running(disc.pid); i++) {
        std::string info = Output("timeout 5 xwininfo -id " + window + " 2>&1");
        if (info.find("IsViewable") == std::string::npos && Running(disc.pid)) {
            goneWhileRunning = true;
            break;
        }
        Pause(5);
    }
    ASSERT_EQ(AwaitExit(&disc), 0);
    std::vector<uint8_t> recording = ReadWholeFile(audio);
    long played = (long)recording.size() - atQuit;
    long soundEnd = SoundEnd(recording);
    printf("%s: %ld bytes (%ld ms) played after the quit; the sound ended %ld bytes before "
           "the end\n",
           c.what, played, played * 1000 / SECOND_BYTES, (long)recording.size() - soundEnd);
    fflush(stdout); // before the next run forks
    if (!c.fadeHeard) {
        EXPECT_LE(played, AT_ONCE_BYTES) << "the program waited for sound after " << c.what;
        return;
    }
    // Its fade, heard whole: past the quit it went on for the fade's
    // length, ending in sound so quiet that it was faded, not cut.
    EXPECT_GE(soundEnd - atQuit, QUIT_FADE_BYTES) << "the fade was cut short";
    int before = Peak(recording, atQuit - SECOND_BYTES, atQuit);
    int last = Peak(recording, soundEnd - 4608, soundEnd);
    EXPECT_LE(last * 16, before) << "the sound did not fade: it ends at " << last << " of "
                                 << before;
    // And then it ended, having waited for no more than it had written:
    // after the fade, less than a ring's length of silence.
    EXPECT_LE((long)recording.size() - soundEnd, RING_BYTES)
        << "the program waited after its fade had been heard";
    EXPECT_TRUE(goneWhileRunning) << "the window stayed until the program ended";
}

INSTANTIATE_TEST_SUITE_P(Quit, Quit, ::testing::ValuesIn(Cases), CaseName);

} // namespace
