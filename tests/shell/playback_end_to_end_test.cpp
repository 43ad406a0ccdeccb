// playback_end_to_end_test.cpp - what the real program plays, sample for
// sample. The program runs in a virtual X server with a short generated
// track, its sound recorded by SDL's disk driver, which writes exactly the
// bytes the device is handed. One run is driven through a pause, a resume, a
// jump to the second section and the end of the track; then every stretch of
// the recording is checked against build/mp3decode's output for the same
// bytes of the track, scaled by the volume ramp the sound unit applies.
//
// Every transition is found in the recorded samples, never by the clock:
// keys are pressed once the recording shows what came before them, and the
// recording is cut into stretches where it stops matching what was expected.
// A restart resets the decoder, so the sound after a resume or a jump is
// compared with mp3decode's output for the track from that frame's first
// byte on, which also starts from a fresh decoder.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "player/track.h"
#include "tests/support/disc_process.h"
#include "tests/support/pcm_samples.h"

namespace {

// >> the track and the ramps

// Samples in one block: one decoded frame of 1152 stereo pairs.
constexpr int64_t BLOCK_PAIRS = 1152;
constexpr int64_t BLOCK_SAMPLES = 2 * BLOCK_PAIRS;
// The second section's first frame, and a track that ends 80 frames after it.
constexpr int32_t SECOND_SECTION_FRAME = SectionStartFrames[1];
constexpr int32_t TRACK_FRAMES = SECOND_SECTION_FRAME + 80;
// Full volume in 16.16.
constexpr int32_t FULL_VOLUME = 65536;
// The ramp steps the sound unit takes for a fade of n frames.
constexpr int32_t FadeOutStep(int32_t frames) {
    return -1 - FULL_VOLUME / (frames * 1152);
}
constexpr int32_t FadeInStep(int32_t frames) {
    return FULL_VOLUME / (frames * 1152) + 1;
}
constexpr int32_t PAUSE_STEP = FadeOutStep(10);  // pause and section jump: 10 frames
constexpr int32_t RESUME_STEP = FadeInStep(10);  // resume: 10 frames
constexpr int32_t SECTION_STEP = FadeInStep(19); // a section's fade-in: 19 frames
static_assert(PAUSE_STEP == -6 && RESUME_STEP == 6 && SECTION_STEP == 3);
// Pairs a 10-frame fade-out from full volume lasts: after that many, silence.
constexpr int64_t PAUSE_FADE_PAIRS = (FULL_VOLUME + -PAUSE_STEP - 1) / -PAUSE_STEP;
static_assert(PAUSE_FADE_PAIRS == 10923);
// Blocks after a restart that are checked to be past its fade-in and to
// play at full volume.
constexpr int64_t RESUME_CHECK_BLOCKS = 12;
// Blocks the recording may grow by while the drive waits for one step: far
// more than any step takes (the longest, about 110 blocks, holds the rest of
// the track), so only a program that does not do what was asked runs out.
constexpr int64_t STEP_BLOCKS = 3000;
// SDL_DISKAUDIODELAY: the disk driver's pause after each device buffer of
// 4096 pairs (92.9 ms of sound). 40 ms plays about twice as fast as real
// time. (5 ms, right for a 512-pair buffer, plays a 4096-pair one 18 times as
// fast: the device then takes 7 of the ring's 16 blocks between two of the
// streaming thread's 10 ms turns, and a thread a little late lets it play
// old blocks again.) The streaming thread was measured to keep up at about 5
// times real time on 2 cores beside 6 busy loops, at normal priority and in
// the sanitizer build, so twice leaves a wide margin.
constexpr int DISK_AUDIO_DELAY_MS = 40;

// The byte offset of every frame of the file, from a frame at its start.
std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& file) {
    std::vector<size_t> offsets;
    for (size_t p = 0; int32_t n = FrameBytes(file, p); p += (size_t)n) offsets.push_back(p);
    return offsets;
}

// source from sample from on, count samples, scaled pair by pair as the sound
// unit ramps a block: both samples of a pair by (sample x level) >> 16, then
// level moves by step; above 65535 it is held at 65536, below 0 at 0.
Samples Ramped(const Samples& source, int64_t from, int64_t count, int32_t level, int32_t step) {
    Samples out;
    for (int64_t i = from; i + 1 < from + count && i + 1 < (int64_t)source.size(); i += 2) {
        out.push_back((int16_t)((source[i] * level) >> 16));
        out.push_back((int16_t)((source[i + 1] * level) >> 16));
        level += step;
        if (level > FULL_VOLUME - 1) level = FULL_VOLUME;
        if (level < 0) level = 0;
    }
    return out;
}

