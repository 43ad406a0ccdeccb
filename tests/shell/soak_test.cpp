// soak_test.cpp - the real program under wrong files and under a long random
// drive, in a virtual X server with its sound on SDL's disk driver.
//
// Wrong files in the track's place (a directory, a named pipe, random bytes,
// a single-channel track) each end the program with an "Ouch!" box and a
// non-zero status, and not a sample is played; a track with one damaged
// header plays on past it.
//
// The soak: a made track plays for a minute while 10,000 random keys (every
// key of the table but those that end or hide the program), clicks on the
// controls and the progress bar, and drags (with D pressed while dragging)
// reach the window. Built with ThreadSanitizer it must stay quiet; the window
// answers throughout (D changes its size within seconds after every tenth of
// the drive) and Q ends it with status 0. It runs in the ThreadSanitizer build
// only (label "soak"); elsewhere it is skipped.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "tests/support/disc_process.h"

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool ThreadSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool ThreadSanitizerBuild = true;
#else
constexpr bool ThreadSanitizerBuild = false;
#endif
#else
constexpr bool ThreadSanitizerBuild = false;
#endif

// The window's width as xwininfo reports it.
int WidthOf(const std::string& id) {
    return NumberAfter(Output("timeout 5 xwininfo -id " + id), "Width:");
}

// Ends a program that is still running when a test stops early, and removes
// its directory.
class Soak : public ::testing::Test {
  protected:
    void SetUp() override {
        // Mesa's software rasteriser renders on threads of its own whose
        // locking ThreadSanitizer cannot see (the library is not
        // instrumented); drawn on the program's own thread, every report is
        // about the program.
        setenv("LP_NUM_THREADS", "0", 1);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    }
    void TearDown() override { EndDisc(&disc, HasFailure()); }
    DiscProcess disc = {0, ""};
};

// >> wrong files

