// The signal stages: requantisation tables and exponents, intensity and
// middle/side stereo, reordering, alias reduction and IMDCT, and the
// polyphase synthesis filterbank.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "mp3/decoder.h"
#include "mp3/fixed_point.h"
#include "mp3/imdct.h"
#include "mp3/requantise.h"
#include "mp3/side_info.h"
#include "mp3/synthesis.h"
#include "tests/support/mp3_test_util.h"

namespace {

// Integer results are checked in three ways: against fixed numbers, against slow double-precision
// formulas written out here, and by running two integer paths on the same input and comparing them
// bit for bit. The tests that work on the shared ChannelGranules call FreshDecoder first and clear
// the granules they fill, since the stages change spectral lines in place and a later stage reads
// what an earlier one left. The filterbank tests hold their own overlap, history, offset and
// carry, which must be passed on unchanged from one call to the next. Tolerances cover the
// rounding of the fixed-point code, so a change in rounding shows first in the exact comparisons.
const double Pi = 3.14159265358979;

// >> tables

TEST(Tables, TellingValues) {
    FreshDecoder();
    // Index 400 stands for a scale of 1.0 with 20 fraction bits, and four index steps make a
    // factor of two. Entries are truncated: 2^(4/3) x 2^20 is 2642245.9 and is held as 2642245;
    // one step down, 2^20 x 2^(-1/4) gives 881743.
    EXPECT_EQ(PowerTable[400][1], 1048576);
    EXPECT_EQ(PowerTable[400][2], 2642245);
    EXPECT_EQ(PowerTable[400][15], 38790161);
    EXPECT_EQ(PowerTable[399][1], 881743);
    EXPECT_EQ(UnitPowerTable[400], 1048576);
    // This mantissa is 15^(4/3) with 25 fraction bits. Brought down to 20 bits it is 1241285180 /
    // 32 = 38790161.9, so the rounded result asked of RequantiseLarge is 38790162, one above the
    // truncated PowerTable entry for the same value.
    EXPECT_EQ(PowerMantissa[60], 1241285180u);
    EXPECT_EQ(PowerExponent[60], 105);
    EXPECT_EQ(RequantiseLarge(15, 400), 38790162);
    // 8206 is 15 + 8191, the largest value an escape with 13 extra bits can code. Exponent 0 lies
    // 400 quarter steps below unity, a factor of 2^-100, so even this value must come out as 0 and
    // not as the result of an oversized shift.
    EXPECT_EQ(RequantiseLarge(8206, 0), 0); // shifted out entirely

    // Left shares are in row 0 and right shares in row 1, with 15 fraction bits. For a position p
    // the left share is t / (1 + t) with t = tan(p x 15 degrees), so position 1 gives 0.2113 x
    // 32768 = 6925, and the two shares of a position add up to 32768.
    const int32_t ratios[2][7] = {{0, 6925, 11994, 16384, 20774, 25843, 32768},
                                  {32768, 25843, 20774, 16384, 11994, 6925, 0}};
    for (int row = 0; row < 2; row++) {
        for (int i = 0; i < 7; i++) EXPECT_EQ(IntensityRatios[row][i], ratios[row][i]);
    }
    // Rows come in left and right pairs: the first pair steps by 2^(-1/4), the second by 2^(-1/2).
    // Odd positions attenuate the left channel and even ones the right, while the other channel
    // keeps 32768.
    const int32_t lsf[4][16] = {
        {32768, 27554, 32768, 23170, 32768, 19484, 32768, 16384, 32768, 13777, 32768, 11585, 32768,
         9742, 32768, 8192},
        {32768, 32768, 27554, 32768, 23170, 32768, 19484, 32768, 16384, 32768, 13777, 32768, 11585,
         32768, 9742, 32768},
        {32768, 23170, 32768, 16384, 32768, 11585, 32768, 8192, 32768, 5793, 32768, 4096, 32768,
         2896, 32768, 2048},
        {32768, 32768, 23170, 32768, 16384, 32768, 11585, 32768, 8192, 32768, 5793, 32768, 4096,
         32768, 2896, 32768},
    };
    for (int r = 0; r < 4; r++) {
        // The flat row number splits into table r / 2 and channel r % 2, so row 3 is the right
        // channel of table 1.
        for (int i = 0; i < 16; i++) EXPECT_EQ(IntensityRatiosLsf[r / 2][r % 2][i], lsf[r][i]);
    }

    // Columns 0 and 1 are the butterfly's two coefficients with 30 fraction bits. Column 2 is
    // their sum and column 3 is column 1 minus column 0: in the first row 920726016 - 552435647 =
    // 368290369 and -552435647 - 920726016 = -1473161663. Changing one column means changing the
    // derived ones too.
    const int32_t alias[8][4] = {
        {920726016, -552435647, 368290369, -1473161663},
        {946763264, -506518367, 440244897, -1453281631},
        {1019656000, -336486495, 683169505, -1356142495},
        {1055825984, -195327807, 860498177, -1251153791},
        {1068929088, -101548263, 967380825, -1170477351},
        {1072840512, -43986463, 1028854049, -1116826975},
        {1073633600, -15245596, 1058388004, -1088879196},
        {1073734464, -3972817, 1069761647, -1077707281},
    };
    for (int i = 0; i < 8; i++) {
        for (int k = 0; k < 4; k++) EXPECT_EQ(AliasCoefficients[i][k], alias[i][k]) << i;
    }
    const int32_t row0[6] = {4332874, 14388994, 27033365, 43703487, 67108864, 103048977};
    const int32_t row2[4] = {14388994, 67108864, 312989196, -407895461};
    for (int i = 0; i < 6; i++) EXPECT_EQ(ImdctWindows[0][i], row0[i]);
    for (int i = 0; i < 4; i++) EXPECT_EQ(ImdctWindows[2][i], row2[i]);
    // The short window has 12 values; the rest of its 36-entry row stays zero.
    for (int i = 12; i < 36; i++) EXPECT_EQ(ImdctWindows[2][i], 0);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(ImdctWindows[1][30 + i], 0); // start window ends in zeros
        EXPECT_EQ(ImdctWindows[3][i], 0);      // stop window begins with them
    }
    // Rows 4 to 7 repeat rows 0 to 3 with the odd entries negated. Choosing such a row for an odd
    // subband does the filterbank's frequency inversion inside the windowing, with no separate
    // pass over the output.
    for (int row = 0; row < 4; row++) {
        for (int i = 0; i < 36; i++) {
            EXPECT_EQ(ImdctWindows[row + 4][i],
                      (i & 1) ? -ImdctWindows[row][i] : ImdctWindows[row][i]);
        }
    }
}

