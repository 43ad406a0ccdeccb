// decoder.h - placeholder of the decoder's interface until the decoder lands.
#pragma once

#include <cstdint>

// What one decoded frame reports to the caller.
struct FrameInfo {
    int32_t sampleRate;         // Hz
    int32_t channelCount;       // 1 or 2
    int32_t pcmBytes;           // PCM bytes the frame produced, or -1
    int32_t bandMagnitude[32];  // per-subband mean magnitude 0..32767
};

struct Mp3Decoder;

// Creates the one decoder (and the process-wide tables on the first call).
Mp3Decoder* CreateDecoder();

// Decodes the next frame at the playback cursor into pcm (room for 4608 bytes).
int32_t DecodeNextFrame(FrameInfo* info, void* pcm);