// >> the recording

// One stretch of whole blocks that are all silent, or all not.
struct BlockRun {
    bool silent;    // every sample of these blocks is 0
    int64_t blocks; // blocks in the run
};

// The sample index in the recording where frame 0 of the track begins:
// found by the first sound, as the track's own first sound lies as far into
// its first frame. -1 while nothing has sounded.
int64_t MusicStart(const Samples& recording, const Samples& track) {
    auto heard = std::find_if(recording.begin(), recording.end(), [](int16_t s) { return s != 0; });
    auto sounds = std::find_if(track.begin(), track.end(), [](int16_t s) { return s != 0; });
    if (heard == recording.end() || sounds == track.end()) return -1;
    return (heard - recording.begin()) - (sounds - track.begin());
}

// True when block b of the recording (counted from start) is all zeros.
bool SilentBlock(const Samples& recording, int64_t start, int64_t b) {
    const int16_t* p = recording.data() + start + b * BLOCK_SAMPLES;
    return std::all_of(p, p + BLOCK_SAMPLES, [](int16_t s) { return s == 0; });
}

// Whole blocks of the recording from start on.
int64_t WholeBlocks(const Samples& recording, int64_t start) {
    return start < 0 ? 0 : ((int64_t)recording.size() - start) / BLOCK_SAMPLES;
}

// The recording from start on as runs of silent and sounding blocks.
std::vector<BlockRun> BlockRuns(const Samples& recording, int64_t start) {
    std::vector<BlockRun> runs;
    for (int64_t b = 0; b < WholeBlocks(recording, start); b++) {
        bool silent = SilentBlock(recording, start, b);
        if (runs.empty() || runs.back().silent != silent) runs.push_back({silent, 0});
        runs.back().blocks++;
    }
    return runs;
}

// The runs as text, for messages: "57 sound, 12 silent, ...".
std::string RunsText(const std::vector<BlockRun>& runs) {
    std::string text;
    for (const BlockRun& run : runs)
        text += (text.empty() ? "" : ", ") + std::to_string(run.blocks) +
                (run.silent ? " silent" : " sound");
    return text.empty() ? "nothing" : text;
}

// Index of the first of count samples where a and b differ; count when none.
int64_t FirstDifference(const int16_t* a, const int16_t* b, int64_t count) {
    return std::mismatch(a, a + count, b).first - a;
}

// >> one driven run

// One step of the drive: when the recording holds at least `runs` runs of
// blocks, the last of them at least `blocks` long, the key is pressed.
struct DriveStep {
    int runs;          // runs counted from the music's start: sound, silence, sound, ...
    int64_t blocks;    // blocks the last of those runs must have
    const char* key;   // xdotool key name
    const char* after; // what the recording shows by then
};
// clang-format off
const DriveStep Drive[] = {
//   runs  blocks  key      after
    {1,    40,     "space", "40 blocks of music from the start"},
    {2,    2,      "space", "the pause's silence"},
    {3,    15,     "Right", "15 blocks after the resume"},
    {7,    8,      "q",     "the jump, the end of the track and 8 blocks from its start again"},
};
// clang-format on

// Where the recording changes from one stretch to the next, in blocks from
// the music's start; -1 where it was not found.
struct Landmarks {
    int64_t pauseFade = -1;   // first block unlike the track: the pause's fade-out
    int64_t resumed = -1;     // first sounding block after the pause
    int32_t frozenFrame = -1; // the frame the resume restarted at
    int64_t jumpFade = -1;    // first block unlike the resumed sound: the jump's fade-out
    int64_t jumped = -1;      // first sounding block after the jump
    int64_t startedOver = -1; // first sounding block after the end of the track
};