TEST(Tables, BandTablesCoverTheGranule) {
    FreshDecoder();
    for (int r = 0; r < 9; r++) {
        EXPECT_EQ(LongBandStart[r][22], 576) << r;
        // Short widths count one window, and three windows fill the granule: 3 x 192 = 576. Stages
        // that walk these bands rely on the sum to stay inside the spectral lines.
        int shortLines = 0;
        for (int b = 0; b < 13; b++) shortLines += ShortBandWidth[r][b];
        EXPECT_EQ(shortLines, 192) << r;
    }
    EXPECT_EQ(LongBandStart[0][16], 162);
    // ISO/IEC 13818-3 at 24000 Hz: band 18 starts at line 332.
    EXPECT_EQ(LongBandStart[4][18], 332);
}

TEST(Tables, SynthesisWindowMirrorsWithTheStandardSigns) {
    FreshDecoder();
    EXPECT_EQ(SynthesisWindowHalf[1], -1);
    EXPECT_EQ(SynthesisWindowHalf[256], 75038);
    // The full window is the half table divided by four and rounded: 75038 / 4 = 18759.5 becomes
    // 18760. That leaves 14 fraction bits, as 18760 / 16384 is 1.145.
    EXPECT_EQ(SynthesisWindow[256], 18760);
    for (int i = 1; i < 256; i++) {
        // The half table ends at the centre, so the upper part is a mirror with the sign flipped,
        // except at multiples of 64, which keep their sign.
        const int expected = i % 64 == 0 ? SynthesisWindow[i] : -SynthesisWindow[i];
        EXPECT_EQ(SynthesisWindow[512 - i], expected) << i;
    }
    EXPECT_EQ(SynthesisWindow[448], SynthesisWindow[64]);
    EXPECT_EQ(SynthesisWindow[384], SynthesisWindow[128]);
    EXPECT_EQ(SynthesisWindow[320], SynthesisWindow[192]);
}

TEST(Tables, DctFactorsFollowTheirFormula) {
    int row = 0;
    // Stages of size 32, 16, 8, 4 and 2 lie one after another in the table, n / 2 rows each, which
    // makes 16 + 8 + 4 + 2 + 1 = 31 rows.
    for (int n = 32; n >= 2; n /= 2) {
        for (int i = 0; i < n / 2; i++, row++) {
            const double c = 1 / (2 * std::cos((2 * i + 1) * Pi / (2 * n)));
            // The shift is the smallest p from 1 up that lets the factor fit a signed 32-bit
            // number with 32 - p fraction bits, which keeps the most precision. For n = 32 and i =
            // 15 the value is 10.19; it needs p = 5, because 10.19 x 2^28 is still above 2^31.
            int p = 1;
            while (c * std::ldexp(1.0, 32 - p) >= 2147483648.0) p++;
            EXPECT_EQ(DctFactors[row].shift, p) << n << " " << i;
            EXPECT_EQ(DctFactors[row].factor,
                      static_cast<int32_t>(std::floor(c * std::ldexp(1.0, 32 - p) + 0.5)));
        }
    }
    EXPECT_EQ(row, 31);
    EXPECT_EQ(DctFactors[15].shift, 5);
}

