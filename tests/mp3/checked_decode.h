// Decoding untrusted streams in the tests: every frame of a stream through a
// fresh decoder, with what each frame reports checked against its documented
// range.

#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mp3/decoder.h"
#include "tests/support/mp3_test_util.h"

// Decodes every frame of data, which is allocated to its exact size (so that
// AddressSanitizer sees any read past it); checks what each frame reports and
// stops at a frame that reports an impossible length. Returns the number of
// frames found.
inline int32_t DecodeAll(const std::vector<uint8_t>& data) {
    int32_t magnitudes[32];
    int32_t frames = 0;
    const int32_t size = static_cast<int32_t>(data.size());
    DecodeFrames(
        data, -1,
        [&](const DecodedFrame& f) {
            EXPECT_GT(f.consumed, 0);
            EXPECT_LE(f.consumed, size - f.start);
            if (f.consumed <= 0 || f.consumed > size - f.start) return false;
            frames++;
            EXPECT_LE(f.pcmBytes, 4608);
            EXPECT_GE(f.decoder->reservoirLength, 0);
            EXPECT_LE(f.decoder->reservoirLength, 1024);
            if (f.pcmBytes > 0) {
                for (int32_t m : magnitudes) {
                    EXPECT_GE(m, 0);
                    EXPECT_LE(m, 32767);
                }
            }
            return f.start + f.consumed < size;
        },
        magnitudes);
    return frames;
}