// Everything one run gave, shared by the tests below.
struct PlaybackRun {
    std::string directory;       // where the program ran
    std::string driveProblem;    // why the drive stopped early; "" when it went through
    int exitStatus = -1;         // the program's exit status after Q
    std::vector<uint8_t> file;   // the track file
    std::vector<size_t> offsets; // byte offset of every frame of it
    Samples track;               // mp3decode of the whole file
    Samples recording;           // what the program played
    int64_t musicStart = -1;     // sample of the recording where frame 0 begins
    Samples resumedTrack;        // mp3decode from the frozen frame on
    Samples sectionTrack;        // mp3decode from the second section's first frame on
    Landmarks at;                // the transitions found
};
PlaybackRun* OneRun = nullptr;

// mp3decode of the track from frame `from` on (the bytes from its header to
// the end of the file), without the silent blocks mp3decode writes for first
// frames that give no audio (the program plays those as silence before the
// sound); empty when the command fails.
Samples DecodeFrom(PlaybackRun* run, int32_t from) {
    std::string input = run->directory + "/from_" + std::to_string(from) + ".mp3";
    std::string output = input + ".raw";
    std::ofstream(input, std::ios::binary)
        .write((const char*)run->file.data() + run->offsets[(size_t)from],
               (std::streamsize)(run->file.size() - run->offsets[(size_t)from]));
    std::string command =
        std::string(TEST_BINARY_DIR) + "/mp3decode '" + input + "' '" + output + "' 2>/dev/null";
    if (system(command.c_str()) != 0) return {};
    Samples decoded = SamplesOf(ReadWholeFile(output));
    size_t silent = 0;
    while (silent + BLOCK_SAMPLES <= decoded.size() &&
           std::all_of(decoded.begin() + (int64_t)silent,
                       decoded.begin() + (int64_t)(silent + BLOCK_SAMPLES),
                       [](int16_t v) { return v == 0; })) {
        silent += BLOCK_SAMPLES;
    }
    decoded.erase(decoded.begin(), decoded.begin() + (int64_t)silent);
    return decoded;
}

// The block b of the recording, counted from the music's start.
const int16_t* RecordedBlock(const PlaybackRun& run, int64_t b) {
    return run.recording.data() + run.musicStart + b * BLOCK_SAMPLES;
}

// The first block from `from` on unlike `expected` laid from block `from`;
// -1 when the recording ends first.
int64_t FirstUnlike(const PlaybackRun& run, int64_t from, const Samples& expected) {
    for (int64_t b = from; b < WholeBlocks(run.recording, run.musicStart); b++) {
        int64_t at = (b - from) * BLOCK_SAMPLES;
        if (at + BLOCK_SAMPLES > (int64_t)expected.size() ||
            FirstDifference(RecordedBlock(run, b), expected.data() + at, BLOCK_SAMPLES) <
                BLOCK_SAMPLES)
            return b;
    }
    return -1;
}

// The frame the resume restarted at. Past its fade-in the resumed sound is
// the track itself but for the decoder's rounding, so the frame of the block
// RESUME_CHECK_BLOCKS after the resume is the track frame closest to it; the
// restart lies that many frames before (one more when the restart's first
// frame gave no audio). The one whose fresh decoding matches exactly is taken.
int32_t FindFrozenFrame(PlaybackRun* run) {
    int64_t probe = run->at.resumed + RESUME_CHECK_BLOCKS;
    if (probe >= WholeBlocks(run->recording, run->musicStart)) return -1;
    int64_t bestDistance = INT64_MAX;
    int32_t best = -1;
    int64_t frames = (int64_t)run->track.size() / BLOCK_SAMPLES;
    for (int32_t frame = 0; frame <= probe && frame < frames; frame++) {
        int64_t distance = 0;
        const int16_t* heard = RecordedBlock(*run, probe);
        const int16_t* track = run->track.data() + frame * BLOCK_SAMPLES;
        for (int64_t i = 0; i < BLOCK_SAMPLES; i++) distance += std::abs(heard[i] - track[i]);
        if (distance < bestDistance) bestDistance = distance, best = frame;
    }
    for (int32_t skipped = 0; skipped <= 1; skipped++) {
        int32_t frame = best - (int32_t)RESUME_CHECK_BLOCKS - skipped;
        if (frame < 0) continue;
        Samples decoded = DecodeFrom(run, frame);
        Samples expected = Ramped(decoded, 0, RESUME_CHECK_BLOCKS * BLOCK_SAMPLES, 0, RESUME_STEP);
        if ((int64_t)expected.size() == RESUME_CHECK_BLOCKS * BLOCK_SAMPLES &&
            FirstUnlike(*run, run->at.resumed, expected) == run->at.resumed + RESUME_CHECK_BLOCKS) {
            run->resumedTrack = decoded;
            return frame;
        }
    }
    return -1;
}

