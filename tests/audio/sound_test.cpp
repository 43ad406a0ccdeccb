// sound_test.cpp - the fill loop, the volume ramp and the restart hand-over,
// on the null sound backend with the stand-in decoder.
#include "audio/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/levels.h"
#include "common/shared_values.h"
#include "platform/null/null_sound.h"
#include "platform/null/null_window.h"
#include "player/track.h"
#include "tests/support/doubles_decoder.h"

namespace {

constexpr int32_t FULL = 65536;
constexpr int32_t PAIRS = SOUND_BLOCK_BYTES / 4;

// A stream of count frames of one kind, with tags 1, 2, 3, ...
std::vector<uint8_t> MakeStream(int count, uint8_t kind, int32_t length = 100) {
    std::vector<uint8_t> stream;
    for (int i = 0; i < count; i++) AppendStandinFrame(stream, kind, (uint8_t)(i + 1), length);
    return stream;
}

// Some whole blocks of output.
using Blocks = std::vector<uint8_t>;

// Interleaved sample index of the output.
int16_t Sample(const Blocks& blocks, int index) {
    int16_t value;
    std::memcpy(&value, blocks.data() + 2 * index, 2);
    return value;
}

// The left and right samples of a pair, and the pairs in the output.
int16_t Left(const Blocks& blocks, int pair) {
    return Sample(blocks, 2 * pair);
}
int16_t Right(const Blocks& blocks, int pair) {
    return Sample(blocks, 2 * pair + 1);
}
int Pairs(const Blocks& blocks) {
    return (int)blocks.size() / 4;
}

// Fills count blocks, one FillBlocks call per block as the thread's regions would.
Blocks Fill(int count) {
    Blocks blocks((size_t)count * SOUND_BLOCK_BYTES, 0xEE);
    for (int i = 0; i < count; i++)
        FillBlocks(blocks.data() + (size_t)i * SOUND_BLOCK_BYTES, SOUND_BLOCK_BYTES);
    return blocks;
}

// Puts the cursor at the start of a stream, at full volume.
void PlayFrom(const std::vector<uint8_t>& stream, int32_t frame = 0) {
    PlaybackCursor.position.store(stream.data());
    PlaybackCursor.remaining.store((int32_t)stream.size());
    PlaybackCursor.frame.store(frame);
    FadeRamp.level.store(FULL);
    FadeRamp.step.store(1);
}

class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KeepRunning.store(1);
        AudioStream.decoder = CreateDecoder();
        AudioStream.frameInfo.pcmBytes = SOUND_BLOCK_BYTES;
        PlaybackCursor.position.store(nullptr);
        PlaybackCursor.remaining.store(0);
        PlaybackCursor.frame.store(0);
        FadeRamp.level.store(FULL);
        FadeRamp.step.store(1);
        FadeRamp.fadeInStep.store(1);
        BuildDecibelTable();
        ResetStandinDecodeCalls();
    }
};

// >> the ramp

// One row of the ramp table: 0 where a fade of that length is not used.
struct RampRow {
    int32_t frames;
    int32_t fadeOutStep;
    int32_t pairsToSilence;
    int32_t fadeInStep;
    int32_t pairsToFull;
};

// clang-format off
const RampRow RampTable[] = {
    // frames  out step  pairs to silence  in step  pairs to full volume
    {1,        -57,      1150,             57,      1150},
    {10,       -6,       10923,            6,       10923},
    {19,       0,        0,                3,       21846},
    {20,       -3,       21846,            0,       0},
    {32,       -2,       32768,            0,       0},
};
// clang-format on

TEST_F(SoundTest, FadeOutStepsAndPairsToSilence) {
    std::vector<uint8_t> stream = MakeStream(40, STANDIN_RAMP);
    for (const RampRow& row : RampTable) {
        if (row.fadeOutStep == 0) continue;
        SCOPED_TRACE(row.frames);
        PlayFrom(stream);
        RequestRestart(row.frames, 0, nullptr, 0, 0);
        EXPECT_EQ(FadeRamp.step.load(), row.fadeOutStep);
        EXPECT_EQ(FadeRamp.level.load(), FULL); // the fade starts from the present volume
        Blocks out = Fill(row.pairsToSilence / PAIRS + 2);
        // A left sample of -32768 stays non-zero down to level 1.
        int sounding = 0;
        while (sounding < Pairs(out) && Left(out, sounding) != 0) sounding++;
        EXPECT_EQ(sounding, row.pairsToSilence);
        for (int pair = sounding; pair < Pairs(out); pair++) ASSERT_EQ(Left(out, pair), 0);
        EXPECT_EQ(PlayingPosition(), nullptr);
    }
}

