// Sound output, the decoder's per-frame entry point: decodes the next frame at
// the playback cursor with the process-wide decoder. It lives with the sound
// path, which owns the cursor, so the decoder below knows nothing of playback
// and programs that decode their own buffers (FindAndDecodeFrame) link the
// decoder alone.

#include "audio/sound.h"
#include "mp3/decoder.h"

// Decodes the frame at the cursor; the streaming thread owns the cursor, so relaxed loads do.
int32_t DecodeNextFrame(FrameInfo* info, void* pcm) {
    Mp3Decoder* decoder = Decoder;
    if (!decoder) return 0;
    const uint8_t* position = PlaybackCursor.position.load(std::memory_order_relaxed);
    const int32_t remaining = PlaybackCursor.remaining.load(std::memory_order_relaxed);
    if (!position || remaining <= 0) return 0;
    int32_t pcmBytes = -1;
    if (FindAndDecodeFrame(decoder, position, remaining, pcm, &pcmBytes,
                           info ? info->bandMagnitude : nullptr) < 0) {
        return 0;
    }
    if (info) {
        info->sampleRate = decoder->sampleRate;
        info->channelCount = decoder->channelCount;
        info->pcmBytes = pcmBytes;
    }
    return decoder->frameBytes;
}
