// sound.cpp - the sound output: a looping buffer of 16 blocks that the
// streaming thread refills behind the play cursor, one decoded frame per
// block, through the level analysis and the 16.16 volume ramp; and the
// hand-over of restarts from the player to that thread.
//
// Glossary
//   pair     one stereo sample: left and right signed 16-bit values, 4 bytes.
//   block    4608 bytes of the buffer: one decoded MPEG-1 frame of 1152 pairs,
//            or silence.
//   cursor   the play cursor (where the device plays) and the write cursor
//            (how far the thread has filled), both in bytes of the buffer; and
//            the PlaybackCursor, where in the track image decoding goes on.
//   ramp     the gain applied pair by pair: level in 16.16 (65536 is full
//            volume), moved by step after every pair while it runs.
//   cut      a request without a fade-out: level 0 at once, so the request is
//            taken at the next block.
//
// Threading: see the contract in sound.h. The streaming thread is the only
// writer of PlaybackCursor and, outside RequestRestart's cut, of the level.
#include "audio/sound.h"

#include <algorithm>
#include <cstring>

#include "audio/levels.h"
#include "common/shared_values.h"
#include "track/track_index.h"

AudioStreamRecord AudioStream;
PlaybackCursorRecord PlaybackCursor;
FadeRampRecord FadeRamp = {65536, 1, 1};
RestartRequestRecord RestartRequest;

// Counts the calls of RequestRestart, twice each: odd while one is writing the
// request. The thread notes the serial of the request it took last; a taken
// request stays in the slot, but after a take the ramp runs again (every
// fade-in step is positive), so it is not taken twice.
static std::atomic<uint32_t> RequestSerial;
static std::atomic<uint32_t> TakenSerial;

// 1.0 in 16.16.
constexpr int32_t FULL_VOLUME = 65536;
// Pairs in one block, and in one frame as fades count them.
constexpr int32_t BLOCK_PAIRS = SOUND_BLOCK_BYTES / 4;
constexpr int32_t FRAME_PAIRS = 1152;
// A track remainder of this many bytes or fewer holds no frame.
constexpr int32_t TRACK_END_BYTES = 4;
// How often the thread looks at the play cursor.
constexpr uint32_t STREAMING_PERIOD_MS = 10;
// How often it looks while it plays out the quit's fade.
constexpr uint32_t PLAY_OUT_PERIOD_MS = 2;
// How long StopSound waits for the thread.
constexpr uint32_t STOP_WAIT_MS = 100;
// A play-out of the quit's fade goes on until the cursor is this many blocks
// past the fade's end: one, so that the block holding its end is made silent
// behind the cursor, and three (78 ms) for what a mixer or sound server still
// holds past the play cursor (under Wine its PulseAudio stream, 15 ms and more).
constexpr int32_t PLAY_OUT_MARGIN_BLOCKS = 4;
// A play-out of the quit's fade gives up when the device has played nothing
// for this long (a device that stalled, or went away).
constexpr uint32_t PLAY_OUT_STALL_MS = 500;
// 1 while the ending thread plays out the quit's fade, and its progress: one
// more whenever the sound heard moved on. StopSound waits for the thread
// while it plays out and the sound moves on.
static std::atomic<int32_t> PlayingOut;
static std::atomic<uint32_t> PlayOutProgress;

// How far the sound has been heard, in bytes of the buffer the play cursor has
// passed since the start (streaming thread only): 64-bit counts, which never
// wrap.
struct HeardSoundRecord {
    uint64_t heardBytes;     // bytes the play cursor has passed
    uint32_t lastCursor;     // the play cursor at the last look, in the buffer
    uint64_t audibleEnd;     // heardBytes once the last block with sound written is heard
    uint64_t filledBlocks;   // blocks FillBlocks has filled
    uint64_t soundingBlocks; // filledBlocks after the last filled block that holds sound
};
static HeardSoundRecord HeardSound;

// >> start and stop

// Shows a start-up failure and ends the program.
static void FailSound(const char* message) {
    if (message) ShowMessageBox(MainWindow, message, "Ouch!", MB_ICONERROR);
    KeepRunning.store(0);
}