TEST_F(SoundTest, FadeInStepsAndPairsToFullVolume) {
    std::vector<uint8_t> stream = MakeStream(40, STANDIN_RAMP);
    for (const RampRow& row : RampTable) {
        if (row.fadeInStep == 0) continue;
        SCOPED_TRACE(row.frames);
        RequestRestart(0, row.frames, stream.data(), (int32_t)stream.size(), 0);
        EXPECT_EQ(FadeRamp.fadeInStep.load(), row.fadeInStep);
        Blocks out = Fill(row.pairsToFull / PAIRS + 2);
        // A right sample of 32767 keeps its value only at level 65536.
        int scaled = 0;
        while (scaled < Pairs(out) && Right(out, scaled) != 32767) scaled++;
        EXPECT_EQ(scaled, row.pairsToFull);
        // Full volume is reached inside a block; the rest of it is unscaled.
        EXPECT_NE(scaled % PAIRS, 0);
        for (int pair = scaled; pair < Pairs(out); pair++) {
            ASSERT_EQ(Right(out, pair), 32767);
            ASSERT_EQ(Left(out, pair), -32768);
        }
        EXPECT_EQ(FadeRamp.level.load(), FULL);
    }
}

TEST_F(SoundTest, RampScalesBothChannelsByTheSameLevel) {
    std::vector<uint8_t> stream = MakeStream(4, STANDIN_TAGGED);
    PlayFrom(stream);
    // Below full volume the ramp runs even with step 0.
    FadeRamp.level.store(FULL / 2);
    FadeRamp.step.store(0);
    Blocks half = Fill(1);
    EXPECT_EQ(Left(half, 0), 50);   // tag 1: 100 x 0.5
    EXPECT_EQ(Right(half, 0), -50); // -100 x 0.5
    EXPECT_EQ(Left(half, PAIRS - 1), 50);
    FadeRamp.step.store(-1);
    Blocks out = Fill(1);
    EXPECT_EQ(Left(out, 0), 100); // tag 2: 200 x 0.5
    EXPECT_EQ(Right(out, 0), -100);
    EXPECT_EQ(Left(out, PAIRS - 1), (200 * (FULL / 2 - (PAIRS - 1))) >> 16);
    EXPECT_EQ(Right(out, PAIRS - 1), (-200 * (FULL / 2 - (PAIRS - 1))) >> 16);
    EXPECT_EQ(FadeRamp.level.load(), FULL / 2 - PAIRS);
}

// >> the hand-over

TEST_F(SoundTest, RequestTakenOnlyAtABlockStartAfterTheFadeOut) {
    std::vector<uint8_t> first = MakeStream(20, STANDIN_RAMP);
    std::vector<uint8_t> second = MakeStream(4, STANDIN_TAGGED);
    PlayFrom(first, 500);
    RequestRestart(10, 0, second.data(), (int32_t)second.size(), 77);
    EXPECT_TRUE(RestartPending());
    // 10,923 pairs: 9 whole blocks and 555 pairs of the tenth fade out.
    Fill(9);
    EXPECT_EQ(PlayingPosition(), first.data() + 9 * 100);
    EXPECT_GT(FadeRamp.level.load(), 0);
    Fill(1); // the level reaches 0 inside this block: nothing is taken yet
    EXPECT_EQ(FadeRamp.level.load(), 0);
    EXPECT_EQ(PlayingPosition(), first.data() + 10 * 100);
    EXPECT_EQ(PlayingFrame(), 510);
    EXPECT_TRUE(RestartPending());
    Blocks out = Fill(1); // taken at this block's start, decoded at full volume
    EXPECT_FALSE(RestartPending());
    EXPECT_EQ(PlayingPosition(), second.data() + 100);
    EXPECT_EQ(PlaybackCursor.remaining.load(), (int32_t)second.size() - 100);
    EXPECT_EQ(PlayingFrame(), 78);
    EXPECT_EQ(Left(out, 0), 100);
}

