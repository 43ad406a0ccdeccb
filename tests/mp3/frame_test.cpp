// Frame search, header decoding, frame assembly with the bit reservoir, band
// magnitudes and the side information that steers the later stages.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mp3/decoder.h"
#include "mp3/side_info.h"
#include "tests/support/mp3_test_util.h"

namespace {

// Side-information fields of one granule and channel as written to the stream.
struct GranuleBits {
    uint32_t part2_3_length = 0, big_values = 0, global_gain = 0, scalefac_compress = 0;
    uint32_t window_switching = 0, block_type = 0, mixed = 0;
    uint32_t table_select[3] = {0, 0, 0}, subblock_gain[3] = {0, 0, 0};
    uint32_t region0_count = 0, region1_count = 0;
    uint32_t preflag = 0, scalefac_scale = 0, count1table_select = 0;
};

// Writes one granule's fields (lsf: lower sampling frequencies).
void PutGranule(BitWriter* w, const GranuleBits& g, bool lsf) {
    PutBits(w, g.part2_3_length, 12);
    PutBits(w, g.big_values, 9);
    PutBits(w, g.global_gain, 8);
    PutBits(w, g.scalefac_compress, lsf ? 9 : 4);
    PutBits(w, g.window_switching, 1);
    if (g.window_switching) {
        PutBits(w, g.block_type, 2);
        PutBits(w, g.mixed, 1);
        PutBits(w, g.table_select[0], 5);
        PutBits(w, g.table_select[1], 5);
        for (uint32_t s : g.subblock_gain) PutBits(w, s, 3);
    } else {
        for (uint32_t t : g.table_select) PutBits(w, t, 5);
        PutBits(w, g.region0_count, 4);
        PutBits(w, g.region1_count, 3);
    }
    if (!lsf) PutBits(w, g.preflag, 1);
    PutBits(w, g.scalefac_scale, 1);
    PutBits(w, g.count1table_select, 1);
}

// MPEG-1 mono side information: main_data_begin, scfsi of granule 1, two granules.
BitWriter Mpeg1MonoSideInfo(uint32_t mainDataBegin, uint32_t scfsi, const GranuleBits& g0,
                            const GranuleBits& g1) {
    BitWriter w;
    PutBits(&w, mainDataBegin, 9);
    PutBits(&w, 0, 5);
    PutBits(&w, scfsi, 4);
    PutGranule(&w, g0, false);
    PutGranule(&w, g1, false);
    return w;
}

const uint32_t Mpeg1Mono128 = MakeHeader(3, 9, 0, 0, 3, 0); // 417 bytes

// Decodes one whole frame; returns the byte count and stores the PCM byte count.
int32_t DecodeOne(Mp3Decoder* d, const std::vector<uint8_t>& data, int32_t* pcmBytes) {
    static int16_t pcm[2304];
    return FindAndDecodeFrame(d, data.data(), static_cast<int32_t>(data.size()), pcm, pcmBytes,
                              nullptr);
}

TEST(FrameHeader, LengthsRatesAndGroups) {
    struct Case {
        uint32_t header;
        int32_t frameBytes, sampleRate, sampleRateIndex, lowSamplingFrequency, channels;
    } cases[] = {
        {MakeHeader(3, 9, 0, 0, 1, 0), 417, 44100, 0, 0, 2},   // MPEG-1 128 kbit/s
        {MakeHeader(3, 9, 0, 1, 3, 0), 418, 44100, 0, 0, 1},   // with padding, mono
        {MakeHeader(2, 8, 0, 0, 0, 0), 208, 22050, 3, 1, 2},   // MPEG-2 64 kbit/s
        {MakeHeader(0, 1, 2, 0, 3, 0), 72, 8000, 8, 1, 1},     // MPEG-2.5 8 kbit/s
        {MakeHeader(3, 14, 2, 1, 2, 0), 1441, 32000, 2, 0, 2}, // largest MPEG-1 frame
    };
    for (const Case& c : cases) {
        Mp3Decoder d{};
        ASSERT_EQ(ParseHeader(&d, c.header), 0);
        EXPECT_EQ(d.frameBytes, c.frameBytes) << std::hex << c.header;
        EXPECT_EQ(d.sampleRate, c.sampleRate);
        EXPECT_EQ(d.sampleRateIndex, c.sampleRateIndex);
        EXPECT_EQ(d.lowSamplingFrequency, c.lowSamplingFrequency);
        EXPECT_EQ(d.channelCount, c.channels);
    }
}

TEST(FrameHeader, WordsThatAreNotHeaders) {
    EXPECT_TRUE(IsFrameHeader(0xFFFB9000u));
    EXPECT_FALSE(IsFrameHeader(0xFFFBF000u)); // bit-rate index 15
    EXPECT_FALSE(IsFrameHeader(0xFFFB9C00u)); // rate code 3
    EXPECT_FALSE(IsFrameHeader(0xFFFD9000u)); // Layer II
    EXPECT_FALSE(IsFrameHeader(0xFFC09000u)); // sync incomplete
    // Such words are skipped byte by byte and the search fails short of 4 bytes.
    Mp3Decoder* d = FreshDecoder();
    const std::vector<uint8_t> bytes = {0xFF, 0xFB, 0xF0, 0x00, 0xFF, 0xFB, 0x9C, 0x00};
    int32_t pcmBytes = 77;
    EXPECT_EQ(DecodeOne(d, bytes, &pcmBytes), -1);
    EXPECT_EQ(pcmBytes, 77);
}

TEST(FrameHeader, FreeFormatIsRefused) {
    Mp3Decoder* d = FreshDecoder();
    std::vector<uint8_t> data = MakeFrame(MakeHeader(3, 9, 0, 0, 3, 0), {});
    data[2] &= 0x0F; // bit-rate index 0
    int32_t pcmBytes = 77;
    EXPECT_EQ(DecodeOne(d, data, &pcmBytes), -1);
    EXPECT_EQ(d->frameBytes, -1);
    EXPECT_EQ(pcmBytes, 77);
}

TEST(FrameSearch, FreeFormatWordBetweenFramesIsSkipped) {
    // FF FB 00 00 after frame 10 looks like a free-format header; the search
    // must skip it and go on, and the stream decodes exactly as without it.
    const std::vector<uint8_t> clean =
        LoadFile(std::string(TEST_DATA_DIR) + "/mp3/mpeg1-44100-joint.mp3");
    ASSERT_FALSE(clean.empty());
    std::vector<uint8_t> data = clean;
    const int32_t afterTen = SkipFrames(data, 11);
    const uint8_t word[4] = {0xFF, 0xFB, 0x00, 0x00};
    data.insert(data.begin() + afterTen, word, word + 4);
    int32_t frameSamples = 0;
    const std::vector<int16_t> expected = DecodeWholeStream(clean, &frameSamples);
    const std::vector<int16_t> decoded = DecodeWholeStream(data);
    EXPECT_EQ(decoded.size() / frameSamples, expected.size() / frameSamples);
    EXPECT_TRUE(decoded == expected);
    // The frame after the word counts the four skipped bytes.
    int32_t consumed = 0;
    const int32_t position = DecodeFrames(data, 12, [&](const DecodedFrame& f) {
        consumed = f.consumed;
        return true;
    });
    const uint8_t* header = data.data() + position - consumed + 4;
    Mp3Decoder probe{};
    ASSERT_EQ(ParseHeader(&probe, (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) |
                                      (uint32_t{header[2]} << 8) | header[3]),
              0);
    EXPECT_EQ(consumed, 4 + probe.frameBytes);
}

TEST(FrameDecode, SilentFramesYieldPcmByVersionAndChannels) {
    struct Case {
        uint32_t header;
        int32_t pcmBytes;
    } cases[] = {
        {MakeHeader(3, 9, 0, 0, 0, 0), 4608}, // MPEG-1 stereo
        {MakeHeader(3, 9, 0, 0, 3, 0), 2304}, // MPEG-1 mono
        {MakeHeader(2, 8, 0, 0, 1, 0), 2304}, // MPEG-2 joint stereo
        {MakeHeader(0, 1, 2, 0, 3, 0), 1152}, // MPEG-2.5 mono
    };
    for (const Case& c : cases) {
        Mp3Decoder* d = FreshDecoder();
        const std::vector<uint8_t> frame = MakeFrame(c.header, {});
        static int16_t pcm[2304];
        std::memset(pcm, 0x55, sizeof pcm);
        int32_t pcmBytes = -1;
        EXPECT_EQ(FindAndDecodeFrame(d, frame.data(), static_cast<int32_t>(frame.size()), pcm,
                                     &pcmBytes, nullptr),
                  static_cast<int32_t>(frame.size()));
        EXPECT_EQ(pcmBytes, c.pcmBytes);
        for (int32_t i = 0; i < c.pcmBytes / 2; i++) ASSERT_EQ(pcm[i], 0) << i;
    }
}

TEST(FrameSearch, GarbageBeforeTheHeaderIsSkippedAndCounted) {
    Mp3Decoder* d = FreshDecoder();
    std::vector<uint8_t> data = {'I', 'D', '3', 4, 0, 0, 0xFF, 0xFB, 0xFF, 0};
    const std::vector<uint8_t> frame = MakeFrame(Mpeg1Mono128, {});
    data.insert(data.end(), frame.begin(), frame.end());
    int32_t pcmBytes = -1;
    EXPECT_EQ(DecodeOne(d, data, &pcmBytes), 10 + 417);
    EXPECT_EQ(d->frameBytes, 10 + 417);
    EXPECT_EQ(pcmBytes, 2304);
}

TEST(FrameSearch, TruncatedFrameIsRefusedWithoutBeingConsumed) {
    Mp3Decoder* d = FreshDecoder();
    std::vector<uint8_t> data = MakeFrame(Mpeg1Mono128, {});
    data.pop_back();
    for (int attempt = 0; attempt < 3; attempt++) {
        int32_t pcmBytes = 77;
        EXPECT_EQ(DecodeOne(d, data, &pcmBytes), -1);
        EXPECT_EQ(pcmBytes, 77);
    }
    EXPECT_EQ(d->reservoirLength, 0);
}

// A mono frame of 417 bytes (396 main-data bytes of value fill) whose
// main data begins mainDataBegin bytes back, with 40 zero Huffman bits per granule.
std::vector<uint8_t> ReachingBack(uint32_t mainDataBegin, uint8_t fill = 0) {
    GranuleBits g;
    g.part2_3_length = 40;
    g.big_values = 4;
    g.table_select[0] = 1;
    g.global_gain = 150;
    std::vector<uint8_t> body = Mpeg1MonoSideInfo(mainDataBegin, 0, g, g).bytes;
    body.resize(17 + 396, fill);
    return MakeFrame(Mpeg1Mono128, body);
}

TEST(Reservoir, FrameReachingPastTheHeldBytesIsUnusableAndConsumed) {
    // After a reset nothing is held: a frame whose main data begins 300 bytes
    // back is unusable (no PCM, the buffer untouched), not decoded from zeros.
    // What later frames may reach into is what was held, then its own main
    // data; frames that reach no further than that decode.
    struct Step {
        uint32_t mainDataBegin;
        int32_t pcmBytes;  // 77: left as it was (unusable)
        int32_t heldAfter; // reservoir bytes after the frame
    } steps[] = {
        {300, 77, 396},       // nothing held
        {500, 77, 396 + 396}, // 396 held: still short; both frames' bytes are kept
        {500, 2304, -1},      // 792 held
        {0, 2304, -1},
    };
    Mp3Decoder* d = FreshDecoder();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mainDataBegin);
        const std::vector<uint8_t> frame = ReachingBack(step.mainDataBegin, 0);
        static int16_t pcm[2304];
        std::memset(pcm, 0x55, sizeof pcm);
        int32_t pcmBytes = 77;
        EXPECT_EQ(DecodeOne(d, frame, &pcmBytes), 417);
        EXPECT_EQ(pcmBytes, step.pcmBytes);
        if (step.pcmBytes == 77) {
            EXPECT_EQ(pcm[0], 0x5555);
            EXPECT_EQ(d->reservoirLength, step.heldAfter);
        }
        EXPECT_EQ(d->frameReader.start, nullptr);
    }
}

