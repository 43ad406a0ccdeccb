// MP3 decoder, requantisation and stereo processing: builds the power and
// intensity tables once, computes the per-line exponents before a granule's
// Huffman data is read, and applies intensity and middle/side stereo.

#include "mp3/requantise.h"

#include <cmath>
#include <cstdlib>

#include "mp3/decoder.h"
#include "mp3/fixed_point.h"
#include "mp3/side_info.h"

int16_t ExponentScratch[576];
int32_t PowerTable[512][16];
int32_t UnitPowerTable[512];
uint32_t* PowerMantissa = nullptr;
int8_t* PowerExponent = nullptr;
int32_t IntensityRatios[2][16];
int32_t IntensityRatiosLsf[2][2][16];

// clang-format off
const uint8_t PreEmphasis[2][22] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // preflag 0
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0},  // preflag 1
};
// clang-format on

// Entries of PowerMantissa and PowerExponent: q = 4 v + k for v up to 8206.
static constexpr int32_t PowerEntries = 32828;

// >> tables

// Power tables for the large values and for values below 16.
bool BuildPowerTables() {
    if (!PowerMantissa) {
        PowerMantissa = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * PowerEntries));
    }
    if (!PowerExponent) {
        PowerExponent = static_cast<int8_t*>(std::malloc(sizeof(int8_t) * PowerEntries));
    }
    if (!PowerMantissa || !PowerExponent) return false;
    PowerMantissa[0] = 0;
    PowerExponent[0] = 0;
    // Each power computed once (the same doubles as computed at every use):
    // 2^(r / 4) for the four remainders, v^(4/3) once per group of four.
    double quarterPowers[4];
    for (int r = 0; r < 4; r++) quarterPowers[r] = std::pow(2.0, r * 0.25);
    double groupPower = 0;
    for (int32_t q = 1; q < PowerEntries; q++) {
        if (q == 1 || q % 4 == 0) groupPower = std::pow(static_cast<double>(q / 4), 4.0 / 3.0);
        const double f = groupPower * quarterPowers[q % 4];
        int x = 0;
        const double m = std::frexp(f, &x);
        PowerMantissa[q] = static_cast<uint32_t>(static_cast<int64_t>(m * 2147483648.0 + 0.5));
        PowerExponent[q] = static_cast<int8_t>(f == 0 ? 111 : 111 - x);
    }
    double smallPowers[16];
    for (int32_t v = 0; v < 16; v++) smallPowers[v] = std::pow(static_cast<double>(v), 4.0 / 3.0);
    for (int32_t e = 0; e < 512; e++) {
        const double scale = std::pow(2.0, (e - 400) * 0.25 + 15 + 5);
        for (int32_t v = 0; v < 16; v++) {
            const double value = scale * smallPowers[v];
            PowerTable[e][v] =
                static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(value)));
        }
        UnitPowerTable[e] = PowerTable[e][1];
    }
    return true;
}

// Intensity ratios for MPEG-1 (tangent positions) and the lower sampling frequencies.
void BuildIntensityRatios() {
    const double pi = 3.14159265358979;
    for (int i = 0; i < 16; i++) {
        IntensityRatios[0][i] = 0;
        IntensityRatios[1][i] = 0;
    }
    for (int i = 0; i < 6; i++) {
        const double t = static_cast<float>(std::tan(i * pi / 12));
        const int32_t r = static_cast<int32_t>(t / (1 + t) * 32768 + 0.5);
        IntensityRatios[0][i] = r;
        IntensityRatios[1][6 - i] = r;
    }
    IntensityRatios[0][6] = 32768;
    IntensityRatios[1][0] = 32768;
    for (int scale = 0; scale < 2; scale++) {
        for (int i = 0; i < 16; i++) {
            const int e = -(scale + 1) * ((i + 1) / 2);
            const int32_t factor = static_cast<int32_t>(std::pow(2.0, e / 4.0) * 32768 + 0.5);
            IntensityRatiosLsf[scale][0][i] = (i & 1) ? factor : 32768;
            IntensityRatiosLsf[scale][1][i] = (i & 1) ? 32768 : factor;
        }
    }
}

// >> exponents

// Writes exponent e to count lines starting at *line.
static inline void FillExponent(int32_t* line, int32_t count, int32_t e) {
    for (int32_t i = 0; i < count; i++) ExponentScratch[*line + i] = static_cast<int16_t>(e);
    *line += count;
}

