// Hostile input: damaged, truncated and made-up streams decode to the end
// without reading outside the input (run under AddressSanitizer), without
// hanging, and report only values in their documented ranges.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checked_decode.h"
#include "mp3/decoder.h"
#include "tests/support/mp3_test_util.h"

namespace {

// Deterministic pseudo-random numbers.
uint32_t NextRandom(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

TEST(HostileInput, DamagedStreamsDecodeToTheirEnd) {
    const char* names[] = {"l3-si_huff", "l3-sin1k0db", "M2L3_bitrate_22_all", "l3-test46",
                           "l3-hecommon"};
    uint32_t seed = 1;
    for (const char* name : names) {
        const std::vector<uint8_t> clean =
            LoadFile(std::string(TEST_DATA_DIR) + "/vectors/" + name + ".bit");
        ASSERT_FALSE(clean.empty()) << name;
        for (int rate : {2000, 200, 20}) { // one byte in rate changed
            std::vector<uint8_t> damaged = clean;
            for (size_t i = 0; i < damaged.size(); i++) {
                if (NextRandom(&seed) % rate == 0)
                    damaged[i] = static_cast<uint8_t>(NextRandom(&seed));
            }
            DecodeAll(damaged);
        }
        // Cut at odd places, and keep only a header's worth of the last frame.
        for (int cut = 0; cut < 8; cut++) {
            const size_t length = NextRandom(&seed) % clean.size();
            DecodeAll(
                std::vector<uint8_t>(clean.begin(), clean.begin() + static_cast<long>(length)));
        }
    }
}

TEST(HostileInput, MadeUpFramesWithExtremeSideInformation) {
    uint32_t seed = 99;
    const uint32_t headers[] = {
        MakeHeader(3, 1, 1, 0, 0, 3),  // smallest MPEG-1 frame, intensity + middle/side
        MakeHeader(2, 1, 1, 0, 1, 1),  // smallest MPEG-2 frame (24 bytes), intensity
        MakeHeader(0, 1, 2, 0, 3, 0),  // MPEG-2.5 8000 Hz mono
        MakeHeader(3, 14, 2, 1, 1, 2), // largest MPEG-1 frame
    };
    for (uint32_t h : headers) {
        for (int trial = 0; trial < 200; trial++) {
            std::vector<uint8_t> body(1500);
            for (uint8_t& b : body) b = static_cast<uint8_t>(NextRandom(&seed));
            if (trial % 2) {
                for (size_t i = 0; i < 32; i++) body[i] = 0xFF; // every field at its maximum
            }
            std::vector<uint8_t> frame = MakeFrame(h, body);
            if (trial % 3 == 0) frame[1] &= 0xFE; // with a CRC word
            std::vector<uint8_t> stream;
            for (int copies = 0; copies < 3; copies++)
                stream.insert(stream.end(), frame.begin(), frame.end());
            EXPECT_EQ(DecodeAll(stream), 3);
        }
    }
}

TEST(HostileInput, GarbageHoldsNoFrame) {
    std::vector<uint8_t> zeros(10000, 0), ones(10000, 0xFF), empty;
    EXPECT_EQ(DecodeAll(zeros), 0);
    EXPECT_EQ(DecodeAll(ones), 0);
    EXPECT_EQ(DecodeAll(empty), 0);
    uint32_t seed = 5;
    std::vector<uint8_t> noise(1 << 16);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(NextRandom(&seed));
    DecodeAll(noise);
}

TEST(HostileInput, Fixtures) {
    // overlong-granules.bin: three smallest MPEG-1 frames, the last one ending
    // the input, whose granules claim 4095 bits each with the widest tables,
    // so decoding runs far past the end of the input.
    for (const char* name : {"overlong-granules.bin"}) {
        const std::vector<uint8_t> data = LoadFile(std::string(TEST_DATA_DIR) + "/mp3/" + name);
        ASSERT_FALSE(data.empty()) << name;
        DecodeAll(data);
    }
}

} // namespace
