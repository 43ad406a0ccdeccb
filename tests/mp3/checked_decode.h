// Decoding untrusted streams in the tests: every frame of a stream through a
// fresh decoder, with what each frame reports checked against its documented
// range.

#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mp3/decoder.h"
#include "mp3_test_util.h"

// Decodes every frame of data, which is allocated to its exact size (so that
// AddressSanitizer sees any read past it); checks what each frame reports and
// stops at a frame that reports an impossible length. Returns the number of
// frames found.
inline int32_t DecodeAll(const std::vector<uint8_t>& data) {
    Mp3Decoder* d = FreshDecoder();
    static int16_t pcm[2304];
    int32_t magnitudes[32];
    int32_t position = 0, frames = 0;
    const int32_t size = static_cast<int32_t>(data.size());
    while (position < size) {
        int32_t pcmBytes = -1;
        const int32_t consumed = FindAndDecodeFrame(d, data.data() + position, size - position, pcm,
                                                    &pcmBytes, magnitudes);
        if (consumed < 0) break;
        EXPECT_GT(consumed, 0);
        EXPECT_LE(consumed, size - position);
        if (consumed <= 0 || consumed > size - position) break;
        position += consumed;
        frames++;
        EXPECT_LE(pcmBytes, 4608);
        EXPECT_GE(d->reservoirLength, 0);
        EXPECT_LE(d->reservoirLength, 1024);
        if (pcmBytes > 0) {
            for (int32_t m : magnitudes) {
                EXPECT_GE(m, 0);
                EXPECT_LE(m, 32767);
            }
        }
    }
    return frames;
}