// >> requantisation

TEST(Exponents, GainsScaleFactorsAndSubblockGain) {
    Mp3Decoder* d = FreshDecoder();
    ChannelGranule* gc = &ChannelGranules[0][0];
    struct Case {
        int32_t gain, scale, factor, subblockGain, expected;
        bool shortBlock;
    } cases[] = {
        {210, 0, 0, 0, 400, false}, // exponent 400: a value 1 is 1.0
        {211, 0, 0, 0, 401, false}, // one gain step: one quarter power of two
        {210, 0, 1, 0, 398, false}, // scale-factor step of 2 with scalefac_scale 0
        {210, 1, 1, 0, 396, false}, // and of 4 with scalefac_scale 1
        {210, 0, 0, 7, 344, true},  // subblock_gain 7 lowers its window by 56
    };
    for (const Case& c : cases) {
        // Clearing first leaves subblock_gain at zero for windows 0 and 2, so a short case differs
        // from the plain one in window 1 alone.
        std::memset(gc, 0, sizeof *gc);
        gc->global_gain = c.gain;
        gc->scalefac_scale = static_cast<uint8_t>(c.scale);
        if (c.shortBlock) {
            gc->firstShortBand = 0;
            gc->longBandCount = 0;
            gc->subblock_gain[1] = c.subblockGain;
        } else {
            gc->firstShortBand = 13;
            gc->longBandCount = 22;
        }
        // The same factor goes into all the slots, so the expected exponent does not depend on how
        // bands map to slots. With scalefac_scale 1 and factor 1 it is 400 - 4 = 396.
        for (int i = 0; i < 40; i++) gc->scaleFactors[i] = static_cast<uint8_t>(c.factor);
        ComputeExponents(d, gc);
        // Short order: band 0 window 0 (lines 0..3), window 1 (4..7), ...
        EXPECT_EQ(ExponentScratch[c.shortBlock ? 4 : 575], c.expected) << c.gain;
        // Window 0 has no subblock gain and must stay at 400 while window 1 drops to 400 - 7 x 8 =
        // 344; a gain applied to the whole band would fail here.
        if (c.shortBlock) {
            EXPECT_EQ(ExponentScratch[0], 400);
        }
    }
    EXPECT_EQ(UnitPowerTable[400], 1 << 20);
}

// >> stereo

// Sets both channels to long blocks with the given right-channel factors.
void LongStereo(int32_t left, int32_t right, int factor) {
    for (int c = 0; c < 2; c++) {
        ChannelGranule* gc = &ChannelGranules[c][0];
        std::memset(gc, 0, sizeof *gc);
        gc->firstShortBand = 13;
        gc->longBandCount = 22;
        // Lines are constant across the spectrum, so a single line is enough to judge the result.
        // A right value of 0 leaves the whole right spectrum empty, which is what lets intensity
        // stereo apply to it.
        for (int i = 0; i < 576; i++) gc->SpectralLines[i] = c ? right : left;
        for (int i = 0; i < 40; i++) gc->scaleFactors[i] = static_cast<uint8_t>(factor);
    }
}

TEST(Stereo, IntensityPositionsAndMiddleSide) {
    Mp3Decoder* d = FreshDecoder();
    d->channelCount = 2;
    struct Case {
        int modeExtension, factor;
        int32_t left, right, newLeft, newRight;
    } cases[] = {
        {1, 6, 1000, 0, 1000, 0},  // position 6: all left
        {1, 3, 1000, 0, 500, 500}, // position 3: half on each side
        {1, 0, 1000, 0, 0, 1000},  // position 0: all right
        {1, 7, 1000, 0, 1000, 0},  // the limit: not intensity, no middle/side
        {3, 7, 1000, 0, 707, 707}, // the limit with middle/side: scaled by 1/sqrt(2)
        {2, 0, 3, 1, 4, 2},        // middle/side only: no scaling here
        {0, 0, 3, 1, 3, 1},        // plain stereo
    };
    for (const Case& c : cases) {
        d->modeExtension = c.modeExtension;
        // ProcessStereo overwrites both channels, so the lines are filled again before each case.
        LongStereo(c.left, c.right, c.factor);
        ProcessStereo(d, &ChannelGranules[0][0], &ChannelGranules[1][0]);
        const int32_t l = ChannelGranules[0][0].SpectralLines[100];
        const int32_t r = ChannelGranules[1][0].SpectralLines[100];
        EXPECT_EQ(l, c.newLeft) << c.modeExtension << " " << c.factor;
        EXPECT_EQ(r, c.newRight) << c.modeExtension << " " << c.factor;
    }
}

