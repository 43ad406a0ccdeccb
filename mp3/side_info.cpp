// MP3 decoder, side information and scale factors: reads the side information
// of a frame and each granule's scale factors, and keeps the scale-factor band
// tables the later stages use.

#include "mp3/side_info.h"

#include "mp3/bit_reader.h"
#include "mp3/decoder.h"

ChannelGranule ChannelGranules[2][2];
uint16_t LongBandStart[9][23];

// >> band tables

// clang-format off
const uint8_t LongBandWidth[9][22] = {
    { 4,  4,  4,  4,  4,  4,  6,  6,  8,  8, 10, 12, 16, 20, 24, 28, 34, 42, 50, 54, 76, 158},  // 44100
    { 4,  4,  4,  4,  4,  4,  6,  6,  6,  8, 10, 12, 16, 18, 22, 28, 34, 40, 46, 54, 54, 192},  // 48000
    { 4,  4,  4,  4,  4,  4,  6,  6,  8, 10, 12, 16, 20, 24, 30, 38, 46, 56, 68, 84, 102, 26},  // 32000
    { 6,  6,  6,  6,  6,  6,  8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58,  54},  // 22050
    { 6,  6,  6,  6,  6,  6,  8, 10, 12, 14, 16, 18, 22, 26, 32, 38, 46, 54, 62, 70, 76,  36},  // 24000 (band 18 starts at line 332)
    { 6,  6,  6,  6,  6,  6,  8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58,  54},  // 16000
    { 6,  6,  6,  6,  6,  6,  8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58,  54},  // 11025
    { 6,  6,  6,  6,  6,  6,  8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58,  54},  // 12000
    {12, 12, 12, 12, 12, 12, 16, 20, 24, 28, 32, 40, 48, 56, 64, 76, 90,  2,  2,  2,  2,   2},  // 8000
};

const uint8_t ShortBandWidth[9][13] = {
    { 4,  4,  4,  4,  6,  8, 10, 12, 14, 18, 22, 30, 56},  // 44100
    { 4,  4,  4,  4,  6,  6, 10, 12, 14, 16, 20, 26, 66},  // 48000
    { 4,  4,  4,  4,  6,  8, 12, 16, 20, 26, 34, 42, 12},  // 32000
    { 4,  4,  4,  6,  6,  8, 10, 14, 18, 26, 32, 42, 18},  // 22050
    { 4,  4,  4,  6,  8, 10, 12, 14, 18, 24, 32, 44, 12},  // 24000
    { 4,  4,  4,  6,  8, 10, 12, 14, 18, 24, 30, 40, 18},  // 16000
    { 4,  4,  4,  6,  8, 10, 12, 14, 18, 24, 30, 40, 18},  // 11025
    { 4,  4,  4,  6,  8, 10, 12, 14, 18, 24, 30, 40, 18},  // 12000
    { 8,  8,  8, 12, 16, 20, 24, 28, 36,  2,  2,  2, 26},  // 8000
};

// MPEG-1 scale-factor bit counts by scalefac_compress.
static const uint8_t Slen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
static const uint8_t Slen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};

// Lower sampling frequencies: factors per group, [row][block index][group]
// (block index 0 long, 1 short, 2 mixed).
static const uint8_t LsfBandCounts[6][3][4] = {
    {{ 6,  5,  5, 5}, { 9,  9,  9, 9}, { 6,  9,  9, 9}},
    {{ 6,  5,  7, 3}, { 9,  9, 12, 6}, { 6,  9, 12, 6}},
    {{11, 10,  0, 0}, {18, 18,  0, 0}, {15, 18,  0, 0}},
    {{ 7,  7,  7, 0}, {12, 12, 12, 0}, { 6, 15, 12, 0}},
    {{ 6,  6,  6, 3}, {12,  9,  9, 6}, { 6, 12,  9, 6}},
    {{ 8,  8,  5, 0}, {15, 12,  9, 0}, { 6, 18,  9, 0}},
};

// First long band of each of the four MPEG-1 scale-factor groups (and the end).
static const uint8_t GroupStart[5] = {0, 6, 11, 16, 21};
// clang-format on

// Running sums of LongBandWidth.
void BuildLongBandStart() {
    for (int r = 0; r < 9; r++) {
        int32_t line = 0;
        for (int b = 0; b < 22; b++) {
            LongBandStart[r][b] = static_cast<uint16_t>(line);
            line += LongBandWidth[r][b];
        }
        LongBandStart[r][22] = static_cast<uint16_t>(line);
    }
}

// >> side information

