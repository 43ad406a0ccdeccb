// Helpers shared by the decoder tests: a most-significant-bit-first bit
// writer, frame construction from side-information and main-data bits, and
// file loading.

#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mp3/decoder.h"

// Bits appended most significant bit first.
struct BitWriter {
    std::vector<uint8_t> bytes; // written bytes, the last one possibly partial
    int32_t bits = 0;           // bits written
};

// Appends the low n bits of value.
inline void PutBits(BitWriter* w, uint32_t value, int n) {
    for (int i = n - 1; i >= 0; i--) {
        if (w->bits % 8 == 0) w->bytes.push_back(0);
        if ((value >> i) & 1) w->bytes.back() |= static_cast<uint8_t>(0x80 >> (w->bits % 8));
        w->bits++;
    }
}

// Header word of a Layer III frame without CRC. version: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5.
inline uint32_t MakeHeader(int version, int bitRateIndex, int rateCode, int padding, int mode,
                           int modeExtension) {
    return 0xFFE00000u | (uint32_t(version) << 19) | (1u << 17) | (1u << 16) |
           (uint32_t(bitRateIndex) << 12) | (uint32_t(rateCode) << 10) | (uint32_t(padding) << 9) |
           (uint32_t(mode) << 6) | (uint32_t(modeExtension) << 4);
}

// A whole frame for header h: header, then the given side-information and
// main-data bytes, zero-filled to the frame length the header gives.
inline std::vector<uint8_t> MakeFrame(uint32_t h, const std::vector<uint8_t>& body) {
    Mp3Decoder probe{};
    ParseHeader(&probe, h);
    std::vector<uint8_t> frame(static_cast<size_t>(probe.frameBytes), 0);
    for (int i = 0; i < 4; i++) frame[i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    for (size_t i = 0; i < body.size() && 4 + i < frame.size(); i++) frame[4 + i] = body[i];
    return frame;
}

// Contents of a file, empty when it cannot be read.
inline std::vector<uint8_t> LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The one decoder of the process, zeroed (a reset) for the next test.
inline Mp3Decoder* FreshDecoder() {
    static Mp3Decoder* decoder = CreateDecoder();
    std::memset(decoder, 0, sizeof(Mp3Decoder));
    return decoder;
}

// Decodes a whole stream from a fresh decoder; a frame without audio becomes
// silence of a frame's length, as the sound output plays it. Stores the
// samples of one frame (all channels) when samplesPerFrame is given.
inline std::vector<int16_t> DecodeWholeStream(const std::vector<uint8_t>& data,
                                              int32_t* samplesPerFrame = nullptr) {
    Mp3Decoder* d = FreshDecoder();
    std::vector<int16_t> out;
    static int16_t pcm[2304];
    int32_t position = 0;
    for (;;) {
        int32_t pcmBytes = -1;
        const int32_t consumed = FindAndDecodeFrame(d, data.data() + position,
                                                    static_cast<int32_t>(data.size()) - position,
                                                    pcm, &pcmBytes, nullptr);
        if (consumed < 0) break;
        position += consumed;
        const int32_t frameSamples = (d->lowSamplingFrequency ? 576 : 1152) * d->channelCount;
        if (samplesPerFrame) *samplesPerFrame = frameSamples;
        if (pcmBytes > 0) {
            out.insert(out.end(), pcm, pcm + pcmBytes / 2);
        } else {
            out.insert(out.end(), static_cast<size_t>(frameSamples), 0);
        }
    }
    return out;
}