TEST(Stereo, IntensityTablesLimitsAndBandCounts) {
    // Left 1000 and right 0 everywhere; the right channel's factors steer.
    struct Case {
        const char* what;
        int32_t lsf, rateIndex, mixed, scalefacCompress, fill;
        int32_t factorAt[2], factor[2]; // two factors set apart from fill
        int32_t line, left, right;
    } cases[] = {
        {"MPEG-2 table 0, position 1", 1, 3, 0, 0, 1, {0, 0}, {1, 1}, 100, 840, 1000},
        {"MPEG-2 table 1, position 1", 1, 3, 0, 1, 1, {0, 0}, {1, 1}, 100, 707, 1000},
        {"MPEG-2 table 0, position 2", 1, 3, 0, 2, 2, {0, 0}, {2, 2}, 100, 1000, 840},
        {"MPEG-2 position 15 is below the limit", 1, 3, 0, 0, 15, {0, 0}, {15, 15}, 100, 250, 1000},
        {"MPEG-2 position 16 is the limit", 1, 3, 0, 0, 16, {0, 0}, {16, 16}, 100, 1000, 0},
        {"MPEG-1 position 7 is the limit", 0, 0, 0, 0, 7, {0, 0}, {7, 7}, 100, 1000, 0},
        {"MPEG-1 band 21 uses band 20's factor", 0, 0, 0, 0, 3, {20, 21}, {0, 7}, 500, 0, 1000},
        {"MPEG-1 mixed: long band 7", 0, 0, 1, 0, 3, {7, 8}, {6, 0}, 32, 1000, 0},
        {"MPEG-1 mixed: short band 3, window 0", 0, 0, 1, 0, 3, {7, 8}, {6, 0}, 36, 0, 1000},
        {"MPEG-1 mixed: short band 3, window 1", 0, 0, 1, 0, 3, {7, 8}, {6, 0}, 40, 500, 500},
        {"MPEG-1 mixed: band 12 uses band 11's factors",
         0,
         0,
         1,
         0,
         3,
         {34, 37},
         {6, 0},
         575,
         1000,
         0},
        {"MPEG-2 mixed: long band 5", 1, 3, 1, 0, 0, {5, 6}, {1, 2}, 30, 840, 1000},
        {"MPEG-2 mixed: short band 3, window 0", 1, 3, 1, 0, 0, {5, 6}, {1, 2}, 36, 1000, 840},
    };
    for (const Case& c : cases) {
        Mp3Decoder* d = FreshDecoder();
        d->channelCount = 2;
        d->modeExtension = 1;
        d->lowSamplingFrequency = c.lsf;
        d->sampleRateIndex = c.rateIndex;
        for (int ch = 0; ch < 2; ch++) {
            ChannelGranule* gc = &ChannelGranules[ch][0];
            std::memset(gc, 0, sizeof *gc);
            if (c.mixed) {
                gc->block_type = 2;
                gc->mixed_block_flag = 1;
                // Scale factors of a mixed block hold the long bands first, then three per short
                // band starting at band 3. With 8 long bands, window w of short band b is at 8 + 3
                // x (b - 3) + w, so slots 34 and 37 are window 2 of bands 11 and 12. With 6 long
                // bands the short part begins at slot 6.
                gc->longBandCount = c.lsf ? 6 : 8;
                gc->firstShortBand = 3;
            } else {
                gc->firstShortBand = 13;
                gc->longBandCount = 22;
            }
            // For the low sampling rates the lowest bit picks the intensity table: 0 and 2 use the
            // 2^(-1/4) steps, 1 the 2^(-1/2) steps.
            gc->scalefac_compress = c.scalefacCompress;
            for (int i = 0; i < 576; i++) gc->SpectralLines[i] = ch ? 0 : 1000;
            for (int i = 0; i < 40; i++) gc->scaleFactors[i] = static_cast<uint8_t>(c.fill);
            for (int k = 0; k < 2; k++) {
                gc->scaleFactors[c.factorAt[k]] = static_cast<uint8_t>(c.factor[k]);
            }
        }
        ProcessStereo(d, &ChannelGranules[0][0], &ChannelGranules[1][0]);
        EXPECT_EQ(ChannelGranules[0][0].SpectralLines[c.line], c.left) << c.what;
        EXPECT_EQ(ChannelGranules[1][0].SpectralLines[c.line], c.right) << c.what;
    }
}