// Reads the fields of one granule and channel; false for window switching with block type 0.
static bool ReadGranuleFields(Mp3Decoder* decoder, ChannelGranule* gc) {
    BitReader* r = &decoder->mainReader;
    const int32_t rate = decoder->sampleRateIndex;
    gc->part2_3_length = static_cast<int32_t>(ReadBits(r, 12));
    gc->big_values = static_cast<int32_t>(ReadBits(r, 9));
    gc->global_gain = static_cast<int32_t>(ReadBits(r, 8));
    if ((decoder->modeExtension & 3) == 2) gc->global_gain -= 2;
    gc->scalefac_compress =
        static_cast<int32_t>(ReadBits(r, decoder->lowSamplingFrequency ? 9 : 4));

    int32_t region0End, region1End;
    if (ReadBit(r)) {
        gc->block_type = static_cast<uint8_t>(ReadBits(r, 2));
        if (gc->block_type == 0) return false;
        gc->mixed_block_flag = static_cast<uint8_t>(ReadBit(r));
        gc->table_select[0] = static_cast<int32_t>(ReadBits(r, 5));
        gc->table_select[1] = static_cast<int32_t>(ReadBits(r, 5));
        for (int w = 0; w < 3; w++) gc->subblock_gain[w] = static_cast<int32_t>(ReadBits(r, 3));
        // Region 0 of a short-block granule covers the first three short
        // bands (3 x 3 windows x 4 lines, pair 18); at 8000 Hz those bands
        // are 8 lines wide, so it ends at pair 36.
        if (gc->block_type == 2) {
            region0End = rate == 8 ? 36 : 18;
        } else {
            region0End = rate <= 2 ? 18 : (rate <= 7 ? 27 : 54);
        }
        region1End = 288;
    } else {
        gc->block_type = 0;
        gc->mixed_block_flag = 0;
        for (int i = 0; i < 3; i++) gc->table_select[i] = static_cast<int32_t>(ReadBits(r, 5));
        const int32_t region0Count = static_cast<int32_t>(ReadBits(r, 4));
        const int32_t region1Count = static_cast<int32_t>(ReadBits(r, 3));
        const int32_t end1 = region0Count + region1Count + 2;
        region0End = LongBandStart[rate][region0Count + 1] / 2;
        region1End = LongBandStart[rate][end1 < 22 ? end1 : 22] / 2;
    }
    const int32_t bigValues = gc->big_values;
    const int32_t e0 = region0End < bigValues ? region0End : bigValues;
    const int32_t e1 = region1End < bigValues ? region1End : bigValues;
    const int32_t e2 = 288 < bigValues ? 288 : bigValues;
    gc->regionPairs[0] = e0;
    gc->regionPairs[1] = e1 - e0;
    gc->regionPairs[2] = e2 - e1;

    if (gc->block_type == 2 && gc->mixed_block_flag) {
        gc->longBandCount = rate <= 2 ? 8 : (rate <= 7 ? 6 : 4);
        gc->firstShortBand = rate == 8 ? 2 : 3;
    } else if (gc->block_type == 2) {
        gc->longBandCount = 0;
        gc->firstShortBand = 0;
    } else {
        gc->longBandCount = 22;
        gc->firstShortBand = 13;
    }
    gc->preflag = decoder->lowSamplingFrequency ? 0 : static_cast<int32_t>(ReadBit(r));
    gc->scalefac_scale = static_cast<uint8_t>(ReadBit(r));
    gc->count1table_select = static_cast<uint8_t>(ReadBit(r));
    return true;
}

// >> scale factors

// Reads count factors of bits each into factors (zeros when bits is 0).
static void ReadFactors(BitReader* r, uint8_t* factors, int32_t count, int32_t bits) {
    for (int32_t i = 0; i < count; i++) {
        factors[i] = bits ? static_cast<uint8_t>(ReadBits(r, bits)) : 0;
    }
}

// MPEG-1 scale factors of one granule and channel (granule 1 may copy groups from granule 0).
static void ReadScaleFactorsMpeg1(BitReader* r, ChannelGranule* gc, const ChannelGranule* gc0) {
    const int32_t slen1 = Slen1[gc->scalefac_compress];
    const int32_t slen2 = Slen2[gc->scalefac_compress];
    uint8_t* sf = gc->scaleFactors;
    if (gc->block_type == 2) {
        const int32_t first = gc->mixed_block_flag ? 17 : 18;
        ReadFactors(r, sf, first, slen1);
        ReadFactors(r, sf + first, 18, slen2);
        for (int i = 0; i < 3; i++) sf[first + 18 + i] = 0;
        return;
    }
    for (int k = 0; k < 4; k++) {
        const int32_t from = GroupStart[k], to = GroupStart[k + 1];
        if (gc->scfsi & (8 >> k)) {
            for (int32_t b = from; b < to; b++) sf[b] = gc0->scaleFactors[b];
        } else {
            ReadFactors(r, sf + from, to - from, k < 2 ? slen1 : slen2);
        }
    }
    sf[21] = 0;
}