// Per-line exponents: long bands first, then short bands window by window.
void ComputeExponents(const Mp3Decoder* decoder, const ChannelGranule* granule) {
    const int32_t rate = decoder->sampleRateIndex;
    const int32_t gain = granule->global_gain - 210;
    const int32_t shift = granule->scalefac_scale + 1;
    const uint8_t* pretab = PreEmphasis[granule->preflag & 1];
    int32_t line = 0;
    for (int32_t b = 0; b < granule->longBandCount; b++) {
        const int32_t e = gain - ((granule->scaleFactors[b] + pretab[b]) << shift) + 400;
        FillExponent(&line, LongBandWidth[rate][b], e);
    }
    if (granule->firstShortBand < 13) {
        int32_t windowGain[3];
        for (int w = 0; w < 3; w++) windowGain[w] = gain - 8 * granule->subblock_gain[w];
        int32_t k = granule->longBandCount;
        for (int32_t b = granule->firstShortBand; b < 13; b++) {
            for (int w = 0; w < 3; w++) {
                const int32_t e = windowGain[w] - (granule->scaleFactors[k++] << shift) + 400;
                FillExponent(&line, ShortBandWidth[rate][b], e);
            }
        }
    }
}

// >> stereo

// Middle/side within intensity processing: (l + r) / sqrt(2) and (l - r) / sqrt(2).
static void MiddleSideScaled(int32_t* l, int32_t* r, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        const int32_t a = l[i], b = r[i];
        l[i] = MulQ15(WrapAdd(a, b), 23170);
        r[i] = MulQ15(WrapSub(a, b), 23170);
    }
}

// Intensity stereo of one block: both channels from the left value.
static void Intensity(int32_t* l, int32_t* r, int32_t count, int32_t leftRatio,
                      int32_t rightRatio) {
    for (int32_t i = 0; i < count; i++) {
        const int32_t a = l[i];
        l[i] = MulQ15(a, leftRatio);
        r[i] = MulQ15(a, rightRatio);
    }
}

// True when any of count lines is non-zero.
static bool AnyNonZero(const int32_t* lines, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        if (lines[i]) return true;
    }
    return false;
}

// Ratios and limit of one intensity-stereo granule.
struct IntensitySet {
    const int32_t* left;  // Q15 ratios for the left channel by position
    const int32_t* right; // Q15 ratios for the right channel by position
    int32_t limit;        // first position that is not intensity
    bool middleSide;      // middle/side on the blocks that are not intensity
};

// One block of an intensity granule: intensity while the right channel has been
// silent from the top down to here, else middle/side (when on).
static void StereoBlock(const IntensitySet* set, int32_t* l, int32_t* r, int32_t count,
                        int32_t* nonZero, int32_t position) {
    if (!*nonZero && AnyNonZero(r, count)) {
        *nonZero = 1;
        if (set->middleSide) MiddleSideScaled(l, r, count);
    } else if (!*nonZero) {
        if (position >= set->limit) {
            if (set->middleSide) MiddleSideScaled(l, r, count);
        } else {
            Intensity(l, r, count, set->left[position], set->right[position]);
        }
    } else if (set->middleSide) {
        MiddleSideScaled(l, r, count);
    }
}

// Intensity stereo (walking down from the top line), or plain middle/side.
void ProcessStereo(const Mp3Decoder* decoder, ChannelGranule* left, ChannelGranule* right) {
    int32_t* l = left->SpectralLines;
    int32_t* r = right->SpectralLines;
    const int32_t modeExtension = decoder->modeExtension;
    if (modeExtension & 1) {
        IntensitySet set;
        if (!decoder->lowSamplingFrequency) {
            set = IntensitySet{IntensityRatios[0], IntensityRatios[1], 7, false};
        } else {
            const int32_t scale = right->scalefac_compress & 1;
            set =
                IntensitySet{IntensityRatiosLsf[scale][0], IntensityRatiosLsf[scale][1], 16, false};
        }
        set.middleSide = (modeExtension & 2) != 0;
        const int32_t rate = decoder->sampleRateIndex;
        const uint8_t* factors = right->scaleFactors;
        int32_t line = 576;
        int32_t nonZero[3] = {0, 0, 0};
        if (right->firstShortBand <= 12) {
            int32_t k = 3 * (12 - right->firstShortBand) + right->longBandCount;
            for (int32_t b = 12; b >= right->firstShortBand; b--) {
                if (b != 11) k -= 3; // band 12 uses the factors of band 11
                const int32_t n = ShortBandWidth[rate][b];
                for (int w = 2; w >= 0; w--) {
                    line -= n;
                    StereoBlock(&set, l + line, r + line, n, &nonZero[w], factors[k + w]);
                }
            }
        }
        int32_t nonZeroLong = nonZero[0] | nonZero[1] | nonZero[2];
        for (int32_t b = right->longBandCount - 1; b >= 0; b--) {
            const int32_t n = LongBandWidth[rate][b];
            line -= n;
            StereoBlock(&set, l + line, r + line, n, &nonZeroLong, factors[b == 21 ? 20 : b]);
        }
    } else if (modeExtension & 2) {
        for (int i = 0; i < 576; i++) {
            const int32_t a = l[i], b = r[i];
            l[i] = WrapAdd(a, b);
            r[i] = WrapSub(a, b);
        }
    }
}