TEST(Stereo, NonZeroRightWindowStopsIntensityForThatWindowOnly) {
    Mp3Decoder* d = FreshDecoder();
    d->channelCount = 2;
    d->modeExtension = 1;
    for (int c = 0; c < 2; c++) {
        ChannelGranule* gc = &ChannelGranules[c][0];
        std::memset(gc, 0, sizeof *gc);
        gc->block_type = 2;
        for (int i = 0; i < 576; i++) gc->SpectralLines[i] = c ? 0 : 1000;
        for (int i = 0; i < 40; i++) gc->scaleFactors[i] = 3; // half on each side
    }
    // Short band b window w starts at 3 x (start of b) + w x width(b), 44100 Hz.
    auto blockStart = [](int band, int window) {
        int start = 0;
        // Bands are stored one after another with their three windows inside, so the bands before
        // take three times their width. Band 9 window 1 starts at 3 x 66 + 18 = 216.
        for (int b = 0; b < band; b++) start += 3 * ShortBandWidth[0][b];
        return start + window * ShortBandWidth[0][band];
    };
    // One non-zero right line ends intensity for window 1 in band 9 and in the bands below it;
    // bands 10 to 12 of that window and the other two windows still use it.
    ChannelGranules[1][0].SpectralLines[blockStart(9, 1)] = 5;
    ProcessStereo(d, &ChannelGranules[0][0], &ChannelGranules[1][0]);
    const int32_t* l = ChannelGranules[0][0].SpectralLines;
    for (int band : {12, 10, 9, 8, 0}) {
        for (int w = 0; w < 3; w++) {
            const bool intensity = w != 1 || band > 9;
            // The line after the block's start is read, so in band 9 window 1 the right value
            // there is itself 0 and the left value must still stay at 1000: the decision is made
            // for the band, not per line.
            EXPECT_EQ(l[blockStart(band, w) + 1], intensity ? 500 : 1000) << band << " " << w;
        }
    }
}

// >> hybrid filterbank

// Float 36-point IMDCT of 18 lines (20 fraction bits) with the normal window, 32768 scale.
void ReferenceImdct36(const int32_t* lines, double* out) {
    for (int i = 0; i < 36; i++) {
        double s = 0;
        for (int k = 0; k < 18; k++) {
            // Dividing by 2^20 removes the lines' fraction bits. The angle is the standard's pi /
            // (2n) x (2i + 1 + n / 2) x (2k + 1) with n = 36.
            s += lines[k] / 1048576.0 * std::cos(Pi / 72 * (2 * i + 1 + 18) * (2 * k + 1));
        }
        out[i] = s * std::sin(Pi / 36 * (i + 0.5)) * 32768;
    }
}

TEST(Imdct, LongBlockMatchesTheStandardAndOddSubbandsInvertOddSlots) {
    FreshDecoder();
    uint32_t seed = 7;
    for (int trial = 0; trial < 20; trial++) {
        int32_t lines[18], copy[18], overlap[18] = {}, out[18 * 32];
        for (int k = 0; k < 18; k++) {
            // The unsigned product wraps modulo 2^32, so the sequence is the same on each run.
            // Lines fall in -200000 to 199999, about a fifth of full scale.
            seed = seed * 1103515245u + 12345u;
            lines[k] = static_cast<int32_t>(seed >> 8) % 400000 - 200000;
            // The second transform gets its own copy, so it starts from the same lines whatever
            // the first call does to its array.
            copy[k] = lines[k];
        }
        double expected[36];
        ReferenceImdct36(lines, expected);
        Imdct36(lines, overlap, ImdctWindows[0], out);
        for (int t = 0; t < 18; t++) {
            // The overlap began at zero, so the output is simply the first 18 windowed values, one
            // per time slot at a stride of 32. The second 18 go to the overlap for the next
            // granule.
            EXPECT_NEAR(out[32 * t], expected[t], 4) << t;
            EXPECT_NEAR(overlap[t], expected[18 + t], 4) << t;
        }
        int32_t odd[18 * 32], oddOverlap[18] = {};
        Imdct36(copy, oddOverlap, ImdctWindows[4], odd);
        for (int t = 0; t < 18; t++) {
            // Negated windows round toward minus infinity too: within one unit.
            EXPECT_NEAR(odd[32 * t], (t & 1) ? -out[32 * t] : out[32 * t], 1);
            EXPECT_NEAR(oddOverlap[t], (t & 1) ? -overlap[t] : overlap[t], 1);
        }
    }
}