TEST(Reservoir, DroppedReservoirMakesTheNextReachBackUnusable) {
    // A gap in the stream (bytes of a lost frame skipped): the held bytes are
    // not what the next frame reaches back into. A frame that reaches back
    // is unusable and leaves the filterbanks as after silence; one that does
    // not decodes.
    Mp3Decoder* d = FreshDecoder();
    int32_t pcmBytes = -1;
    ASSERT_EQ(DecodeOne(d, ReachingBack(0), &pcmBytes), 417);
    ASSERT_EQ(pcmBytes, 2304);
    ASSERT_GT(d->reservoirLength, 10);
    DropReservoir(d);
    EXPECT_EQ(d->reservoirLength, 0);
    for (int32_t& v : d->imdctOverlap[0]) v = 12345;
    for (int16_t& v : d->synthesisHistory[0]) v = 1234;
    pcmBytes = 77;
    EXPECT_EQ(DecodeOne(d, ReachingBack(10), &pcmBytes), 417);
    EXPECT_EQ(pcmBytes, 77);
    for (int32_t v : d->imdctOverlap[0]) ASSERT_EQ(v, 0);
    for (int16_t v : d->synthesisHistory[0]) ASSERT_EQ(v, 0);
    DropReservoir(d);
    EXPECT_EQ(DecodeOne(d, ReachingBack(0), &pcmBytes), 417);
    EXPECT_EQ(pcmBytes, 2304);
}