TEST_F(SoundTest, RequestIsNotTakenWhileTheRampRuns) {
    std::vector<uint8_t> first = MakeStream(6, STANDIN_TAGGED);
    std::vector<uint8_t> second = MakeStream(6, STANDIN_TAGGED);
    // Fading in (step > 0), and at full volume: a pending request waits.
    struct {
        int32_t level;
        int32_t step;
    } const states[] = {{0, 6}, {FULL, 1}, {FULL, 0}, {100, -6}};
    for (const auto& state : states) {
        SCOPED_TRACE(state.level);
        PlayFrom(first);
        RequestRestart(10, 0, second.data(), (int32_t)second.size(), 0);
        FadeRamp.level.store(state.level);
        FadeRamp.step.store(state.step);
        Fill(1);
        EXPECT_EQ(PlayingPosition(), first.data() + 100);
    }
}

TEST_F(SoundTest, RequestWithoutStartLetsTheCursorFallToNull) {
    std::vector<uint8_t> stream = MakeStream(10, STANDIN_RAMP);
    PlayFrom(stream, 40);
    RequestRestart(1, 0, nullptr, 0, 0); // 1150 pairs: silent within the first block
    Fill(1);
    EXPECT_EQ(PlayingPosition(), stream.data() + 100);
    int32_t newest = LevelHistory.newestRow.load();
    int32_t calls = StandinDecodeCalls();
    Blocks out = Fill(3);
    EXPECT_EQ(PlayingPosition(), nullptr);
    EXPECT_EQ(PlayingFrame(), 0);
    EXPECT_EQ(PlaybackCursor.remaining.load(), 0);
    for (int pair = 0; pair < Pairs(out); pair++) ASSERT_EQ(Left(out, pair), 0);
    // Silent blocks are neither decoded nor analysed.
    EXPECT_EQ(StandinDecodeCalls(), calls);
    EXPECT_EQ(LevelHistory.newestRow.load(), newest);
    // A request with a start, when it comes, is taken at the next block.
    RequestRestart(0, 0, stream.data(), (int32_t)stream.size(), 0);
    Blocks resumed = Fill(1);
    EXPECT_EQ(PlayingPosition(), stream.data() + 100);
    EXPECT_EQ(Left(resumed, 0), -32768);
}

TEST_F(SoundTest, CutThenRestartPlaysTheNewPositionAtFullVolumeFromTheNextBlock) {
    std::vector<uint8_t> first = MakeStream(10, STANDIN_TAGGED);
    std::vector<uint8_t> second = MakeStream(10, STANDIN_TAGGED, 200);
    PlayFrom(first);
    Fill(2);
    RequestRestart(0, 0, second.data() + 400, (int32_t)second.size() - 400, 2);
    EXPECT_EQ(FadeRamp.level.load(), 0);
    EXPECT_EQ(FadeRamp.step.load(), -FULL);
    Blocks out = Fill(2);
    EXPECT_EQ(Left(out, 0), 300); // tag 3: the frame at byte 400
    EXPECT_EQ(Left(out, PAIRS), 400);
    EXPECT_EQ(PlayingFrame(), 4);
    EXPECT_EQ(FadeRamp.level.load(), FULL);
}