TEST(Imdct, SilenceAndTheSubbandLimit) {
    FreshDecoder();
    ChannelGranule* gc = &ChannelGranules[0][0];
    std::memset(gc, 0, sizeof *gc);
    static int32_t slots[18][32], overlap[576];
    std::memset(overlap, 0, sizeof overlap);
    for (auto& row : slots)
        for (int32_t& v : row) v = 99;
    HybridFilter(gc, slots, overlap);
    for (auto& row : slots)
        for (int32_t v : row) ASSERT_EQ(v, 0);

    // One line in subband 31 makes all 32 subbands transformed.
    gc->SpectralLines[575] = 1 << 20;
    HybridFilter(gc, slots, overlap);
    bool any = false;
    for (auto& row : slots) any = any || row[31] != 0;
    EXPECT_TRUE(any);
    // Falling silent: the stored halves come out once, then zeros.
    gc->SpectralLines[575] = 0;
    // The input is empty again, yet sound must appear: the subband limit may not cut off a subband
    // whose overlap still holds the last granule's second half. The next call finds that half used
    // up.
    HybridFilter(gc, slots, overlap);
    any = false;
    for (auto& row : slots) any = any || row[31] != 0;
    EXPECT_TRUE(any);
    HybridFilter(gc, slots, overlap);
    for (auto& row : slots)
        for (int32_t v : row) ASSERT_EQ(v, 0);
}

TEST(Imdct, MixedBlockAt8000HzTransformsTwoLongSubbands) {
    Mp3Decoder* d = FreshDecoder();
    d->sampleRateIndex = 8;
    ChannelGranule* gc = &ChannelGranules[0][0];
    std::memset(gc, 0, sizeof *gc);
    gc->block_type = 2;
    gc->mixed_block_flag = 1;
    gc->firstShortBand = 2;
    gc->longBandCount = 4;
    gc->SpectralLines[40] = 1 << 20; // in the long part, subband 2
    ReorderShortBlocks(d, gc);
    EXPECT_EQ(gc->SpectralLines[40], 1 << 20); // the long part stays in place
    static int32_t slots[18][32], overlap[576];
    std::memset(overlap, 0, sizeof overlap);
    int32_t lines[576];
    std::memcpy(lines, gc->SpectralLines, sizeof lines);
    HybridFilter(gc, slots, overlap);
    // Subband 2 went through the short transform: its first six slots are the
    // (zero) overlap, where a long block would have output there.
    for (int t = 0; t < 6; t++) EXPECT_EQ(slots[t][2], 0);
    bool any = false;
    // The three short windows begin at slots 6, 12 and 18 of the 36-value span, so their first
    // output can appear at slot 6.
    for (int t = 6; t < 18; t++) any = any || slots[t][2] != 0;
    EXPECT_TRUE(any);
}

TEST(Imdct, ShortBlockReorderInterleavesWindows) {
    Mp3Decoder* d = FreshDecoder();
    d->sampleRateIndex = 0;
    ChannelGranule* gc = &ChannelGranules[0][0];
    std::memset(gc, 0, sizeof *gc);
    gc->block_type = 2;
    // Each line holds its own index, so a value read after the reordering tells where it came
    // from.
    for (int i = 0; i < 576; i++) gc->SpectralLines[i] = i;
    ReorderShortBlocks(d, gc);
    // Band 0 (width 4): window w line j was at 4 w + j, now at 3 j + w.
    for (int w = 0; w < 3; w++) {
        for (int j = 0; j < 4; j++) EXPECT_EQ(gc->SpectralLines[3 * j + w], 4 * w + j);
    }
    // Band 12 (width 56) starts at line 3 x 136 = 408.
    EXPECT_EQ(gc->SpectralLines[408 + 3 * 5 + 2], 408 + 2 * 56 + 5);
}