TEST(Reservoir, MainDataWithinTheReservoirKeepsItsRestThenTheFrameBytes) {
    Mp3Decoder* d = FreshDecoder();
    for (int i = 0; i < 100; i++) d->reservoir[i] = static_cast<uint8_t>(i);
    d->reservoirLength = 100;
    const BitWriter side = Mpeg1MonoSideInfo(40, 0, GranuleBits{}, GranuleBits{});
    std::vector<uint8_t> body = side.bytes;
    for (int i = 0; i < 396; i++) body.push_back(static_cast<uint8_t>(200 + i % 50));
    const std::vector<uint8_t> frame = MakeFrame(Mpeg1Mono128, body);
    int32_t pcmBytes = -1;
    ASSERT_EQ(DecodeOne(d, frame, &pcmBytes), 417);
    // 40 unread reservoir bytes (60..99), then the frame's 396 main-data bytes.
    ASSERT_EQ(d->reservoirLength, 40 + 396);
    for (int i = 0; i < 40; i++) EXPECT_EQ(d->reservoir[i], 60 + i) << i;
    EXPECT_EQ(std::memcmp(d->reservoir + 40, frame.data() + 21, 396), 0);
}

TEST(Reservoir, UnusableFrameIsConsumedAndRefillsTheReservoirFromItsTail) {
    Mp3Decoder* d = FreshDecoder();
    GranuleBits g;
    g.window_switching = 1;
    g.block_type = 0; // invalid with window switching
    const BitWriter side = Mpeg1MonoSideInfo(0, 0, g, g);
    std::vector<uint8_t> body = side.bytes;
    for (int i = 0; i < 396; i++) body.push_back(static_cast<uint8_t>(i));
    const std::vector<uint8_t> frame = MakeFrame(Mpeg1Mono128, body);
    int32_t pcmBytes = 77;
    EXPECT_EQ(DecodeOne(d, frame, &pcmBytes), 417);
    EXPECT_EQ(pcmBytes, 77);
    EXPECT_EQ(d->reservoirLength, 413); // min(length - 4, 512)
    EXPECT_EQ(std::memcmp(d->reservoir, frame.data() + 4, 413), 0);
    EXPECT_EQ(d->frameReader.start, nullptr);
}