// Finds the transitions. The sounding stretches begin where the silences
// between them end (the drive made exactly three of those); the fade-outs
// begin where the recording stops being what the stretch before plays.
void FindLandmarks(PlaybackRun* run) {
    Landmarks& at = run->at;
    std::vector<int64_t> starts;
    int64_t block = 0;
    for (const BlockRun& blocks : BlockRuns(run->recording, run->musicStart)) {
        starts.push_back(block);
        block += blocks.blocks;
    }
    if (starts.size() > 2) at.resumed = starts[2];
    if (starts.size() > 4) at.jumped = starts[4];
    if (starts.size() > 6) at.startedOver = starts[6];
    at.pauseFade = FirstUnlike(*run, 0, run->track);
    if (at.resumed >= 0) at.frozenFrame = FindFrozenFrame(run);
    if (at.frozenFrame >= 0) {
        Samples resumed =
            Ramped(run->resumedTrack, 0, (int64_t)run->resumedTrack.size(), 0, RESUME_STEP);
        at.jumpFade = FirstUnlike(*run, at.resumed, resumed);
    }
    if (at.jumped >= 0) run->sectionTrack = DecodeFrom(run, SECOND_SECTION_FRAME);
}

// Waits until the recording shows what the step waits for; the problem, or
// "". It fails when the recording goes past the step, when it grows by
// STEP_BLOCKS blocks without showing it, or when it stops growing for 30 s.
std::string AwaitRecording(PlaybackRun* run, const DriveStep& step) {
    std::string path = run->directory + "/" + DiscAudioFile;
    int64_t first = -1, seen = 0;
    for (auto grown = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - grown < std::chrono::seconds(30);
         Pause(PollMilliseconds)) {
        Samples recording = SamplesOf(ReadWholeFile(path));
        int64_t start = MusicStart(recording, run->track);
        int64_t blocks = WholeBlocks(recording, start);
        if (first < 0) first = blocks;
        if (blocks > seen) grown = std::chrono::steady_clock::now(), seen = blocks;
        std::vector<BlockRun> runs = BlockRuns(recording, start);
        if ((int)runs.size() >= step.runs && runs[(size_t)step.runs - 1].blocks >= step.blocks)
            return "";
        if ((int)runs.size() > step.runs || blocks - first > STEP_BLOCKS)
            return std::string("the recording went on without ") + step.after + ": " +
                   RunsText(runs);
    }
    return std::string("the recording stopped before ") + step.after;
}

// Makes the track, decodes it, runs the program through the drive and reads
// what it played.
void RunOnce(PlaybackRun* run) {
    run->directory = MakeDirectory(TRACK_FRAMES);
    std::string trackPath = run->directory + "/" + DiscTrackName;
    run->file = ReadWholeFile(trackPath);
    run->offsets = FrameOffsets(run->file);
    std::string command = std::string(TEST_BINARY_DIR) + "/mp3decode '" + trackPath + "' '" +
                          run->directory + "/track.raw' 2>/dev/null";
    if (run->offsets.size() != (size_t)TRACK_FRAMES || system(command.c_str()) != 0) {
        run->driveProblem = "the track was not made or not decoded";
        return;
    }
    run->track = SamplesOf(ReadWholeFile(run->directory + "/track.raw"));

    DiscProcess disc = StartDisc(run->directory, DISK_AUDIO_DELAY_MS);
    std::string window = AwaitWindow(DiscTitle);
    if (window.empty()) run->driveProblem = "no window";
    for (const DriveStep& step : Drive) {
        if (!run->driveProblem.empty()) break;
        run->driveProblem = AwaitRecording(run, step);
        if (run->driveProblem.empty()) PressKey(window, step.key);
    }
    if (!run->driveProblem.empty()) {
        printf("program output:\n%s\n", Output("cat '" + run->directory + "/disc.log'").c_str());
        if (!window.empty()) PressKey(window, "q");
    }
    run->exitStatus = AwaitExit(&disc);
    run->recording = SamplesOf(ReadWholeFile(run->directory + "/" + DiscAudioFile));
    run->musicStart = MusicStart(run->recording, run->track);
    if (run->musicStart < 0) return;
    FindLandmarks(run);
    const Landmarks& at = run->at;
    printf("blocks from the music's start: fade-out %lld, resumed %lld at frame %d, jump %lld, "
           "section %lld, start again %lld; %s\n",
           (long long)at.pauseFade, (long long)at.resumed, at.frozenFrame, (long long)at.jumpFade,
           (long long)at.jumped, (long long)at.startedOver,
           RunsText(BlockRuns(run->recording, run->musicStart)).c_str());
}