// The filter on lines in coded order gives what the reordering then the
// filter gives: every rate, whole and mixed short granules, busy lines, and
// a single line that the interleaving carries into a higher subband than its
// coded place (the subband limit must follow it).
TEST(Imdct, CodedOrderFilterIsTheReorderedFilter) {
    Mp3Decoder* d = FreshDecoder();
    std::mt19937 random(21);
    for (int32_t rate = 0; rate < 9; rate++) {
        d->sampleRateIndex = rate;
        for (int mixed = 0; mixed < 2; mixed++) {
            for (int fill = 0; fill < 2; fill++) {
                ChannelGranule coded;
                std::memset(&coded, 0, sizeof coded);
                coded.block_type = 2;
                coded.mixed_block_flag = static_cast<uint8_t>(mixed);
                // The first short band of a mixed granule is 3, except at rate index 8, where it
                // is 2.
                coded.firstShortBand = mixed ? (rate == 8 ? 2 : 3) : 0;
                if (fill == 0) {
                    for (int32_t& v : coded.SpectralLines) {
                        v = static_cast<int32_t>(random() % (1 << 21)) - (1 << 20);
                    }
                } else {
                    // The last line of the top band's first window: coded in
                    // the band's first third, interleaved at its top.
                    const int32_t n = ShortBandWidth[rate][12];
                    coded.SpectralLines[576 - 3 * n + n - 1] = 1 << 20;
                }
                // ReorderShortBlocks works in place, so it gets a copy and the coded granule stays
                // as it was.
                ChannelGranule reordered = coded;
                ReorderShortBlocks(d, &reordered);
                static int32_t expectedSlots[18][32], slots[18][32];
                int32_t expectedOverlap[576], overlap[576];
                // Both overlaps start equal and, but for the first entry, non-zero, so the
                // comparison also covers how the stored halves are added and replaced.
                for (int i = 0; i < 576; i++) expectedOverlap[i] = overlap[i] = i * 1000;
                HybridFilter(&reordered, expectedSlots, expectedOverlap);
                HybridFilterCodedOrder(d, &coded, slots, overlap);
                // Equality is bit for bit, with no tolerance: the two paths must round alike, not
                // merely sound alike.
                EXPECT_EQ(std::memcmp(slots, expectedSlots, sizeof slots), 0)
                    << "rate " << rate << " mixed " << mixed << " fill " << fill;
                EXPECT_EQ(std::memcmp(overlap, expectedOverlap, sizeof overlap), 0)
                    << "rate " << rate << " mixed " << mixed << " fill " << fill;
            }
        }
    }
}

// >> synthesis

// Float synthesis of the standard: matrixing, 1024-value V history, window D / 65536.
struct ReferenceSynthesis {
    // Sixteen slots of 64 values, newest first. Starting from zeros matches the cleared integer
    // history.
    double v[1024] = {};
};

// One slot of the float synthesis; writes 32 outputs at 32768 scale.
void ReferenceSlot(ReferenceSynthesis* state, const int32_t* samples, double* out) {
    // The move runs from the top down so that no value is overwritten before it has been copied.
    for (int i = 1023; i >= 64; i--) state->v[i] = state->v[i - 64];
    for (int i = 0; i < 64; i++) {
        double s = 0;
        for (int k = 0; k < 32; k++) s += std::cos((16 + i) * (2 * k + 1) * Pi / 64) * samples[k];
        state->v[i] = s / 32768;
    }
    double d[512];
    // The half table has 16 fraction bits; the next loop mirrors it with the same sign rule as the
    // integer window.
    for (int i = 0; i <= 256; i++) d[i] = SynthesisWindowHalf[i] / 65536.0;
    for (int i = 1; i < 256; i++) d[512 - i] = i % 64 == 0 ? d[i] : -d[i];
    for (int j = 0; j < 32; j++) {
        double s = 0;
        for (int i = 0; i < 8; i++) {
            // Each output sums 16 products, two from each 128-value stretch of the history: one
            // from its first 32 values and one from its last 32.
            s += state->v[128 * i + j] * d[64 * i + j];
            s += state->v[128 * i + 96 + j] * d[64 * i + 32 + j];
        }
        out[j] = s * 32768;
    }
}

TEST(Synthesis, MatchesTheStandardWithinTheDctError) {
    FreshDecoder();
    int16_t history[1024] = {};
    int32_t offset = 0, carry = 0;
    ReferenceSynthesis reference;
    uint32_t seed = 11;
    for (int slot = 0; slot < 64; slot++) {
        int32_t samples[32], copy[32];
        for (int k = 0; k < 32; k++) {
            seed = seed * 1103515245u + 12345u;
            // Noise of -1000 to 1000 in all subbands, with 4000 added to the lowest, keeps the
            // output well away from saturation, where the float reference would no longer agree.
            samples[k] = static_cast<int32_t>((seed >> 9) % 2001) - 1000 + (k == 0 ? 4000 : 0);
            copy[k] = samples[k];
        }
        int16_t out[32];
        double expected[32];
        // The offset returns to its start after 16 slots, so 64 slots go round the history four
        // times.
        SynthesizeSlot(samples, history, &offset, &carry, out, 1);
        ReferenceSlot(&reference, copy, expected);
        for (int j = 0; j < 32; j++) ASSERT_NEAR(out[j], expected[j], 40) << slot << " " << j;
    }
}

TEST(Synthesis, ConstantLowBandGivesFlatOutput) {
    FreshDecoder();
    int16_t history[1024] = {};
    int32_t offset = 0, carry = 0;
    int16_t out[32];
    // Twenty slots outlast the 16-slot history, so the last output no longer contains the start-up
    // and a constant in subband 0 has settled to the same level at the output.
    for (int slot = 0; slot < 20; slot++) {
        int32_t samples[32] = {10000};
        SynthesizeSlot(samples, history, &offset, &carry, out, 1);
    }
    for (int j = 0; j < 32; j++) EXPECT_NEAR(out[j], 10000, 8) << j;
}

