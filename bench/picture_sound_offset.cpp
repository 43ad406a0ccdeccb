// picture_sound_offset.cpp - how far the scenes' response runs ahead of (or
// behind) the sound as it is heard. The disc's own sound path (the ring, the
// streaming thread, the level analysis, the platform's sound device) plays a
// track of short bursts between silences through a sound server; this program
// watches the newest row of the level history, which every scene reads when
// it draws, and at the same time reads the server's monitor through parec.
// For each burst it prints when the levels rose and when the sound reached
// the monitor, on one clock; the picture follows the levels at the main
// loop's next frame (one loop turn: the 10 ms sleep and a draw).
//
// usage: picture_sound_offset TRACK.mp3 SECONDS   (PULSE_SERVER names the server)
// bench/picture_sound_offset.sh makes the track and the private server.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio/levels.h"
#include "audio/sound.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds since the program started.
Clock::time_point Started = Clock::now();
double Now() {
    return std::chrono::duration<double>(Clock::now() - Started).count();
}

// A sample at or above this is sound; a burst starts after half a second
// below it.
constexpr int SOUND_THRESHOLD = 2000;
constexpr int QUIET_PAIRS = 22050;
// A band level at or above this (-24 dB on the analysis scale) is the
// scenes' response to a burst.
constexpr int LEVEL_THRESHOLD = 16384;

std::vector<double> SoundOnsets; // monitor times, seconds (reader thread)
std::vector<double> LevelOnsets; // level-history times, seconds (main thread)
std::atomic<bool> MonitorRunning{true};

// Reads the monitor from parec and notes when each burst arrived: the time
// a chunk was read, less the pairs in it after the burst's first sample.
void ReadMonitor() {
    FILE* parec = popen("parec --device=disc.monitor --format=s16le --rate=44100 "
                        "--channels=2 --raw --latency-msec=5 2>/dev/null",
                        "r");
    if (!parec) {
        fprintf(stderr, "picture_sound_offset: parec could not be started\n");
        return;
    }
    int16_t chunk[512];
    int64_t quietPairs = QUIET_PAIRS;
    while (MonitorRunning.load()) {
        size_t samples = fread(chunk, sizeof chunk[0], 512, parec);
        double arrived = Now();
        if (samples == 0) break;
        size_t pairs = samples / 2;
        for (size_t i = 0; i < pairs; i++) {
            bool loud = std::abs(chunk[2 * i]) >= SOUND_THRESHOLD ||
                        std::abs(chunk[2 * i + 1]) >= SOUND_THRESHOLD;
            if (loud && quietPairs >= QUIET_PAIRS)
                SoundOnsets.push_back(arrived - (double)(pairs - i) / 44100.0);
            quietPairs = loud ? 0 : quietPairs + 1;
        }
    }
    pclose(parec);
}

// The loudest band of the newest row of the level history.
int NewestLevel() {
    int row = LevelHistory.newestRow.load();
    int loudest = 0;
    for (int band = 0; band < LEVEL_BANDS; band++) {
        int level = LevelHistory.rows[row][band].load();
        if (level > loudest) loudest = level;
    }
    return loudest;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: picture_sound_offset TRACK.mp3 SECONDS\n");
        return 2;
    }
    FILE* file = fopen(argv[1], "rb");
    if (!file) {
        fprintf(stderr, "picture_sound_offset: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> track;
    uint8_t part[65536];
    for (size_t got; (got = fread(part, 1, sizeof part, file)) > 0;)
        track.insert(track.end(), part, part + got);
    fclose(file);
    double seconds = atof(argv[2]);

    std::thread monitor(ReadMonitor);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    StartSound();
    if (!AudioStream.thread) return 1;
    RequestRestart(0, 1, track.data(), (int32_t)track.size(), 0);

    // The main loop's view: the newest levels, looked at every millisecond.
    bool quiet = true;
    int quietLooks = 0;
    while (Now() < seconds) {
        int level = NewestLevel();
        if (level >= LEVEL_THRESHOLD) {
            if (quiet) LevelOnsets.push_back(Now());
            quiet = false;
            quietLooks = 0;
        } else if (++quietLooks > 500) {
            quiet = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    RequestRestart(1, 0, nullptr, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    StopSound();
    MonitorRunning.store(false);
    monitor.join();

    // Each burst heard, with the level rise nearest to it.
    std::vector<double> offsets;
    for (double heard : SoundOnsets) {
        double nearest = 1e9;
        for (double shown : LevelOnsets)
            if (std::abs(shown - heard) < std::abs(nearest - heard)) nearest = shown;
        if (std::abs(nearest - heard) > 1.0) continue;
        offsets.push_back((nearest - heard) * 1000.0);
        printf("burst heard at %7.3f s, levels rose at %7.3f s: %+6.0f ms\n", heard, nearest,
               offsets.back());
    }
    if (offsets.empty()) {
        printf("no burst was both heard and shown (%zu heard, %zu shown)\n", SoundOnsets.size(),
               LevelOnsets.size());
        return 1;
    }
    double sum = 0, least = offsets[0], most = offsets[0];
    for (double offset : offsets) {
        sum += offset;
        if (offset < least) least = offset;
        if (offset > most) most = offset;
    }
    printf("levels against sound over %zu bursts: mean %+.0f ms (from %+.0f to %+.0f); "
           "negative: the picture runs ahead\n",
           offsets.size(), sum / (double)offsets.size(), least, most);
    return 0;
}
