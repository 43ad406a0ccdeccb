// doubles_decoder.cpp - a test double of CreateDecoder and DecodeNextFrame over the
// stand-in frame format of doubles_decoder.h.
#include "tests/support/doubles_decoder.h"

#include <atomic>

#include "audio/sound.h"
#include "mp3/decoder.h"

// The record CreateDecoder hands out; the stand-in never reads it.
static Mp3Decoder StandinDecoder;
static std::atomic<int32_t> DecodeCalls;

// Appends one frame: header, then zero padding up to length.
void AppendStandinFrame(std::vector<uint8_t>& stream, uint8_t kind, uint8_t tag, int32_t length) {
    stream.push_back(0xFA);
    stream.push_back(0xCE);
    stream.push_back(kind);
    stream.push_back(tag);
    stream.push_back((uint8_t)(length & 0xFF));
    stream.push_back((uint8_t)(length >> 8));
    stream.resize(stream.size() + (size_t)(length - STANDIN_HEADER_BYTES), 0);
}

// Every band of a frame reports this magnitude.
int32_t StandinMagnitude(uint8_t tag) {
    return tag * 128;
}

// DecodeNextFrame calls since the last reset.
int32_t StandinDecodeCalls() {
    return DecodeCalls.load();
}

// Starts counting again.
void ResetStandinDecodeCalls() {
    DecodeCalls.store(0);
}

// The one stand-in decoder.
Mp3Decoder* CreateDecoder() {
    return &StandinDecoder;
}

// Decodes the stand-in frame at or after the playback cursor.
int32_t DecodeNextFrame(FrameInfo* info, void* pcm) {
    DecodeCalls.fetch_add(1);
    const uint8_t* position = PlaybackCursor.position.load(std::memory_order_relaxed);
    int32_t remaining = PlaybackCursor.remaining.load(std::memory_order_relaxed);
    if (!position) return 0;
    for (int32_t skip = 0; skip + STANDIN_HEADER_BYTES <= remaining; skip++) {
        const uint8_t* header = position + skip;
        if (header[0] != 0xFA || header[1] != 0xCE) continue;
        int32_t length = header[4] | header[5] << 8;
        if (length < STANDIN_HEADER_BYTES || length > remaining - skip) return 0;
        uint8_t kind = header[2];
        uint8_t tag = header[3];
        int16_t* samples = (int16_t*)pcm;
        int32_t pairs = kind == STANDIN_SHORT ? 576 : 1152;
        int32_t pcmBytes = kind == STANDIN_NO_AUDIO ? -1 : pairs * 4;
        for (int32_t pair = 0; kind != STANDIN_NO_AUDIO && pair < pairs; pair++) {
            samples[2 * pair] = kind == STANDIN_RAMP ? -32768 : (int16_t)(tag * 100);
            samples[2 * pair + 1] = kind == STANDIN_RAMP ? 32767 : (int16_t)(-tag * 100);
        }
        if (info) {
            info->sampleRate = 44100;
            info->channelCount = 2;
            info->pcmBytes = pcmBytes;
            for (int32_t& magnitude : info->bandMagnitude) magnitude = StandinMagnitude(tag);
        }
        return skip + length;
    }
    return 0;
}