TEST(Dct32, MatchesTheTransformWithinItsTruncation) {
    uint32_t seed = 5;
    for (int trial = 0; trial < 200; trial++) {
        int32_t x[32], X[32];
        double xd[32];
        for (int i = 0; i < 32; i++) {
            seed = seed * 1103515245u + 12345u;
            x[i] = static_cast<int32_t>(seed >> 16) - 32768;
            xd[i] = x[i];
        }
        Dct32(x, X);
        for (int k = 0; k < 32; k++) {
            double s = 0;
            for (int n = 0; n < 32; n++) s += xd[n] * std::cos((2 * n + 1) * k * Pi / 64);
            // X[0] is a plain sum with no cosine factor, so it has to be exact; 32 inputs of 16
            // bits stay within 2^20, which a double holds exactly. Other outputs pass through
            // truncated multiplications.
            if (k == 0) {
                ASSERT_EQ(X[0], static_cast<int32_t>(s));
            } else {
                ASSERT_NEAR(X[k], s, 24) << k;
            }
        }
    }
}

TEST(Synthesis, SilenceStaysExactlyZeroAndSoundDiesWithinSixteenSlots) {
    FreshDecoder();
    int16_t history[1024] = {};
    int32_t offset = 0, carry = 0;
    int16_t out[32];
    for (int slot = 0; slot < 4; slot++) {
        int32_t zero[32] = {};
        SynthesizeSlot(zero, history, &offset, &carry, out, 1);
        for (int16_t v : out) ASSERT_EQ(v, 0);
    }
    int32_t loud[32];
    for (int k = 0; k < 32; k++) loud[k] = (k % 3 - 1) * 5000;
    SynthesizeSlot(loud, history, &offset, &carry, out, 1);
    for (int slot = 1; slot <= 20; slot++) {
        int32_t zero[32] = {};
        SynthesizeSlot(zero, history, &offset, &carry, out, 1);
        // The carry is the part of a sum below one output unit, and a unit is 16384 with the
        // 14-bit window. Kept in 0 to 16383, it cannot turn an empty history into a sample of 1.
        EXPECT_LT(carry, 16384);
        EXPECT_GE(carry, 0);
        // The loud slot counts as slot 0 and leaves the 16-slot history when slot 16 is written.
        if (slot >= 16) {
            for (int16_t v : out) ASSERT_EQ(v, 0) << slot;
        }
    }
}

TEST(Synthesis, OffsetsStridesAndSaturation) {
    FreshDecoder();
    int16_t history[1024] = {};
    int32_t offset = 0, carry = 0;
    int32_t expectedOffset = 0;
    // The offset goes 0, 480, 448 and so on down to 32, then back to 0; the seventeenth pass
    // checks that wrap.
    for (int slot = 0; slot < 17; slot++) {
        EXPECT_EQ(offset, expectedOffset);
        int32_t zero[32] = {};
        int16_t out[64];
        for (int16_t& v : out) v = 7;
        SynthesizeSlot(zero, history, &offset, &carry, out + 1, 2); // right channel
        // Writing from out + 1 with stride 2 fills the odd places; the 7s show that the left
        // channel's samples are not touched.
        for (int i = 0; i < 64; i++) ASSERT_EQ(out[i], i % 2 ? 0 : 7);
        expectedOffset = (expectedOffset + 480) % 512;
    }
    // A DCT value beyond 16 bits is stored saturated; the output saturates too.
    int32_t huge[32];
    for (int32_t& v : huge) v = 1 << 22;
    int16_t out[32];
    // The call moves the offset on, so the place it writes to has to be noted first. X[0] would be
    // 32 x 2^22 = 2^27, far beyond 16 bits. It is stored twice, 512 apart, so both copies must be
    // saturated.
    const int32_t stored = offset;
    SynthesizeSlot(huge, history, &offset, &carry, out, 1);
    EXPECT_EQ(history[stored], 32767); // X[0]
    EXPECT_EQ(history[stored + 512], 32767);
    // Thirty more slots replace the whole history with saturated values. The input is set again
    // before each call, so nothing depends on what the call leaves in that array.
    for (int i = 0; i < 30; i++) {
        for (int32_t& v : huge) v = 1 << 22;
        SynthesizeSlot(huge, history, &offset, &carry, out, 1);
    }
    bool clipped = false;
    for (int16_t v : out) clipped = clipped || v == 32767 || v == -32768;
    EXPECT_TRUE(clipped);
}

} // namespace