TEST_F(SoundTest, TakingARestartResetsTheDecoder) {
    // No reservoir, overlap or filter history of the old position is kept;
    // a start with 4 bytes or fewer left plays nothing and resets nothing.
    std::vector<uint8_t> stream = MakeStream(4, STANDIN_TAGGED);
    struct {
        int32_t bytes;
        bool reset;
    } const cases[] = {{(int32_t)stream.size(), true}, {5, true}, {4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::memset((void*)AudioStream.decoder, 0x5A, sizeof(Mp3Decoder));
        RequestRestart(0, 0, stream.data(), c.bytes, 0);
        Fill(1);
        const uint8_t* record = (const uint8_t*)AudioStream.decoder;
        uint8_t expected = c.reset ? 0 : 0x5A;
        EXPECT_TRUE(std::all_of(record, record + sizeof(Mp3Decoder),
                                [expected](uint8_t byte) { return byte == expected; }));
    }
}

TEST_F(SoundTest, LaterRequestReplacesAnEarlierOneNotYetTaken) {
    std::vector<uint8_t> first = MakeStream(4, STANDIN_TAGGED);
    std::vector<uint8_t> second = MakeStream(4, STANDIN_TAGGED, 300);
    PlayFrom(first);
    RequestRestart(32, 0, nullptr, 0, 0);
    RequestRestart(0, 0, second.data(), (int32_t)second.size(), 9);
    Fill(1);
    EXPECT_EQ(PlayingPosition(), second.data() + 300);
    EXPECT_EQ(PlayingFrame(), 10);
}

// >> the track and its frames

TEST_F(SoundTest, EndOfTrackEndsPlaybackWithFrameZero) {
    // The remainder holds 4 bytes or fewer, or no complete frame: playback ends
    // instead of decoding nothing at every block.
    struct Case {
        const char* name;
        std::vector<uint8_t> tail;
    };
    std::vector<uint8_t> truncated;
    AppendStandinFrame(truncated, STANDIN_TAGGED, 9, 100);
    truncated.resize(60);
    const Case cases[] = {
        {"four bytes", {1, 2, 3, 4}},
        {"nothing", {}},
        {"no frame", std::vector<uint8_t>(300, 0x55)},
        {"truncated frame", truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> stream = MakeStream(2, STANDIN_TAGGED);
        stream.insert(stream.end(), c.tail.begin(), c.tail.end());
        PlayFrom(stream, 1000);
        Blocks out = Fill(3);
        EXPECT_EQ(Left(out, PAIRS), 200);
        EXPECT_EQ(PlayingPosition(), nullptr);
        EXPECT_EQ(PlayingFrame(), 0);
        for (int pair = 2 * PAIRS; pair < Pairs(out); pair++) ASSERT_EQ(Left(out, pair), 0);
    }
}

TEST_F(SoundTest, DamagedHeaderIsSkippedAsTheFrameWalkSkippedIt) {
    // Frames 1 to 3, a damaged frame (a header the walk rejected, holding a
    // frame the decoder would take), frames 4 and 5; the walk went on at 4.
    std::vector<uint8_t> stream = MakeStream(3, STANDIN_TAGGED);
    const int32_t damaged = (int32_t)stream.size();
    stream.insert(stream.end(), 20, 0xEE);
    AppendStandinFrame(stream, STANDIN_TAGGED, 99);
    const int32_t resumed = (int32_t)stream.size();
    for (uint8_t tag : {4, 5}) AppendStandinFrame(stream, STANDIN_TAGGED, tag);
    TrackImage = {stream.data(), (int32_t)stream.size()};
    TrackGaps[0] = {damaged, resumed};
    TrackGapCount = 1;
    AudioStream.decoder->reservoirLength = 77;
    PlayFrom(stream, 10);
    Blocks out = Fill(5);
    for (int block = 0; block < 5; block++) EXPECT_EQ(Left(out, block * PAIRS), 100 * (block + 1));
    EXPECT_EQ(PlayingFrame(), 15); // the damaged frame is not counted, as in the walk
    EXPECT_EQ(AudioStream.decoder->reservoirLength, 0); // no bytes of the lost frame expected
    // A gap right at the end ends playback.
    TrackGaps[0] = {resumed + 100, (int32_t)stream.size() - 2};
    PlayFrom(stream, 0);
    Fill(5);
    EXPECT_EQ(PlayingPosition(), stream.data() + resumed + 100);
    Fill(1);
    EXPECT_EQ(PlayingPosition(), nullptr);
    TrackGapCount = 0;
    TrackImage = {nullptr, 0};
}

TEST_F(SoundTest, FrameWithoutAudioIsSkippedAsSilence) {
    std::vector<uint8_t> stream;
    AppendStandinFrame(stream, STANDIN_TAGGED, 1);
    stream.insert(stream.end(), 7, 0x00); // bytes before the next frame are skipped with it
    AppendStandinFrame(stream, STANDIN_NO_AUDIO, 2);
    AppendStandinFrame(stream, STANDIN_TAGGED, 3);
    PlayFrom(stream);
    Fill(1);
    int32_t newest = LevelHistory.newestRow.load();
    Blocks out = Fill(1);
    EXPECT_EQ(PlayingPosition(), stream.data() + 207);
    EXPECT_EQ(PlayingFrame(), 2);
    for (int pair = 0; pair < PAIRS; pair++) ASSERT_EQ(Left(out, pair), 0);
    for (int32_t magnitude : AudioStream.frameInfo.bandMagnitude) EXPECT_EQ(magnitude, 0);
    EXPECT_EQ(AudioStream.frameInfo.pcmBytes, SOUND_BLOCK_BYTES);
    EXPECT_EQ(LevelHistory.newestRow.load(), newest); // not analysed
    Blocks next = Fill(1);
    EXPECT_EQ(Left(next, 0), 300);
}

// A frame the decoder reports at another rate than the track's (one the
// walks' gaps did not take out) is no part of the music: a silent block, never
// sound at the wrong speed.
TEST_F(SoundTest, FrameOfAnotherRateThanTheTracksPlaysAsSilence) {
    std::vector<uint8_t> stream = MakeStream(3, STANDIN_TAGGED); // 44100 Hz frames
    PlayFrom(stream);
    int32_t newest = LevelHistory.newestRow.load();
    TrackSampleRate = 48000;
    Blocks out = Fill(1);
    TrackSampleRate = 44100;
    EXPECT_EQ(PlayingFrame(), 1);
    for (int pair = 0; pair < PAIRS; pair++) {
        ASSERT_EQ(Left(out, pair), 0);
        ASSERT_EQ(Right(out, pair), 0);
    }
    EXPECT_EQ(LevelHistory.newestRow.load(), newest); // not analysed
    Blocks next = Fill(1);
    EXPECT_EQ(Left(next, 0), 200);
}

TEST_F(SoundTest, FadeOutEndsOverFramesWithoutAudio) {
    // A silent block counts toward the fade as its pairs would have, so that a
    // stretch of frames that give no audio cannot hold a fade-out open.
    std::vector<uint8_t> stream = MakeStream(100, STANDIN_NO_AUDIO);
    PlayFrom(stream);
    RequestRestart(10, 0, nullptr, 0, 0);
    Fill(10); // 11,520 pairs > 10,923
    EXPECT_EQ(FadeRamp.level.load(), 0);
    Fill(1);
    EXPECT_EQ(PlayingPosition(), nullptr);
}

TEST_F(SoundTest, FrameShorterThanABlockLeavesTheRestSilent) {
    std::vector<uint8_t> stream = MakeStream(2, STANDIN_SHORT);
    PlayFrom(stream);
    Blocks out = Fill(1);
    EXPECT_EQ(Left(out, 575), 100);
    for (int pair = 576; pair < PAIRS; pair++) ASSERT_EQ(Left(out, pair), 0);
}

TEST_F(SoundTest, DecodedBlocksFeedTheAnalysis) {
    std::vector<uint8_t> stream = MakeStream(3, STANDIN_TAGGED);
    PlayFrom(stream);
    int32_t newest = LevelHistory.newestRow.load();
    Fill(2);
    EXPECT_EQ(LevelHistory.newestRow.load(), (newest + 62) % 64);
    for (int32_t magnitude : AudioStream.frameInfo.bandMagnitude)
        EXPECT_EQ(magnitude, StandinMagnitude(2));
}

TEST_F(SoundTest, FillBlocksIgnoresLessThanOneBlock) {
    std::vector<uint8_t> stream = MakeStream(3, STANDIN_TAGGED);
    PlayFrom(stream);
    std::vector<uint8_t> region(SOUND_BLOCK_BYTES + 100, 0xEE);
    FillBlocks(region.data(), SOUND_BLOCK_BYTES - 4);
    EXPECT_EQ(region[0], 0xEE);
    EXPECT_EQ(PlayingPosition(), stream.data());
    FillBlocks(region.data(), SOUND_BLOCK_BYTES + 100); // one block; the rest is untouched
    EXPECT_EQ(PlayingPosition(), stream.data() + 100);
    EXPECT_EQ(region[SOUND_BLOCK_BYTES], 0xEE);
}

// >> the thread's turn over the buffer

class StreamingTurnTest : public SoundTest {
  protected:
    void SetUp() override {
        SoundTest::SetUp();
        NullSoundFailLock(false);
        const SoundFormat format = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16};
        AudioStream.device = CreateSoundDevice(nullptr, &format);
        AudioStream.bufferBytes = SOUND_BLOCK_BYTES * SOUND_BUFFER_BLOCKS;
        AudioStream.buffer =
            CreateSoundBuffer(AudioStream.device, &format, (uint32_t)AudioStream.bufferBytes);
        ASSERT_NE(AudioStream.buffer, nullptr);
        AudioStream.writeCursor = 0;
        stream = MakeStream(40, STANDIN_TAGGED);
        PlayFrom(stream);
    }
    void TearDown() override { NullSoundFailLock(false); }
    // The first left sample of a block of the ring.
    int16_t RingBlock(int block) {
        const uint8_t* ring = NullSoundRing(nullptr);
        int16_t value;
        std::memcpy(&value, ring + block * SOUND_BLOCK_BYTES, 2);
        return value;
    }
    std::vector<uint8_t> stream;
};

TEST_F(StreamingTurnTest, FillsTheWholeBlocksThePlayCursorHasLeft) {
    NullSoundSetPlayCursor(3 * SOUND_BLOCK_BYTES + 1000);
    StreamingTurn();
    EXPECT_EQ(AudioStream.writeCursor, 3 * SOUND_BLOCK_BYTES);
    EXPECT_EQ(RingBlock(0), 100);
    EXPECT_EQ(RingBlock(2), 300);
    EXPECT_EQ(RingBlock(3), 0); // the block being played is not touched
    StreamingTurn();            // nothing new: no lock
    EXPECT_EQ(NullSoundUnlockCount(), 1u);
}

TEST_F(StreamingTurnTest, SpanAcrossTheEndOfTheBufferIsFilledInTwoRegions) {
    AudioStream.writeCursor = 14 * SOUND_BLOCK_BYTES;
    NullSoundSetPlayCursor(2 * SOUND_BLOCK_BYTES);
    StreamingTurn();
    EXPECT_EQ(AudioStream.writeCursor, 2 * SOUND_BLOCK_BYTES);
    EXPECT_EQ(RingBlock(14), 100);
    EXPECT_EQ(RingBlock(15), 200);
    EXPECT_EQ(RingBlock(0), 300);
    EXPECT_EQ(RingBlock(1), 400);
    EXPECT_EQ(PlayingPosition(), stream.data() + 400);
}

TEST_F(StreamingTurnTest, FailedLockSkipsTheRegionAndMovesOn) {
    NullSoundFailLock(true);
    NullSoundSetPlayCursor(2 * SOUND_BLOCK_BYTES);
    StreamingTurn();
    EXPECT_EQ(AudioStream.writeCursor, 2 * SOUND_BLOCK_BYTES);
    EXPECT_EQ(RingBlock(0), 0);
    EXPECT_EQ(PlayingPosition(), stream.data()); // nothing was decoded
    NullSoundFailLock(false);
    NullSoundSetPlayCursor(3 * SOUND_BLOCK_BYTES);
    StreamingTurn();
    EXPECT_EQ(RingBlock(0), 0);
    EXPECT_EQ(RingBlock(2), 100);
}

// >> start and stop

// Like the program, the sound path never frees its thread: the ended threads
// of earlier tests stay reachable here (a plain array, which outlives the
// static destructors that the leak check follows).
PlatformThread* EndedThreads[16];
int EndedThreadCount = 0;

class StartSoundTest : public SoundTest {
  protected:
    void SetUp() override {
        SoundTest::SetUp();
        NullResetWindow();
        RegisterWindowClass("musicdisc", DefaultWindowProcedure, 0x1337);
        MainWindow = CreateMainWindow("musicdisc", "disc", 0, 0, 500, 500);
        AudioStream.buffer = nullptr;
        if (AudioStream.thread && EndedThreadCount < 16)
            EndedThreads[EndedThreadCount++] = AudioStream.thread;
        AudioStream.thread = nullptr;
        for (int32_t& peak : PeakLevels) peak = 1234;
    }
    void TearDown() override {
        KeepRunning.store(0);
        StopSound();
        NullSoundFailDevice(false);
        NullSoundFailBuffer(false);
        NullSoundFailLock(false);
        MainWindow = nullptr;
    }
};

TEST_F(StartSoundTest, FailuresShowTheirMessageAndEndTheProgram) {
    struct Case {
        void (*fail)(bool);
        const char* message; // null: no message
    };
    const Case cases[] = {
        {NullSoundFailDevice, "Cannot initialize sound device!"},
        {NullSoundFailBuffer, "Cannot initialize sound buffer!"},
        {NullSoundFailLock, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message ? c.message : "lock");
        NullWindow.messageBoxes.clear();
        KeepRunning.store(1);
        AudioStream.thread = nullptr;
        c.fail(true);
        StartSound();
        c.fail(false);
        EXPECT_EQ(KeepRunning.load(), 0);
        EXPECT_EQ(AudioStream.thread, nullptr);
        if (c.message) {
            ASSERT_EQ(NullWindow.messageBoxes.size(), 1u);
            EXPECT_EQ(NullWindow.messageBoxes[0].text, c.message);
            EXPECT_EQ(NullWindow.messageBoxes[0].caption, "Ouch!");
            EXPECT_EQ(NullWindow.messageBoxes[0].type, MB_ICONERROR);
            EXPECT_TRUE(NullWindow.messageBoxes[0].ownedByWindow);
        } else {
            EXPECT_TRUE(NullWindow.messageBoxes.empty());
        }
        // The decoder and the analysis are set up before the device is opened.
        EXPECT_NE(AudioStream.decoder, nullptr);
        EXPECT_EQ(PeakLevels[5], 0);
        EXPECT_EQ(DecibelTable[1000], 12078);
    }
    StopSound(); // nothing to stop or wait for
}

// The device and the buffer are opened at the track's own rate, whatever it
// is: a 48 kHz track opened at 44100 Hz played 8.8 % slow.
TEST_F(StartSoundTest, OpensTheDeviceAndTheBufferAtTheTracksRate) {
    for (int32_t rate : {48000, 32000, 44100}) {
        SCOPED_TRACE(rate);
        KeepRunning.store(1);
        TrackSampleRate = rate;
        StartSound();
        EXPECT_EQ(KeepRunning.load(), 1);
        EXPECT_EQ(NullSoundDeviceRate(), (uint32_t)rate);
        EXPECT_NE(AudioStream.buffer, nullptr);
        KeepRunning.store(0);
        StopSound();
        EXPECT_TRUE(NullSoundClosed());
        if (AudioStream.thread && EndedThreadCount < 16)
            EndedThreads[EndedThreadCount++] = AudioStream.thread;
        AudioStream.thread = nullptr;
    }
    TrackSampleRate = 44100;
}

TEST_F(StartSoundTest, PlaysSilenceThenTheStreamTheThreadDecodes) {
    std::vector<uint8_t> stream = MakeStream(40, STANDIN_TAGGED);
    RequestRestart(0, 0, stream.data(), (int32_t)stream.size(), 0);
    StartSound();
    ASSERT_EQ(KeepRunning.load(), 1);
    ASSERT_NE(AudioStream.thread, nullptr);
    EXPECT_TRUE(NullSoundPlaying());
    EXPECT_EQ(AudioStream.bufferBytes, 73728);

    // A listener: the 16 blocks in the buffer first, silent, then frame after frame.
    constexpr int BLOCKS = 24;
    std::vector<uint8_t> heard((size_t)BLOCKS * SOUND_BLOCK_BYTES);
    uint32_t got = 0;
    for (int spin = 0; got < heard.size() && spin < 20000; spin++) {
        got +=
            NullSoundPlay(heard.data() + got, (uint32_t)std::min<size_t>(2048, heard.size() - got));
        SleepMilliseconds(1);
    }
    ASSERT_EQ(got, heard.size());
    for (int block = 0; block < BLOCKS; block++) {
        int16_t first, last;
        std::memcpy(&first, heard.data() + (size_t)block * SOUND_BLOCK_BYTES, 2);
        std::memcpy(&last, heard.data() + (size_t)(block + 1) * SOUND_BLOCK_BYTES - 4, 2);
        int16_t expected = block < SOUND_BUFFER_BLOCKS ? 0 : (int16_t)((block - 15) * 100);
        EXPECT_EQ(first, expected) << block;
        EXPECT_EQ(last, expected) << block;
    }

    KeepRunning.store(0);
    StopSound();
    EXPECT_FALSE(NullSoundPlaying());
    EXPECT_TRUE(WaitForThread(AudioStream.thread, 0));
    EXPECT_TRUE(NullSoundClosed());
    EXPECT_EQ(AudioStream.buffer, nullptr);
    EXPECT_EQ(AudioStream.device, nullptr);
}

TEST_F(StartSoundTest, AThreadThatHasNotEndedKeepsTheBufferItWritesTo) {
    std::vector<uint8_t> stream = MakeStream(40, STANDIN_TAGGED);
    RequestRestart(0, 0, stream.data(), (int32_t)stream.size(), 0);
    StartSound();
    ASSERT_EQ(KeepRunning.load(), 1);

    // Still asked to run, the thread outlives the wait: the buffer stops but
    // stays, since the thread may lock it at any moment.
    StopSound();
    EXPECT_FALSE(NullSoundPlaying());
    EXPECT_FALSE(NullSoundClosed());
    EXPECT_NE(AudioStream.buffer, nullptr);

    KeepRunning.store(0);
    ASSERT_TRUE(WaitForThread(AudioStream.thread, 2000));
    StopSound();
    EXPECT_TRUE(NullSoundClosed());
}

// Ended before a block with sound was written (a quit while the first
// start is still pending, as the loading leaves it: a cut to silence), the
// thread has no sound to wait for and ends while the device plays on, before
// it has played a block of the ring's silence. The device here plays four
// bytes at a time, so a thread that waited for any stretch of silence to be
// heard ends only once it has been played.
TEST_F(StartSoundTest, EndedBeforeAnySoundTheThreadWaitsForNoSilence) {
    std::vector<uint8_t> stream = MakeStream(40, STANDIN_TAGGED);
    RequestRestart(0, 0, stream.data(), (int32_t)stream.size(), 0);
    StartSound();
    ASSERT_EQ(KeepRunning.load(), 1);
    KeepRunning.store(0);
    uint32_t played = 0;
    while (!WaitForThread(AudioStream.thread, 0) && played < 8 * SOUND_BLOCK_BYTES) {
        played += NullSoundPlay(nullptr, 4);
        SleepMilliseconds(1);
    }
    EXPECT_LT(played, (uint32_t)SOUND_BLOCK_BYTES) << "the thread waited for silence to be heard";
    EXPECT_TRUE(WaitForThread(AudioStream.thread, 2000));
    StopSound();
    EXPECT_TRUE(NullSoundClosed());
}

TEST_F(StartSoundTest, AfterAFadeToSilenceTheEndingThreadLeavesOnlySilence) {
    std::vector<uint8_t> stream = MakeStream(60, STANDIN_TAGGED);
    RequestRestart(0, 0, stream.data(), (int32_t)stream.size(), 0);
    StartSound();
    ASSERT_EQ(KeepRunning.load(), 1);

    // A listener that hears one block at a time, at about the pace of sound.
    std::vector<uint8_t> block(SOUND_BLOCK_BYTES);
    bool playOn = false;
    auto hearBlock = [&]() {
        uint32_t got = 0;
        for (int spin = 0; got < block.size() && spin < 20000; spin++) {
            const uint32_t piece = (uint32_t)std::min<size_t>(2048, block.size() - got);
            got += playOn ? NullSoundPlayOn(block.data() + got, piece)
                          : NullSoundPlay(block.data() + got, piece);
            if (got < block.size()) SleepMilliseconds(1);
        }
        bool silent = true;
        for (uint8_t byte : block) silent = silent && byte == 0;
        return silent;
    };
    // The 16 silent blocks, some music, then the quit's fade-out to silence.
    for (int i = 0; i < SOUND_BUFFER_BLOCKS + 4; i++) hearBlock();
    RequestRestart(4, 0, nullptr, 0, 0);
    for (int i = 0; i < 2 * SOUND_BUFFER_BLOCKS && PlayingPosition(); i++) hearBlock();
    ASSERT_EQ(PlayingPosition(), nullptr);

    // The thread ends, and the device plays on whatever the ring holds while
    // the main thread is busy elsewhere: the rest of the fade, then silence,
    // never the ring's old music again.
    KeepRunning.store(0);
    playOn = true;
    bool silence = false;
    for (int i = 0; i < 3 * SOUND_BUFFER_BLOCKS; i++) {
        const bool silent = hearBlock();
        SCOPED_TRACE(i);
        if (silence) {
            EXPECT_TRUE(silent) << "sound after silence";
        }
        silence = silence || silent;
        SleepMilliseconds(20);
    }
    EXPECT_TRUE(silence);
    EXPECT_TRUE(WaitForThread(AudioStream.thread, 2000));
    StopSound();
}

} // namespace