// Silence for a region of whole blocks, without decoding.
static void FillSilence(uint8_t* destination, int32_t byteCount) {
    if (destination && byteCount > 0) std::memset(destination, 0, (size_t)byteCount);
}

// Fills the whole blocks the play cursor has left since the last fill, with
// fill, and notes how far the sound has been heard: a block written now is
// heard once the cursor has come round to its end.
static void FillLeftBlocks(void (*fill)(uint8_t* destination, int32_t byteCount)) {
    uint32_t playCursor;
    if (!GetSoundPlayCursor(AudioStream.buffer, &playCursor)) return;
    const int32_t size = AudioStream.bufferBytes;
    const int32_t cursor = (int32_t)(playCursor % (uint32_t)size);
    HeardSound.heardBytes += (uint32_t)((cursor - (int32_t)HeardSound.lastCursor + size) % size);
    HeardSound.lastCursor = (uint32_t)cursor;
    int32_t target = cursor / SOUND_BLOCK_BYTES * SOUND_BLOCK_BYTES;
    int32_t length = target - AudioStream.writeCursor;
    if (length < 0) length += size;
    if (length != 0) {
        void* region1;
        void* region2;
        uint32_t bytes1, bytes2;
        const uint64_t filledBefore = HeardSound.filledBlocks;
        if (LockSoundBuffer(AudioStream.buffer, (uint32_t)AudioStream.writeCursor, (uint32_t)length,
                            &region1, &bytes1, &region2, &bytes2, 0)) {
            fill((uint8_t*)region1, (int32_t)bytes1);
            fill((uint8_t*)region2, (int32_t)bytes2);
            UnlockSoundBuffer(AudioStream.buffer, region1, bytes1, region2, bytes2);
        }
        if (HeardSound.soundingBlocks > filledBefore) {
            const int32_t end = (int32_t)((AudioStream.writeCursor +
                                           (int64_t)(HeardSound.soundingBlocks - filledBefore) *
                                               SOUND_BLOCK_BYTES) %
                                          size);
            HeardSound.audibleEnd =
                HeardSound.heardBytes + (uint32_t)((end - cursor - 1 + size) % size) + 1;
        }
    }
    AudioStream.writeCursor = target;
}

// One turn of the streaming thread: the blocks the cursor has left, decoded.
void StreamingTurn() {
    FillLeftBlocks(FillBlocks);
}

// The streaming thread: refills the buffer every 10 ms until the program ends.
static uint32_t StreamingThread(void*) {
    while (KeepRunning.load(std::memory_order_relaxed) != 0) {
        StreamingTurn();
        SleepMilliseconds(STREAMING_PERIOD_MS);
    }
    // The device plays on until the shutdown stops it, which may take a
    // while on a busy machine, and nobody refills the ring after this thread:
    // what the cursor leaves is made silent here, so the ring's old blocks are
    // never heard a second time. When the sound had faded to silence (the
    // player's quit), the sound written and not yet heard, the rest of the
    // fade, is played out first: until the cursor has passed the block that
    // holds its end (and the margin above), which then is made silent too, so
    // that the ring holds nothing but silence. Sound that had been heard whole
    // is not waited for, and sound that did not fade is cut.
    const bool faded = FadeRamp.level.load() <= 0 && FadeRamp.step.load() <= 0 &&
                       !PlaybackCursor.position.load(std::memory_order_relaxed);
    // The wait is for the sound, however fast the device plays it; a device
    // that plays nothing for a while ends it. Without a block of sound ever
    // written (a quit before the first start was taken) there is nothing to
    // play out, and no margin of silence is waited for.
    const uint64_t playedOut =
        HeardSound.audibleEnd == 0
            ? 0
            : HeardSound.audibleEnd + (uint64_t)PLAY_OUT_MARGIN_BLOCKS * SOUND_BLOCK_BYTES;
    uint64_t heard = HeardSound.heardBytes;
    PlayingOut.store(faded && heard < playedOut ? 1 : 0);
    for (uint32_t moved = GetTickCount32();;) {
        FillLeftBlocks(FillSilence);
        if (!faded || HeardSound.heardBytes >= playedOut) break;
        if (HeardSound.heardBytes != heard) {
            heard = HeardSound.heardBytes;
            moved = GetTickCount32();
            PlayOutProgress.fetch_add(1);
        } else if (GetTickCount32() - moved >= PLAY_OUT_STALL_MS) {
            break;
        }
        SleepMilliseconds(PLAY_OUT_PERIOD_MS);
    }
    PlayingOut.store(0);
    return 0;
}