TEST(BandMagnitudes, RoundedMeanLimitedToFullScale) {
    Mp3Decoder* d = FreshDecoder();
    d->channelCount = 1;
    for (int t = 0; t < 18; t++) {
        d->subbandSamples[0][t][0] = (t % 2) ? -10 : 9; // mean 9.5 rounds to 10
        d->subbandSamples[0][t][1] = 40000;             // beyond full scale
        d->subbandSamples[0][t][2] = t == 0 ? 8 : 0;    // 8 / 18 rounds to 0
        d->subbandSamples[0][t][3] = t == 0 ? 9 : 0;    // 9 / 18 rounds to 1
    }
    int32_t magnitudes[32];
    ComputeBandMagnitudes(d, 18, magnitudes);
    EXPECT_EQ(magnitudes[0], 10);
    EXPECT_EQ(magnitudes[1], 32767);
    EXPECT_EQ(magnitudes[2], 0);
    EXPECT_EQ(magnitudes[3], 1);
    EXPECT_EQ(magnitudes[4], 0);
}

TEST(SideInfo, RegionsFromRegionCountsAndBigValues) {
    FreshDecoder(); // builds LongBandStart
    struct Case {
        uint32_t bigValues, region0, region1;
        int32_t pairs[3];
    } cases[] = {
        {288, 15, 7, {LongBandStart[0][16] / 2, 288 - LongBandStart[0][16] / 2, 0}},
        {0, 3, 2, {0, 0, 0}},
        {100, 0, 0, {2, LongBandStart[0][2] / 2 - 2, 100 - LongBandStart[0][2] / 2}},
        {511,
         7,
         7, // region 1 ends at band 16, region 2 at pair 288
         {LongBandStart[0][8] / 2, LongBandStart[0][16] / 2 - LongBandStart[0][8] / 2,
          288 - LongBandStart[0][16] / 2}},
    };
    for (const Case& c : cases) {
        Mp3Decoder* d = FreshDecoder();
        GranuleBits g;
        g.big_values = c.bigValues;
        g.region0_count = c.region0;
        g.region1_count = c.region1;
        const std::vector<uint8_t> frame =
            MakeFrame(Mpeg1Mono128, Mpeg1MonoSideInfo(0, 0, g, g).bytes);
        int32_t pcmBytes = -1;
        ASSERT_EQ(DecodeOne(d, frame, &pcmBytes), 417);
        const ChannelGranule& gc = ChannelGranules[0][1];
        for (int i = 0; i < 3; i++) EXPECT_EQ(gc.regionPairs[i], c.pairs[i]) << c.bigValues;
    }
}

