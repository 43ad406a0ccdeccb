// pcm_samples.h - what the tests that listen to the disc share: raw PCM as
// samples, and an independent reading of the MPEG-1 Layer III frame length
// for walking a made track frame by frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using Samples = std::vector<int16_t>;

// Signed 16-bit little-endian samples from bytes (a trailing odd byte is dropped).
inline Samples SamplesOf(const std::vector<uint8_t>& bytes) {
    Samples samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = (int16_t)(uint16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

// Bytes of the MPEG-1 Layer III frame whose header is at p, or 0 for no header.
inline int32_t FrameBytes(const std::vector<uint8_t>& file, size_t p) {
    static const int32_t Kbps[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                     112, 128, 160, 192, 224, 256, 320, 0};
    static const int32_t Rate[4] = {44100, 48000, 32000, 0};
    if (p + 4 > file.size() || file[p] != 0xFF || (file[p + 1] & 0xFE) != 0xFA) return 0;
    int32_t kbps = Kbps[file[p + 2] >> 4], rate = Rate[(file[p + 2] >> 2) & 3];
    if (kbps == 0 || rate == 0) return 0;
    return 144000 * kbps / rate + ((file[p + 2] >> 1) & 1);
}
