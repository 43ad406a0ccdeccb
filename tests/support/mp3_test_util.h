// mp3_test_util.h - helpers of the decoder tests, also used by the audio,
// player and scene tests: a most-significant-bit-first bit writer, frame
// construction from side-information and main-data bits, and file loading.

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

// An MPEG-1 mono frame at 128 kbit/s (417 bytes) that cannot be decoded: its
// first granule switches windows with block type 0.
inline std::vector<uint8_t> UnusableFrame() {
    BitWriter side;
    PutBits(&side, 0, 9 + 5 + 4);  // main_data_begin, private bits, scfsi
    PutBits(&side, 0, 12 + 9 + 8); // part2_3_length, big_values, global_gain
    PutBits(&side, 0, 4);          // scalefac_compress
    PutBits(&side, 1, 1);          // window switching
    PutBits(&side, 0, 2);          // block type 0
    return MakeFrame(MakeHeader(3, 9, 0, 0, 3, 0), side.bytes);
}

// Contents of a file, empty when it cannot be read.
inline std::vector<uint8_t> LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The one decoder of the process, zeroed (a reset) for the next test; null
// when it cannot be made.
inline Mp3Decoder* FreshDecoder() {
    static Mp3Decoder* decoder = CreateDecoder();
    if (decoder) std::memset(decoder, 0, sizeof(Mp3Decoder));
    return decoder;
}

// What one frame of a walk through a stream gave.
struct DecodedFrame {
    const Mp3Decoder* decoder; // the decoder after the frame
    int32_t start;             // where the search for the frame began
    int32_t consumed;          // bytes the frame took, skipped bytes before it included
    int32_t pcmBytes;          // PCM bytes it gave; 0 or less for a frame without audio
    const int16_t* pcm;        // the PCM it gave
};

// Decodes the frames of data one after the other from a fresh decoder, at
// most maxFrames of them (every one when maxFrames is negative), and hands
// each to visit(const DecodedFrame&); stops where no frame is found, after a
// frame that took no bytes, or when visit returns false. Band magnitudes go
// to magnitudes when it is given. The decoder is decoder, zeroed, when it is
// given (the program's own, for a test whose decoding unit reads it), else
// FreshDecoder. Returns the position after the last frame.
template <typename Visit>
int32_t DecodeFrames(const uint8_t* data, int32_t size, int32_t maxFrames, Visit visit,
                     int32_t* magnitudes = nullptr, Mp3Decoder* decoder = nullptr) {
    Mp3Decoder* d = decoder ? decoder : FreshDecoder();
    if (decoder) std::memset(decoder, 0, sizeof(Mp3Decoder));
    static int16_t pcm[2304];
    int32_t position = 0;
    for (int32_t frame = 0; d && (maxFrames < 0 || frame < maxFrames); frame++) {
        int32_t pcmBytes = -1;
        const int32_t consumed =
            FindAndDecodeFrame(d, data + position, size - position, pcm, &pcmBytes, magnitudes);
        if (consumed < 0) break;
        const DecodedFrame decoded = {d, position, consumed, pcmBytes, pcm};
        if (!visit(decoded) || consumed == 0) break;
        position += consumed;
    }
    return position;
}

// The same over the whole of a vector.
template <typename Visit>
int32_t DecodeFrames(const std::vector<uint8_t>& data, int32_t maxFrames, Visit visit,
                     int32_t* magnitudes = nullptr) {
    return DecodeFrames(data.data(), static_cast<int32_t>(data.size()), maxFrames, visit,
                        magnitudes);
}

// Decodes the first frames of data and returns the position after them.
inline int32_t SkipFrames(const std::vector<uint8_t>& data, int32_t frames) {
    return DecodeFrames(data, frames, [](const DecodedFrame&) { return true; });
}

// Decodes a whole stream from a fresh decoder; a frame without audio becomes
// silence of a frame's length, as the sound output plays it. Stores the
// samples of one frame (all channels) when samplesPerFrame is given.
inline std::vector<int16_t> DecodeWholeStream(const std::vector<uint8_t>& data,
                                              int32_t* samplesPerFrame = nullptr) {
    std::vector<int16_t> out;
    DecodeFrames(data, -1, [&](const DecodedFrame& f) {
        const int32_t frameSamples =
            (f.decoder->lowSamplingFrequency ? 576 : 1152) * f.decoder->channelCount;
        if (samplesPerFrame) *samplesPerFrame = frameSamples;
        if (f.pcmBytes > 0) {
            out.insert(out.end(), f.pcm, f.pcm + f.pcmBytes / 2);
        } else {
            out.insert(out.end(), static_cast<size_t>(frameSamples), 0);
        }
        return true;
    });
    return out;
}