TEST(SideInfo, BandSplitByBlockTypeAndRate) {
    struct Case {
        uint32_t header, blockType, mixed;
        int32_t longBandCount, firstShortBand, region0Pairs;
    } cases[] = {
        {Mpeg1Mono128, 2, 1, 8, 3, 18},                   // mixed at 44100: 36 long lines
        {MakeHeader(0, 1, 2, 0, 3, 0), 2, 1, 4, 2, 36},   // mixed at 8000: 48 long lines
        {MakeHeader(2, 8, 0, 0, 3, 0), 2, 1, 6, 3, 18},   // mixed at 22050
        {Mpeg1Mono128, 2, 0, 0, 0, 18},                   // short: three bands of 3 x 4 lines
        {MakeHeader(0, 1, 2, 0, 3, 0), 2, 0, 0, 0, 36},   // short at 8000: 3 x 8 lines each
        {MakeHeader(2, 8, 0, 0, 3, 0), 2, 0, 0, 0, 18},   // short at 22050
        {MakeHeader(0, 1, 2, 0, 3, 0), 1, 0, 22, 13, 54}, // start block at 8000
        {MakeHeader(2, 8, 0, 0, 3, 0), 3, 0, 22, 13, 27}, // stop block at 22050
        {Mpeg1Mono128, 1, 0, 22, 13, 18},                 // start block
    };
    for (const Case& c : cases) {
        Mp3Decoder* d = FreshDecoder();
        GranuleBits g;
        g.window_switching = 1;
        g.block_type = c.blockType;
        g.mixed = c.mixed;
        g.big_values = 288;
        Mp3Decoder probe{};
        ParseHeader(&probe, c.header);
        BitWriter side;
        if (probe.lowSamplingFrequency) {
            PutBits(&side, 0, 8 + 1);
            PutGranule(&side, g, true);
        } else {
            side = Mpeg1MonoSideInfo(0, 0, g, g);
        }
        int32_t pcmBytes = -1;
        ASSERT_GT(DecodeOne(d, MakeFrame(c.header, side.bytes), &pcmBytes), 0);
        EXPECT_GT(pcmBytes, 0);
        EXPECT_EQ(ChannelGranules[0][0].longBandCount, c.longBandCount) << std::hex << c.header;
        EXPECT_EQ(ChannelGranules[0][0].firstShortBand, c.firstShortBand);
        EXPECT_EQ(ChannelGranules[0][0].regionPairs[0], c.region0Pairs);
        EXPECT_EQ(ChannelGranules[0][0].regionPairs[1], 288 - c.region0Pairs);
    }
}