// Compares count recorded samples from block `block` with expected from
// sample `from` on; reports the first difference as block and pair.
void ExpectPlayed(const PlaybackRun& run, int64_t block, const Samples& expected, int64_t from,
                  int64_t count, const char* what) {
    ASSERT_GE(WholeBlocks(run.recording, run.musicStart) * BLOCK_SAMPLES,
              block * BLOCK_SAMPLES + count)
        << what << ": the recording ends early";
    ASSERT_GE((int64_t)expected.size(), from + count) << what << ": the expectation ends early";
    int64_t at = FirstDifference(RecordedBlock(run, block), expected.data() + from, count);
    EXPECT_EQ(at, count) << what << ": first difference " << at / 2 << " pairs after block "
                         << block << " (channel " << at % 2 << "): played "
                         << RecordedBlock(run, block)[at] << ", expected "
                         << expected[(size_t)(from + at)];
}

// Expects count samples of the recording from sample `from` of block `block` to be 0.
void ExpectSilence(const PlaybackRun& run, int64_t block, int64_t from, int64_t count,
                   const char* what) {
    if (count <= 0) return; // the caller reports a stretch in the wrong place
    Samples zeros((size_t)count, 0);
    const int16_t* p = RecordedBlock(run, block) + from;
    int64_t at = FirstDifference(p, zeros.data(), count);
    EXPECT_EQ(at, count) << what << ": sound " << p[at] << " " << (from + at) / 2
                         << " pairs after block " << block;
}

// One program run for all the cases; each case checks its stretch.
class Playback : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        OneRun = new PlaybackRun;
        RunOnce(OneRun);
    }
    static void TearDownTestSuite() {
        if (!OneRun->directory.empty()) RemoveDirectory(OneRun->directory);
        delete OneRun;
        OneRun = nullptr;
    }
    void SetUp() override {
        ASSERT_GE(OneRun->musicStart, 0) << "the program played nothing; " << OneRun->driveProblem;
    }
};

// >> the cases

TEST_F(Playback, FromItsStartPlaysWhatTheDecoderGives) {
    const PlaybackRun& run = *OneRun;
    // The program did what each key asked, in turn (the other cases check
    // how it sounded).
    EXPECT_EQ(run.driveProblem, "");
    // Every frame of the generated track gives audio: mp3decode wrote one
    // block per frame.
    EXPECT_EQ(run.track.size(), (size_t)TRACK_FRAMES * BLOCK_SAMPLES);
    // Before the music: whole device buffers of silence (512 pairs each)
    // while the device waited to play, then the 16 zeroed blocks.
    EXPECT_EQ(run.musicStart % 1024, 0) << run.musicStart;
    EXPECT_GE(run.musicStart, 16 * BLOCK_SAMPLES);
    EXPECT_EQ(FirstDifference(run.recording.data(), Samples((size_t)run.musicStart, 0).data(),
                              run.musicStart),
              run.musicStart);
    // Sample for sample the track until the pause, pressed 40 blocks in.
    EXPECT_GE(run.at.pauseFade, Drive[0].blocks) << "the sound differs from the track";
    EXPECT_EQ(run.exitStatus, 0);
}

