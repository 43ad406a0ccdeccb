// streaming_tsan_test.cpp - playback under a storm of random commands: the
// real streaming thread fills the null backend's buffer, a listener thread
// plays it, and the main thread drives the player and reads what the scenes
// read. Built with -DMUSICDISC_SANITIZE=thread it shows that the two threads
// share nothing but atomics and the ring; in every build it shows that no
// command sequence leaves the player stuck or the cursor outside the track.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/levels.h"
#include "audio/sound.h"
#include "common/shared_values.h"
#include "platform/null/null_sound.h"
#include "player/player.h"
#include "player/track.h"
#include "tests/support/doubles_decoder.h"

namespace {

constexpr int TRACK_FRAMES = 3000;
constexpr int FRAME_BYTES = 100;

// Makes a track of stand-in frames with its section and seek tables.
std::vector<uint8_t> MakeTrack() {
    std::vector<uint8_t> image;
    for (int i = 0; i < TRACK_FRAMES; i++)
        AppendStandinFrame(image, STANDIN_TAGGED, (uint8_t)(i % 200 + 1), FRAME_BYTES);
    TrackImage.data = image.data();
    TrackImage.length = (int32_t)image.size();
    TrackEnd = TrackImage.length;
    TotalFrames = TRACK_FRAMES;
    for (int k = 0; k < SECTION_COUNT; k++)
        SectionTable[k] = {250 * k, 19, "section", 250 * k * FRAME_BYTES};
    for (int k = 0; k < SEEK_POINT_COUNT; k++) {
        SeekTable.frame[k] = k * TRACK_FRAMES / SEEK_POINT_COUNT;
        SeekTable.byteOffset[k] = SeekTable.frame[k] * FRAME_BYTES;
    }
    return image;
}

// Runs the main loop's player turn until done() or about ten seconds.
template <typename Done> bool TurnUntil(Done done) {
    for (int turn = 0; turn < 10000 && !done(); turn++) {
        UpdatePlayer();
        SleepMilliseconds(1);
    }
    return done();
}

// The hand-over state, for a failure message.
std::string Describe() {
    std::ostringstream out;
    out << "state " << PlayerState << " pending " << RestartPending() << " level "
        << FadeRamp.level.load() << " step " << FadeRamp.step.load() << " fadeIn "
        << FadeRamp.fadeInStep.load() << " start " << (const void*)RestartRequest.start.load()
        << " position " << (const void*)PlayingPosition() << " remaining "
        << PlaybackCursor.remaining.load() << " playing " << NullSoundPlaying();
    return out.str();
}

TEST(StreamingStress, RandomCommandsDuringPlayback) {
    std::vector<uint8_t> image = MakeTrack();
    KeepRunning.store(1);
    StartPlaybackAt(0, 0, 0, PS_STARTING); // as loading leaves it
    StartSound();
    ASSERT_EQ(KeepRunning.load(), 1);

    std::atomic<bool> listening{true};
    std::thread listener([&listening] {
        std::vector<uint8_t> heard(2048);
        while (listening.load()) {
            NullSoundPlay(heard.data(), (uint32_t)heard.size());
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });

    const int32_t commands[] = {CMD_PLAY, CMD_PAUSE, CMD_PREVIOUS, CMD_NEXT, CMD_STOP, CMD_SEEK, 0};
    std::mt19937 random(1234);
    std::vector<int32_t> allBands(LEVEL_BANDS, 1);
    const int32_t timeWeights[] = {4, 2, 1, 0};
    float levelSum = 0;
    for (int i = 0; i < 3000; i++) {
        int32_t command = commands[random() % std::size(commands)];
        if (command == CMD_SEEK) command += (int32_t)(random() % SEEK_POINT_COUNT);
        PlayerCommand(command);
        for (int turns = (int)(random() % 4); turns >= 0; turns--) {
            UpdatePlayer();
            // What the frame composition and the scenes read.
            levelSum += QueryBandLevel(timeWeights, 0, allBands.data());
            levelSum += (float)VisibleWaveform.load()[(int)(random() % WAVEFORM_POINTS)].load();
            levelSum += (float)FadeRamp.level.load();
            const uint8_t* position = PlayingPosition();
            ASSERT_TRUE(position == nullptr ||
                        (position >= image.data() && position <= image.data() + image.size()));
            ASSERT_GE(PlayerState, PS_STARTING);
            ASSERT_LE(PlayerState, PS_STOPPED);
            if (random() % 3 == 0) SleepMilliseconds(random() % 3);
        }
    }
    EXPECT_GE(levelSum, 0.0f);

    // Whatever came before, play starts the sound again and close ends the program.
    PlayerCommand(CMD_STOP);
    int32_t before = PlayerState;
    ASSERT_TRUE(TurnUntil([] { return PlayingPosition() == nullptr; })) << before << Describe();
    PlayerCommand(CMD_PLAY);
    ASSERT_TRUE(TurnUntil([] { return PlayerState == PS_PLAYING; })) << Describe();
    ;
    int32_t frame = PlayerPosition.currentFrame;
    ASSERT_TRUE(TurnUntil([frame] { return PlayerPosition.currentFrame > frame + 20; }));
    PlayerCommand(CMD_CLOSE);
    ASSERT_TRUE(TurnUntil([] { return KeepRunning.load() == 0; }));

    StopSound();
    EXPECT_TRUE(WaitForThread(AudioStream.thread, 1000));
    listening.store(false);
    listener.join();
}

} // namespace