// Splits x into four bit counts by the divisors d1, d2, d3 (0: that count is 0).
static void SplitCompress(int32_t x, int32_t d1, int32_t d2, int32_t d3, int32_t slen[4]) {
    slen[3] = 0;
    slen[2] = 0;
    if (d3) {
        slen[3] = x % d3;
        x /= d3;
    }
    if (d2) {
        slen[2] = x % d2;
        x /= d2;
    }
    slen[1] = x % d1;
    slen[0] = x / d1;
}

// Bit counts and band-count row of the lower-sampling-frequency scale factors.
int32_t LsfScaleFactorBits(int32_t scalefacCompress, bool intensityRight, int32_t slen[4],
                           int32_t* preflag) {
    const int32_t sf = scalefacCompress;
    if (intensityRight) {
        const int32_t x = sf >> 1;
        if (x < 180) {
            SplitCompress(x, 6, 6, 0, slen);
            return 3;
        }
        if (x < 244) {
            SplitCompress(x - 180, 4, 4, 0, slen);
            return 4;
        }
        SplitCompress(x - 244, 3, 0, 0, slen);
        return 5;
    }
    if (sf < 400) {
        SplitCompress(sf, 5, 4, 4, slen);
        return 0;
    }
    if (sf < 500) {
        SplitCompress(sf - 400, 5, 4, 0, slen);
        return 1;
    }
    SplitCompress(sf - 500, 3, 0, 0, slen);
    *preflag = 1;
    return 2;
}

// Scale factors at the lower sampling frequencies (MPEG-2 and MPEG-2.5).
static void ReadScaleFactorsLsf(BitReader* r, ChannelGranule* gc, bool intensityRight) {
    const int32_t blockIndex = gc->block_type != 2 ? 0 : (gc->mixed_block_flag ? 2 : 1);
    int32_t slen[4];
    const int32_t row =
        LsfScaleFactorBits(gc->scalefac_compress, intensityRight, slen, &gc->preflag);
    int32_t index = 0;
    for (int k = 0; k < 4; k++) {
        const int32_t count = LsfBandCounts[row][blockIndex][k];
        ReadFactors(r, gc->scaleFactors + index, count, slen[k]);
        index += count;
    }
    for (; index < 40; index++) gc->scaleFactors[index] = 0;
}

// >> per frame

// Reads the side information of the frame at mainReader: main_data_begin,
// the scale-factor selection and every granule's fields.
bool ReadSideInfo(Mp3Decoder* decoder, int32_t* mainDataBegin) {
    BitReader* r = &decoder->mainReader;
    const int32_t channels = decoder->channelCount;
    const bool lsf = decoder->lowSamplingFrequency != 0;
    const int32_t granules = lsf ? 1 : 2;

    if (!lsf) {
        *mainDataBegin = static_cast<int32_t>(ReadBits(r, 9));
        SkipBits(r, channels == 1 ? 5 : 3);
        for (int c = 0; c < channels; c++) {
            ChannelGranules[c][1].scfsi = static_cast<uint8_t>(ReadBits(r, 4));
            ChannelGranules[c][0].scfsi = 0;
        }
    } else {
        *mainDataBegin = static_cast<int32_t>(ReadBits(r, 8));
        SkipBits(r, channels == 1 ? 1 : 2);
        for (int c = 0; c < channels; c++) ChannelGranules[c][0].scfsi = 0;
    }
    for (int g = 0; g < granules; g++) {
        for (int c = 0; c < channels; c++) {
            if (!ReadGranuleFields(decoder, &ChannelGranules[c][g])) return false;
        }
    }
    return true;
}

// Scale factors of channel c in granule g, from mainReader.
void ReadScaleFactors(Mp3Decoder* decoder, int32_t c, int32_t g) {
    BitReader* r = &decoder->mainReader;
    ChannelGranule* gc = &ChannelGranules[c][g];
    if (decoder->lowSamplingFrequency) {
        ReadScaleFactorsLsf(r, gc, c == 1 && (decoder->modeExtension & 1));
    } else {
        ReadScaleFactorsMpeg1(r, gc, &ChannelGranules[c][0]);
    }
}