// Creates the decoder, the silent playing buffer and the streaming thread.
void StartSound() {
    AudioStream.decoder = CreateDecoder();
    AudioStream.frameInfo.pcmBytes = SOUND_BLOCK_BYTES;
    for (int32_t& peak : PeakLevels) peak = 0;
    BuildDecibelTable();

    // The device and the buffer run at the track's own rate.
    const uint32_t rate = (uint32_t)TrackSampleRate;
    const SoundFormat format = {WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16};
    AudioStream.device = CreateSoundDevice(MainWindow, &format);
    if (!AudioStream.device) return FailSound("Cannot initialize sound device!");

    AudioStream.bufferBytes = AudioStream.frameInfo.pcmBytes * SOUND_BUFFER_BLOCKS;
    HeardSound = {};
    AudioStream.buffer =
        CreateSoundBuffer(AudioStream.device, &format, (uint32_t)AudioStream.bufferBytes);
    if (!AudioStream.buffer) return FailSound("Cannot initialize sound buffer!");

    void* region1;
    void* region2;
    uint32_t bytes1, bytes2;
    if (!LockSoundBuffer(AudioStream.buffer, 0, 0, &region1, &bytes1, &region2, &bytes2,
                         SOUND_LOCK_ENTIRE_BUFFER))
        return FailSound(nullptr);
    std::memset(region1, 0, bytes1);
    if (region2) std::memset(region2, 0, bytes2);
    UnlockSoundBuffer(AudioStream.buffer, region1, bytes1, region2, bytes2);
    AudioStream.writeCursor = 0;

    AudioStream.thread = CreateSuspendedThread(StreamingThread, nullptr);
    if (!AudioStream.thread) return FailSound(nullptr);
    SetThreadTimeCritical(AudioStream.thread);
    PlaySoundBufferLooping(AudioStream.buffer);
    ResumeSuspendedThread(AudioStream.thread);
}

// Gives the thread at most 100 ms to end, more while it plays out the rest of
// a fade to silence that has not yet been heard and the device moves on (see
// StreamingThread), then stops the buffer. Once the thread has ended nothing
// else uses the buffer or the device, and both are released:
// no stream of the system's sound is left open as the process ends (under
// Wine the PulseAudio driver's thread of a stream still open crashed the
// process at its end). A thread that has not ended may still be locking the
// buffer, so then both are left as they are.
void StopSound() {
    bool ended = !AudioStream.thread;
    uint32_t progress = PlayOutProgress.load();
    for (uint32_t wait = STOP_WAIT_MS; !ended; wait = STOP_WAIT_MS + PLAY_OUT_STALL_MS) {
        ended = WaitForThread(AudioStream.thread, wait);
        if (ended || PlayingOut.load() == 0) break;
        // Past the thread's own limit without the sound moving on: it hangs.
        const uint32_t now = PlayOutProgress.load();
        if (now == progress && wait > STOP_WAIT_MS) break;
        progress = now;
    }
    if (AudioStream.buffer) StopSoundBuffer(AudioStream.buffer);
    if (!ended || !AudioStream.device) return;
    CloseSoundDevice(AudioStream.device, AudioStream.buffer);
    AudioStream.device = nullptr;
    AudioStream.buffer = nullptr;
}

// >> the fill loop

// Playback has ended: nothing plays until a request with a start is taken.
static void EndPlayback() {
    PlaybackCursor.remaining.store(0, std::memory_order_relaxed);
    PlaybackCursor.frame.store(0, std::memory_order_relaxed);
    PlaybackCursor.position.store(nullptr, std::memory_order_release);
}