TEST(SideInfo, LowerRateScaleFactorBitCounts) {
    struct Case {
        int32_t compress;
        bool intensityRight;
        int32_t slen[4], row, preflag;
    } cases[] = {
        {359, true, {4, 5, 5, 0}, 3, 0}, // x = 179
        {360, true, {0, 0, 0, 0}, 4, 0}, // x = 180
        {511, true, {3, 2, 0, 0}, 5, 0}, // x = 255
        {399, false, {4, 4, 3, 3}, 0, 0}, {400, false, {0, 0, 0, 0}, 1, 0},
        {511, false, {3, 2, 0, 0}, 2, 1},
    };
    for (const Case& c : cases) {
        int32_t slen[4], preflag = 0;
        EXPECT_EQ(LsfScaleFactorBits(c.compress, c.intensityRight, slen, &preflag), c.row);
        for (int k = 0; k < 4; k++) EXPECT_EQ(slen[k], c.slen[k]) << c.compress << " " << k;
        EXPECT_EQ(preflag, c.preflag);
    }
}

TEST(SideInfo, ScfsiCopiesGroupsFromGranuleZero) {
    Mp3Decoder* d = FreshDecoder();
    GranuleBits g0, g1;
    g0.scalefac_compress = g1.scalefac_compress = 15; // slen1 4, slen2 3
    g0.part2_3_length = 11 * 4 + 10 * 3;
    g1.part2_3_length = 5 * 4 + 5 * 3; // groups 1 and 3 only
    BitWriter w = Mpeg1MonoSideInfo(0, 0xA, g0, g1);
    for (int b = 0; b < 21; b++) PutBits(&w, b < 11 ? b + 1 : (b % 7), b < 11 ? 4 : 3);
    for (int b = 6; b <= 10; b++) PutBits(&w, 15 - b, 4);
    for (int b = 16; b <= 20; b++) PutBits(&w, 7, 3);
    int32_t pcmBytes = -1;
    ASSERT_EQ(DecodeOne(d, MakeFrame(Mpeg1Mono128, w.bytes), &pcmBytes), 417);
    EXPECT_EQ(pcmBytes, 2304);
    const uint8_t* sf0 = ChannelGranules[0][0].scaleFactors;
    const uint8_t* sf1 = ChannelGranules[0][1].scaleFactors;
    for (int b = 0; b < 21; b++) {
        const bool copied = b <= 5 || (b >= 11 && b <= 15);
        const int expected = copied ? sf0[b] : (b <= 10 ? 15 - b : 7);
        EXPECT_EQ(sf1[b], expected) << b;
    }
    EXPECT_EQ(sf0[3], 4);
    EXPECT_EQ(sf0[12], 12 % 7);
}

TEST(SideInfo, MiddleSideExtensionLowersTheGainInAnyMode) {
    Mp3Decoder* d = FreshDecoder();
    GranuleBits g;
    g.global_gain = 100;
    BitWriter w;
    PutBits(&w, 0, 9 + 3 + 8); // main_data_begin, private bits, scfsi of both channels
    for (int i = 0; i < 4; i++) PutGranule(&w, g, false);
    int32_t pcmBytes = -1;
    // Mode 0 (stereo) with mode extension 2.
    ASSERT_GT(DecodeOne(d, MakeFrame(MakeHeader(3, 9, 0, 0, 0, 2), w.bytes), &pcmBytes), 0);
    EXPECT_EQ(pcmBytes, 4608);
    for (int c = 0; c < 2; c++) {
        for (int gr = 0; gr < 2; gr++) EXPECT_EQ(ChannelGranules[c][gr].global_gain, 98);
    }
}

} // namespace