// Puts a wrong file under the track's name in directory.
void MakeWrongTrack(const std::string& directory, const std::string& shape) {
    std::string track = directory + "/" + DiscTrackName;
    if (shape == "directory") {
        ASSERT_EQ(mkdir(track.c_str(), 0700), 0);
    } else if (shape == "named pipe") {
        ASSERT_EQ(mkfifo(track.c_str(), 0600), 0);
    } else if (shape == "random bytes") {
        std::vector<uint8_t> bytes(3 << 20);
        std::mt19937 random(38);
        for (uint8_t& b : bytes) b = (uint8_t)random();
        FILE* file = fopen(track.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    } else { // a single-channel track, as the encoder makes it
        std::string command = "dd if=/dev/urandom bs=4 count=44100 2>/dev/null | lame --quiet -r "
                              "-s 44.1 --bitwidth 16 -m m -b 64 - '" +
                              track + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
}

TEST_F(Soak, WrongFilesEndWithABoxAndPlayNothing) {
    for (const char* shape : {"directory", "named pipe", "random bytes", "single channel"}) {
        SCOPED_TRACE(shape);
        std::string directory = MakeDirectory(0);
        MakeWrongTrack(directory, shape);
        disc = StartDisc(directory);
        std::string box = AwaitWindow("Ouch!");
        ASSERT_FALSE(box.empty()) << "no message box";
        Output("timeout 5 xdotool key --window " + box + " Return");
        int status = AwaitExit(&disc);
        EXPECT_GT(status, 0);
        EXPECT_LT(status, 128); // an exit status, not a crash or a kill
        EXPECT_FALSE(HoldsSound(directory + "/" + DiscAudioFile));
        EndDisc(&disc, HasFailure());
    }
}

TEST_F(Soak, TrackWithOneDamagedHeaderPlaysPastIt) {
    // 600 frames (about 16 s); the header of frame 100 gets bit-rate index 0.
    std::string directory = MakeDirectory(600);
    std::string track = directory + "/" + DiscTrackName;
    std::vector<uint8_t> bytes = ReadWholeFile(track);
    ASSERT_GT(bytes.size(), 100000u);
    // The made track: 192 kbit/s frames of 626 or 627 bytes after an Info frame;
    // find the header of frame 100 by walking the padding bits.
    size_t at = 0;
    for (int frame = 0; frame < 100; frame++) {
        int length = 192000 * 144 / 44100 + ((bytes[at + 2] >> 1) & 1);
        at += (size_t)length;
        ASSERT_EQ(bytes[at], 0xFF) << frame;
    }
    bytes[at + 2] &= 0x0F;
    FILE* file = fopen(track.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    disc = StartDisc(directory);
    std::string window = AwaitWindowOf(disc.pid, DiscTitle);
    ASSERT_FALSE(window.empty());
    // Past frame 100 (2.6 s) by some seconds: it still plays.
    std::string audio = directory + "/" + DiscAudioFile;
    std::vector<uint8_t> heard;
    PollUntil(
        [&] {
            heard = ReadWholeFile(audio);
            return heard.size() >= 176400u * 6;
        },
        60);
    ASSERT_GE(heard.size(), 176400u * 6);
    // No restart at the damage: a stretch heard at 5 s is music and was not
    // heard before, as it would be when the track looped from its start.
    const size_t at5 = 176400 * 5, stretch = 8192;
    std::vector<uint8_t> later(heard.begin() + at5, heard.begin() + at5 + stretch);
    EXPECT_TRUE(std::any_of(later.begin(), later.end(), [](uint8_t b) { return b != 0; }));
    EXPECT_EQ(std::search(heard.begin(), heard.begin() + at5, later.begin(), later.end()),
              heard.begin() + at5);
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&disc), 0);
}

// >> the soak

// One event of the drive as xdotool script lines; dragging tells whether the
// button is held on empty space.
std::string RandomEvent(std::mt19937& random, const std::string& window, bool* dragging) {
    static const char* const keys[] = {"space", "Left", "Right", "y", "z", "b", "a", "t", "c",
                                       "d",     "h",    "k",     "n", "s", "v", "x", "j", "1"};
    // Controls that neither end nor hide the program: play, pause, previous, next, stop.
    static const int controls[][2] = {{128, 478}, {164, 478}, {90, 478}, {244, 478}, {203, 478}};
    auto move = [&](int x, int y) {
        return "mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
               "\n";
    };
    if (*dragging) {
        int choice = (int)(random() % 4);
        if (choice == 0) {
            *dragging = false;
            return "mouseup 1\n";
        }
        if (choice == 1) return "key --delay 1 d\n"; // D while dragging does nothing
        return "mousemove_relative -- " + std::to_string((int)(random() % 21) - 10) + " " +
               std::to_string((int)(random() % 21) - 10) + "\n";
    }
    switch (random() % 10) {
    case 0:
    case 1:
    case 2:
    case 3:
        return "key --delay 1 " + std::string(keys[random() % std::size(keys)]) + "\n";
    case 4:
    case 5: {
        const int* control = controls[random() % std::size(controls)];
        return move(control[0], control[1]) + "click --delay 1 1\n";
    }
    case 6: // the progress bar
        return move(23 + (int)(random() % 242), 423) + "click --delay 1 1\n";
    case 7: // anywhere in the scene or on the frame
        return move(20 + (int)(random() % 400), 40 + (int)(random() % 360)) + "click --delay 1 1\n";
    default: // press on empty space: the start of a drag
        *dragging = true;
        return move(150 + (int)(random() % 100), 150 + (int)(random() % 100)) + "mousedown 1\n";
    }
}

TEST_F(Soak, TenThousandRandomEventsOverAMinuteOfPlayback) {
    if (!ThreadSanitizerBuild) GTEST_SKIP() << "the soak runs in the ThreadSanitizer build";
    // 2300 frames: a minute of music that also loops once. A click on a link
    // finds a stand-in xdg-open first on the path.
    std::string directory = MakeDirectory(2300);
    std::string bin = directory + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    FILE* opener = fopen((bin + "/xdg-open").c_str(), "w");
    ASSERT_NE(opener, nullptr);
    fputs("#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/opened\"\n", opener);
    fclose(opener);
    chmod((bin + "/xdg-open").c_str(), 0700);
    std::string path = bin + ":" + getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    disc = StartDisc(directory);
    std::string window = AwaitWindowOf(disc.pid, DiscTitle);
    ASSERT_FALSE(window.empty());
    Output("timeout 5 xdotool windowfocus --sync " + window);
    std::mt19937 random(1234);
    const int events = 10000, rounds = 10;
    auto started = std::chrono::steady_clock::now();
    bool dragging = false;
    for (int round = 0; round < rounds; round++) {
        // One tenth of the drive, paced to about six seconds.
        std::string script;
        for (int i = 0; i < events / rounds; i++)
            script += RandomEvent(random, window, &dragging) + "sleep 0.005\n";
        if (dragging) script += "mouseup 1\n";
        dragging = false;
        std::string drive = disc.directory + "/drive.xdo";
        FILE* file = fopen(drive.c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs(script.c_str(), file);
        fclose(file);
        Output("timeout 60 xdotool '" + drive + "' 2>/dev/null");
        ASSERT_EQ(waitpid(disc.pid, nullptr, WNOHANG), 0) << "the program ended in round " << round;
        // The window answers: once it is back on the screen (drags walk it
        // about), the events still queued are handled (the size has stood
        // for a second) and a click on empty space has ended any drag, D
        // changes its size within seconds.
        // (The program may still carry out drag moves queued before the
        // move, so the move is waited for a few seconds at most.)
        Output("timeout 5 xdotool windowmove " + window + " 100 0");
        PollUntil(
            [&] {
                Geometry at = GeometryOf(window);
                return at.x == 100 && at.y == 0;
            },
            5);
        Output("timeout 5 xdotool mousemove --window " + window + " 200 200 click 1");
        int width = WidthOf(window);
        for (int steady = 0, i = 0; steady < 4 && i < 80; i++) {
            Pause(250);
            int now = WidthOf(window);
            steady = now == width ? steady + 1 : 0;
            width = now;
        }
        Output("timeout 5 xdotool windowfocus --sync " + window + " key d 2>/dev/null");
        EXPECT_TRUE(PollUntil([&] { return WidthOf(window) != width; }, 30))
            << "no answer after round " << round;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    printf("soak: %d events in %.1f s\n", events, seconds);
    std::string audio = disc.directory + "/" + DiscAudioFile;
    EXPECT_GT(ReadWholeFile(audio).size(), 176400u * 40); // the sound ran all along
    PressKey(window, "q");
    EXPECT_EQ(AwaitExit(&disc), 0);
    std::string log = Output("cat '" + disc.directory + "/disc.log'");
    EXPECT_EQ(log.find("ThreadSanitizer"), std::string::npos) << log;
}

} // namespace