// Decodes the next frame at the cursor into the block. Returns the PCM bytes
// written, or 0 or less for a silent block.
static int32_t DecodeBlock(uint8_t* destination) {
    const uint8_t* position = PlaybackCursor.position.load(std::memory_order_relaxed);
    int32_t remaining = PlaybackCursor.remaining.load(std::memory_order_relaxed);
    // A header the frame walk rejected: go on from the frame it went on from,
    // with no reservoir bytes of the lost frame expected (a frame whose main
    // data begins in them is unusable: a silent block).
    const uint8_t* resumed = position ? SkipTrackGap(position) : nullptr;
    if (resumed != position) {
        remaining -= (int32_t)(resumed - position);
        position = resumed;
        PlaybackCursor.remaining.store(remaining, std::memory_order_relaxed);
        PlaybackCursor.position.store(position, std::memory_order_release);
        if (AudioStream.decoder) DropReservoir(AudioStream.decoder);
    }
    if (!position || remaining <= TRACK_END_BYTES) {
        EndPlayback();
        return 0;
    }
    int32_t remembered = AudioStream.frameInfo.pcmBytes;
    int32_t consumed = DecodeNextFrame(&AudioStream.frameInfo, destination);
    PlaybackCursor.frame.store(PlaybackCursor.frame.load(std::memory_order_relaxed) + 1,
                               std::memory_order_relaxed);
    int32_t produced = AudioStream.frameInfo.pcmBytes;
    if (produced <= 0) AudioStream.frameInfo.pcmBytes = remembered;
    // A frame of another rate than the track's is no part of its music (the
    // walks skip such frames as damage): played, it would change the speed.
    if (produced > 0 && AudioStream.frameInfo.sampleRate != TrackSampleRate) produced = 0;
    // No complete frame in the rest of the track: it ends here, as at its end.
    if (consumed <= 0 || consumed > remaining) {
        EndPlayback();
        return 0;
    }
    PlaybackCursor.remaining.store(remaining - consumed, std::memory_order_relaxed);
    PlaybackCursor.position.store(position + consumed, std::memory_order_release);
    if (produced <= 0) return -1;
    return produced < SOUND_BLOCK_BYTES ? produced : SOUND_BLOCK_BYTES;
}

// >> the ramp

// Scales the block pair by pair while the ramp runs.
static void ApplyRamp(int16_t* samples) {
    int32_t level = FadeRamp.level.load(std::memory_order_relaxed);
    int32_t step = FadeRamp.step.load(std::memory_order_relaxed);
    if (level >= FULL_VOLUME && step >= 0) return;
    for (int32_t pair = 0; pair < BLOCK_PAIRS; pair++) {
        samples[2 * pair] = (int16_t)((samples[2 * pair] * level) >> 16);
        samples[2 * pair + 1] = (int16_t)((samples[2 * pair + 1] * level) >> 16);
        level += step;
        if (level > FULL_VOLUME - 1) {
            level = FULL_VOLUME; // the rest of the block keeps full volume
            break;
        }
        if (level <= 0 && step <= 0) {
            level = 0; // the rest of the block is scaled by 0
            std::memset(samples + 2 * (pair + 1), 0, (size_t)(BLOCK_PAIRS - pair - 1) * 4);
            break;
        }
    }
    FadeRamp.level.store(level, std::memory_order_relaxed);
}

// A silent block counts toward a fade-out as its pairs would, so that a
// fade-out over frames that give no audio still ends.
static void RampThroughSilence() {
    int32_t level = FadeRamp.level.load(std::memory_order_relaxed);
    int32_t step = FadeRamp.step.load(std::memory_order_relaxed);
    if (step >= 0 || level <= 0) return;
    level += step * BLOCK_PAIRS;
    FadeRamp.level.store(level < 0 ? 0 : level, std::memory_order_relaxed);
}