TEST_F(Playback, SpaceFadesToExactSilenceAndResumesWhereItStopped) {
    const PlaybackRun& run = *OneRun;
    const Landmarks& at = run.at;
    ASSERT_GE(at.pauseFade, 0);
    int64_t from = at.pauseFade * BLOCK_SAMPLES;
    ExpectPlayed(run, at.pauseFade,
                 Ramped(run.track, from, 2 * PAUSE_FADE_PAIRS, FULL_VOLUME, PAUSE_STEP), 0,
                 2 * PAUSE_FADE_PAIRS, "the pause's fade-out");
    ASSERT_GE(at.resumed, 0) << "no sound after the pause";
    EXPECT_GE(at.resumed - at.pauseFade, 10) << "no whole silent block";
    ExpectSilence(run, at.pauseFade, 2 * PAUSE_FADE_PAIRS,
                  (at.resumed - at.pauseFade) * BLOCK_SAMPLES - 2 * PAUSE_FADE_PAIRS,
                  "after the fade-out");

    // The resume restarts at the shown position, frozen at the pause (at or
    // before the first faded frame), with a 10-frame fade-in.
    ASSERT_GE(at.frozenFrame, 0) << "the resumed sound is no restart near the pause";
    EXPECT_LE(at.frozenFrame, at.pauseFade);
    ASSERT_GE(at.jumpFade, 0);
    EXPECT_GE(at.jumpFade - at.resumed, Drive[2].blocks) << "the resumed sound differs";
    Samples resumed =
        Ramped(run.resumedTrack, 0, (at.jumpFade - at.resumed) * BLOCK_SAMPLES, 0, RESUME_STEP);
    ExpectPlayed(run, at.resumed, resumed, 0, (int64_t)resumed.size(), "the resume");
}

TEST_F(Playback, RightFadesOutAndPlaysTheSecondSectionWithItsFadeIn) {
    const PlaybackRun& run = *OneRun;
    const Landmarks& at = run.at;
    ASSERT_GE(at.jumped, 0) << "no sound after the jump";
    // The rest of the track from the section's first frame, under the
    // section's 19-frame fade-in. A fresh decoder lacks the bytes of earlier
    // frames that the first frame's main data may begin in: such a frame
    // gives no audio (DecodeFrom drops the silent block mp3decode writes for
    // it, the program plays a silent block before the sound, and the ramp
    // waits for the first audio).
    int64_t frames = TRACK_FRAMES - SECOND_SECTION_FRAME;
    int64_t withoutAudio = frames - (int64_t)run.sectionTrack.size() / BLOCK_SAMPLES;
    EXPECT_EQ(run.sectionTrack.size() % BLOCK_SAMPLES, 0u);
    EXPECT_GE(withoutAudio, 0);
    EXPECT_LE(withoutAudio, 1);
    Samples section =
        Ramped(run.sectionTrack, 0, (int64_t)run.sectionTrack.size(), 0, SECTION_STEP);
    ExpectPlayed(run, at.jumped, section, 0, (int64_t)section.size(), "the second section");

    // Before it, a 10-frame fade-out of the resumed sound into exact silence.
    ASSERT_GE(at.jumpFade, 0) << "no fade-out of the resumed sound";
    int64_t from = (at.jumpFade - at.resumed) * BLOCK_SAMPLES;
    ExpectPlayed(run, at.jumpFade,
                 Ramped(run.resumedTrack, from, 2 * PAUSE_FADE_PAIRS, FULL_VOLUME, PAUSE_STEP), 0,
                 2 * PAUSE_FADE_PAIRS, "the jump's fade-out");
    EXPECT_GE(at.jumped - at.jumpFade, 10 + withoutAudio) << "no whole silent block";
    ExpectSilence(run, at.jumpFade, 2 * PAUSE_FADE_PAIRS,
                  (at.jumped - at.jumpFade) * BLOCK_SAMPLES - 2 * PAUSE_FADE_PAIRS,
                  "after the jump's fade-out");
}

TEST_F(Playback, AtTheEndOfTheTrackPlaybackStartsOver) {
    const PlaybackRun& run = *OneRun;
    const Landmarks& at = run.at;
    ASSERT_GE(at.jumped, 0) << "no jump found";
    ASSERT_GE(at.startedOver, 0) << "no sound after the end of the track";
    int64_t end = at.jumped + (int64_t)run.sectionTrack.size() / BLOCK_SAMPLES;
    EXPECT_GE(at.startedOver - end, 1) << "no silent block at the end";
    ExpectSilence(run, end, 0, (at.startedOver - end) * BLOCK_SAMPLES, "after the end");
    // From its first frame again, at full volume.
    ExpectPlayed(run, at.startedOver, run.track, 0, Drive[3].blocks * BLOCK_SAMPLES,
                 "the track's start again");
}

} // namespace
