// MP3 decoder, header decoding: the frame length, version, rate and mode a
// 32-bit header word gives. A unit of its own, so that what only reads
// headers (the track's frame walk, with a header rule of every Layer III
// kind) links no decoder.

#include "mp3/decoder.h"

// >> tables

// Bit rates in kbit/s by [lowSamplingFrequency][bitrate index]; index 0 is free format.
static const int32_t BitRateKbps[2][16] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}, // MPEG-1
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},     // MPEG-2 and 2.5
};

// Sampling rates in Hz by rate code, before the shift of the version group.
static const int32_t BaseSampleRate[4] = {44100, 48000, 32000, 0};

// >> headers

// The lower-sampling-frequency flag (0 MPEG-1, 1 MPEG-2 and 2.5) and the
// version group (0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5) of header word h.
static void VersionOf(uint32_t h, int32_t* lowSamplingFrequency, int32_t* group) {
    if (h & (1u << 20)) {
        *lowSamplingFrequency = 1 - static_cast<int32_t>((h >> 19) & 1);
        *group = *lowSamplingFrequency;
    } else {
        *lowSamplingFrequency = 1;
        *group = 2;
    }
}

// The frame length of header word h with the given version and rate, or -1
// when it gives none: free format, and (so that a caller that skips the
// header test is safe) bit-rate index 15 and rate code 3.
static int32_t FrameBytesOf(uint32_t h, int32_t lowSamplingFrequency, int32_t sampleRate) {
    const int32_t bitRateIndex = static_cast<int32_t>((h >> 12) & 15);
    if (bitRateIndex == 0 || bitRateIndex == 15 || ((h >> 10) & 3) == 3) return -1;
    return BitRateKbps[lowSamplingFrequency][bitRateIndex] * 144000 /
               (sampleRate << lowSamplingFrequency) +
           static_cast<int32_t>((h >> 9) & 1);
}

// Header fields from the 32-bit header word.
int32_t ParseHeader(Mp3Decoder* decoder, uint32_t h) {
    int32_t group;
    VersionOf(h, &decoder->lowSamplingFrequency, &group);
    const int32_t rateCode = static_cast<int32_t>((h >> 10) & 3);
    decoder->sampleRateIndex = 3 * group + rateCode;
    decoder->sampleRate = BaseSampleRate[rateCode] >> group;
    decoder->crcPresent = 1 - static_cast<int32_t>((h >> 16) & 1);
    decoder->modeExtension = static_cast<int32_t>((h >> 4) & 3);
    decoder->channelCount = ((h >> 6) & 3) == 3 ? 1 : 2;
    decoder->frameBytes = FrameBytesOf(h, decoder->lowSamplingFrequency, decoder->sampleRate);
    return decoder->frameBytes < 0 ? 1 : 0;
}

// The frame length a Layer III header word gives, without a decoder record.
int32_t Layer3FrameBytes(uint32_t h) {
    if (!IsFrameHeader(h)) return -1;
    int32_t lowSamplingFrequency, group;
    VersionOf(h, &lowSamplingFrequency, &group);
    return FrameBytesOf(h, lowSamplingFrequency, BaseSampleRate[(h >> 10) & 3] >> group);
}