// Fills whole blocks: takes a restart when silent, decodes, analyses, ramps.
void FillBlocks(uint8_t* destination, int32_t byteCount) {
    for (; byteCount >= SOUND_BLOCK_BYTES; byteCount -= SOUND_BLOCK_BYTES) {
        if (FadeRamp.level.load(std::memory_order_relaxed) <= 0 &&
            FadeRamp.step.load(std::memory_order_relaxed) <= 0)
            TakeRestartRequest();
        int32_t produced = DecodeBlock(destination);
        HeardSound.filledBlocks++;
        if (produced <= 0) {
            std::memset(destination, 0, SOUND_BLOCK_BYTES);
            std::memset(AudioStream.frameInfo.bandMagnitude, 0,
                        sizeof AudioStream.frameInfo.bandMagnitude);
            RampThroughSilence();
        } else {
            // A frame shorter than a block leaves the rest of the block silent.
            std::memset(destination + produced, 0, (size_t)(SOUND_BLOCK_BYTES - produced));
            AnalyseFrame((const int16_t*)destination);
            ApplyRamp((int16_t*)destination);
            const int16_t* samples = (const int16_t*)destination;
            if (std::any_of(samples, samples + 2 * BLOCK_PAIRS, [](int16_t v) { return v != 0; }))
                HeardSound.soundingBlocks = HeardSound.filledBlocks;
        }
        destination += SOUND_BLOCK_BYTES;
    }
}

// Analyses a decoded block with the magnitudes the decoder reported for it.
void AnalyseFrame(const int16_t* samples) {
    AnalyseBands(samples, AudioStream.frameInfo.bandMagnitude);
}

// >> the hand-over

// Takes the pending request: silence without a start, else the new position.
void TakeRestartRequest() {
    uint32_t serial = RequestSerial.load();
    if (serial & 1) return; // a request is being written: look again at the next block
    const uint8_t* start = RestartRequest.start.load();
    int32_t bytes = RestartRequest.bytes.load();
    int32_t frame = RestartRequest.frame.load();
    int32_t fadeInStep = FadeRamp.fadeInStep.load();
    if (RequestSerial.load() != serial) return; // a mixed snapshot: look again at the next block
    if (!start) {
        PlaybackCursor.position.store(nullptr, std::memory_order_release);
        TakenSerial.store(serial);
        return;
    }

    PlaybackCursor.remaining.store(bytes, std::memory_order_relaxed);
    PlaybackCursor.frame.store(frame, std::memory_order_relaxed);
    PlaybackCursor.position.store(start, std::memory_order_release);
    TakenSerial.store(serial);
    // No bit reservoir, overlap or filter history of the old position leaks in.
    if (bytes > TRACK_END_BYTES && AudioStream.decoder)
        std::memset((void*)AudioStream.decoder, 0, sizeof(Mp3Decoder));
    FadeRamp.level.store(fadeInStep >= FULL_VOLUME ? FULL_VOLUME : 0);
    FadeRamp.step.store(fadeInStep);
    // A request that crossed this take may have lost its ramp to the stores
    // above: fall silent again so that it is taken at the next block.
    if (RequestSerial.load() != serial) {
        FadeRamp.level.store(0);
        FadeRamp.step.store(-FULL_VOLUME);
    }
}

// Writes the request, then starts its fade-out, or cuts.
void RequestRestart(int32_t fadeOutFrames, int32_t fadeInFrames, const uint8_t* start,
                    int32_t bytes, int32_t frame) {
    uint32_t serial = RequestSerial.load(std::memory_order_relaxed);
    RequestSerial.store(serial + 1);
    FadeRamp.fadeInStep.store(fadeInFrames != 0 ? FULL_VOLUME / (fadeInFrames * FRAME_PAIRS) + 1
                                                : FULL_VOLUME);
    RestartRequest.bytes.store(bytes);
    RestartRequest.frame.store(frame);
    RestartRequest.start.store(start); // last: the thread takes bytes and frame with it
    if (fadeOutFrames != 0) {
        FadeRamp.step.store(-1 - FULL_VOLUME / (fadeOutFrames * FRAME_PAIRS));
    } else {
        FadeRamp.level.store(0);
        FadeRamp.step.store(-FULL_VOLUME);
    }
    RequestSerial.store(serial + 2);
}

// True while the last request waits for the thread.
bool RestartPending() {
    return TakenSerial.load() != RequestSerial.load(std::memory_order_relaxed);
}

// >> the position the player follows

// Where decoding goes on; null when nothing plays.
const uint8_t* PlayingPosition() {
    return PlaybackCursor.position.load(std::memory_order_acquire);
}

// The number of the next frame to decode.
int32_t PlayingFrame() {
    return PlaybackCursor.frame.load(std::memory_order_relaxed);
}
