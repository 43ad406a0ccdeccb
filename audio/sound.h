// sound.h - the looping sound buffer and the streaming thread that fills it.
//
// Glossary
//   pair    one stereo sample: a left and a right signed 16-bit value, 4 bytes.
//   block   one decoded MPEG-1 frame, 1152 pairs, 4608 bytes; or silence.
//   buffer  16 blocks in a loop; the device plays it round and round.
//   cursor  the play cursor (the byte the device plays now) and the write
//           cursor (how far the thread has filled); both whole blocks here.
//
// Threading contract
//   The streaming thread owns the decoder, the FrameInfo, the write cursor and
//   the analysis state; it writes PlaybackCursor and FadeRamp.level. The main
//   thread writes RestartRequest and FadeRamp.step/fadeInStep (RequestRestart)
//   and reads PlaybackCursor and FadeRamp.level. Every shared value is one
//   32-bit atomic (or atomic pointer). The request's start is stored with
//   release after its bytes and frame and loaded with acquire, so a thread that
//   sees a new start also sees the bytes and frame that belong to it. The
//   thread takes a request only at a block start with level <= 0 and step <= 0,
//   and RequestRestart writes the request before it makes the step negative.
//   RequestRestart also counts itself in a serial number (odd while it
//   writes), so the thread takes a request only from a consistent snapshot of
//   the slot, notes the serial it took (RestartPending), and falls silent
//   again (a cut) when a request crossed its take, which it then takes at the
//   next block. All loads and stores of the hand-over are sequentially
//   consistent; the cursor's position is published with release after its
//   remaining bytes and frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "mp3/decoder.h"
#include "platform/platform.h"

// Bytes of one block: one MPEG-1 stereo frame of 1152 pairs.
constexpr int32_t SOUND_BLOCK_BYTES = 4608;
// Blocks in the looping buffer.
constexpr int32_t SOUND_BUFFER_BLOCKS = 16;

// The sound buffer and its thread. Owned by the sound unit.
struct AudioStreamRecord {
    PlatformSoundDevice* device; // the default output device
    PlatformSoundBuffer* buffer; // the looping buffer of bufferBytes
    int32_t bufferBytes;         // 16 x 4608 = 73,728
    int32_t writeCursor;         // filled up to here; a multiple of the block size
    PlatformThread* thread;      // the streaming thread
    Mp3Decoder* decoder;         // the one decoder
    FrameInfo frameInfo;         // filled by the decoder; pcmBytes is the block size
};
extern AudioStreamRecord AudioStream;

// The streaming thread's read position in the track image.
struct PlaybackCursorRecord {
    std::atomic<const uint8_t*>
        position;                   // next frame is decoded from here; null when nothing plays
    std::atomic<int32_t> remaining; // bytes from position to the end of the image
    std::atomic<int32_t> frame;     // number of the next frame to decode
};
extern PlaybackCursorRecord PlaybackCursor;

// The 16.16 volume ramp; 65536 is full volume.
struct FadeRampRecord {
    std::atomic<int32_t> level;      // current gain 0..65536 (streaming thread writes)
    std::atomic<int32_t> step;       // added per pair while ramping; negative fades out
    std::atomic<int32_t> fadeInStep; // step taken on with the pending restart
};
extern FadeRampRecord FadeRamp;

// The one pending restart.
struct RestartRequestRecord {
    std::atomic<const uint8_t*> start; // where to restart; null: fall silent (written last)
    std::atomic<int32_t> bytes;        // bytes from start to the end of the image
    std::atomic<int32_t> frame;        // frame number of the frame at start
};
extern RestartRequestRecord RestartRequest;

// Creates the decoder, the sound buffer and the streaming thread.
void StartSound();

// Waits for the streaming thread (at most 100 ms, more while the rest of a
// fade to silence not yet heard plays out) and stops the buffer; once the
// thread has ended, the buffer is released and the device closed.
void StopSound();

// Main thread: asks for a fade-out, then a restart at start (or silence).
void RequestRestart(int32_t fadeOutFrames, int32_t fadeInFrames, const uint8_t* start,
                    int32_t bytes, int32_t frame);

// Where the streaming thread decodes next; null when nothing plays.
const uint8_t* PlayingPosition();

// The streaming thread's frame counter.
int32_t PlayingFrame();

// Streaming thread: decodes the next frame at the playback cursor into pcm (room for 4608 bytes)
// and fills info (may be null). Returns the bytes to advance the cursor by, or
// 0 when there is no decoder or no complete frame. Never moves the cursor.
int32_t DecodeNextFrame(FrameInfo* info, void* pcm);

// Streaming thread: fills whole blocks of a locked region.
void FillBlocks(uint8_t* destination, int32_t byteCount);

// Streaming thread: takes over the pending restart request.
void TakeRestartRequest();

// Streaming thread: one turn of its loop without the sleep: fills the blocks
// the play cursor has left since the last turn.
void StreamingTurn();

// Main thread: true while the streaming thread has not yet taken the last
// request. Read before PlayingPosition: once it is false, the position seen
// is the taken start or a later one.
bool RestartPending();
