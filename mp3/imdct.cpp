// MP3 decoder, reordering, alias reduction and IMDCT: integer butterflies with
// pre-quartered coefficients, a factorised 36-point IMDCT (two nine-point
// kernels on prefix sums) whose last stage lives in the window table, a
// 12-point IMDCT for short blocks that reads the short bands' lines in coded
// order through a table (the reordering folded into its reads), and no
// transform above the last non-zero subband.

#include "mp3/imdct.h"
#include "mp3/imdct_constants.h"

#include <cmath>

#include "mp3/decoder.h"
#include "mp3/fixed_point.h"
#include "mp3/kernels.h"
#include "mp3/side_info.h"

int32_t AliasCoefficients[8][4];
int32_t ImdctWindows[8][36];
ShortLineOrder InPlaceLineOrder;
ShortLineOrder CodedLineOrders[9][2];

// >> constants

// Alias-reduction coefficients c_i of the standard.
static const float AliasC[8] = {-0.6f,   -0.535f, -0.33f,   -0.185f,
                                -0.095f, -0.041f, -0.0142f, -0.0037f};

// >> tables

// Round-half-up of x to a 32-bit value (x in range).
static int32_t RoundToInt32(double x) {
    return static_cast<int32_t>(static_cast<int64_t>(x + 0.5));
}

// cs and ca of each butterfly in single precision, as quartered MULH factors.
void BuildAliasCoefficients() {
    for (int i = 0; i < 8; i++) {
        const float c = AliasC[i];
        const float cs = static_cast<float>(1.0 / std::sqrt(1.0 + static_cast<double>(c) * c));
        const float ca = cs * c;
        const int32_t a0 = RoundToInt32(static_cast<double>(cs) / 4 * 4294967296.0);
        const int32_t a1 = RoundToInt32(static_cast<double>(ca) / 4 * 4294967296.0);
        AliasCoefficients[i][0] = a0;
        AliasCoefficients[i][1] = a1;
        AliasCoefficients[i][2] = a1 + a0;
        AliasCoefficients[i][3] = a1 - a0;
    }
}

// Window shapes by block type times the last IMDCT stage, then the odd-negated rows.
void BuildImdctWindows() {
    const double pi = 3.14159265358979;
    for (int row = 0; row < 4; row++) {
        for (int i = 0; i < 36; i++) ImdctWindows[row][i] = 0;
        for (int i = 0; i < 36; i++) {
            double d = std::sin(pi * (i + 0.5) / 36);
            if (row == 1) {
                if (i >= 18 && i < 24) d = 1;
                if (i >= 24 && i < 30) d = std::sin(pi * (i - 18 + 0.5) / 12);
                if (i >= 30) d = 0;
            } else if (row == 3) {
                if (i < 6) d = 0;
                if (i >= 6 && i < 12) d = std::sin(pi * (i - 6 + 0.5) / 12);
                if (i >= 12 && i < 18) d = 1;
            }
            const int32_t entry =
                RoundToInt32(d * 0.5 / std::cos(pi * (2 * i + 19) / 72) / 32 * 4294967296.0);
            if (row != 2) {
                ImdctWindows[row][i] = entry;
            } else if (i % 3 == 1) {
                ImdctWindows[row][i / 3] = entry;
            }
        }
    }
    for (int row = 0; row < 4; row++) {
        for (int i = 0; i < 36; i++) {
            ImdctWindows[row + 4][i] = (i & 1) ? -ImdctWindows[row][i] : ImdctWindows[row][i];
        }
    }
    BuildLineOrders();
    BuildImdctSimdTables();
}

// >> reordering and alias reduction

// Line j of window w of each short band from start on goes to position 3 j + w of the band.
template <typename Value>
static void InterleaveShortBands(int32_t rate, int32_t firstBand, int32_t start, Value* lines) {
    int32_t line = start;
    Value copy[3 * 66];
    for (int32_t b = firstBand; b < 13; b++) {
        const int32_t n = ShortBandWidth[rate][b];
        for (int32_t i = 0; i < 3 * n; i++) copy[i] = lines[line + i];
        for (int32_t w = 0; w < 3; w++) {
            for (int32_t j = 0; j < n; j++) lines[line + 3 * j + w] = copy[w * n + j];
        }
        line += 3 * n;
    }
}

// The short part of a granule starts at line 36 (48 at 8000 Hz) with band 3
// (2 at 8000 Hz) when the lowest subbands are long, else at line 0, band 0.
static int32_t ShortPartStart(int32_t rate, bool mixed) {
    return mixed ? (rate == 8 ? 48 : 36) : 0;
}

void ReorderShortBlocks(const Mp3Decoder* decoder, ChannelGranule* granule) {
    if (granule->block_type != 2) return;
    const int32_t rate = decoder->sampleRateIndex;
    InterleaveShortBands(rate, granule->firstShortBand,
                         ShortPartStart(rate, granule->mixed_block_flag), granule->SpectralLines);
}

// The lane indices of an order whose line[] is filled.
static void CompleteLineOrder(ShortLineOrder* order) {
    for (int g = 0; g < 4; g++) {
        for (int k = 0; k < 18; k++) {
            for (int i = 0; i < 8; i++) order->lanes[g][k][i] = order->line[18 * (8 * g + i) + k];
        }
    }
}

// Each position's line: the interleaving applied to the line indices.
void BuildLineOrders() {
    for (int32_t p = 0; p < 576; p++) InPlaceLineOrder.line[p] = static_cast<int16_t>(p);
    CompleteLineOrder(&InPlaceLineOrder);
    for (int32_t rate = 0; rate < 9; rate++) {
        for (int mixed = 0; mixed < 2; mixed++) {
            ShortLineOrder* order = &CodedLineOrders[rate][mixed];
            for (int32_t p = 0; p < 576; p++) order->line[p] = static_cast<int16_t>(p);
            InterleaveShortBands(rate, mixed ? (rate == 8 ? 2 : 3) : 0, ShortPartStart(rate, mixed),
                                 order->line);
            CompleteLineOrder(order);
        }
    }
}

// Butterflies over 8 line pairs at each treated subband boundary.
void ReduceAliasing(ChannelGranule* granule) {
    int32_t boundaries = 31;
    if (granule->block_type == 2) {
        if (!granule->mixed_block_flag) return;
        boundaries = 1;
    }
    Kernels->reduceAliasing(granule->SpectralLines, boundaries);
}

// The butterflies, the reference for the vector kernels.
void ReduceAliasingScalar(int32_t* lines, int32_t boundaries) {
    for (int32_t b = 1; b <= boundaries; b++) {
        for (int i = 0; i < 8; i++) {
            int32_t* lo = &lines[18 * b - 1 - i];
            int32_t* hi = &lines[18 * b + i];
            const int32_t* a = AliasCoefficients[i];
            const int32_t t = Mulh(WrapAdd(*lo, *hi), a[0]);
            const int32_t newLo = WrapShl(WrapSub(t, Mulh(*hi, a[2])), 2);
            const int32_t newHi = WrapShl(WrapAdd(t, Mulh(*lo, a[3])), 2);
            *lo = newLo;
            *hi = newHi;
        }
    }
}

// >> IMDCT

// One nine-point kernel: the even (j = 0) or odd (j = 1) half of the 36-point IMDCT.
static inline void NinePoint(const int32_t* in, int j, int32_t* tmp) {
    const int32_t a0 = in[j], a1 = in[2 + j], a2 = in[4 + j], a3 = in[6 + j], a4 = in[8 + j];
    const int32_t a5 = in[10 + j], a6 = in[12 + j], a7 = in[14 + j], a8 = in[16 + j];

    int32_t t2 = WrapSub(WrapAdd(a4, a8), a2);
    int32_t t3 = WrapAdd(a0, ShiftDown(a6, 1));
    int32_t t1 = WrapSub(a0, a6);
    tmp[j + 6] = WrapSub(t1, ShiftDown(t2, 1));
    tmp[j + 16] = WrapAdd(t1, t2);

    int32_t t0 = Mulh(WrapShl(WrapAdd(a2, a4), 1), C2);
    t1 = Mulh(WrapSub(a4, a8), MinusTwoC8);
    t2 = Mulh(WrapShl(WrapAdd(a2, a8), 1), MinusC4);
    tmp[j + 10] = WrapSub(WrapSub(t3, t0), t2);
    tmp[j + 2] = WrapAdd(WrapAdd(t3, t0), t1);
    tmp[j + 14] = WrapSub(WrapAdd(t3, t2), t1);

    tmp[j + 4] = Mulh(WrapShl(WrapSub(WrapAdd(a5, a7), a1), 1), MinusC3);

    t2 = Mulh(WrapShl(WrapAdd(a1, a5), 1), C1);
    t3 = Mulh(WrapSub(a5, a7), MinusTwoC7);
    t0 = Mulh(WrapShl(a3, 1), C3);
    t1 = Mulh(WrapShl(WrapAdd(a1, a7), 1), MinusC5);
    tmp[j] = WrapAdd(WrapAdd(t2, t3), t0);
    tmp[j + 12] = WrapSub(WrapAdd(t2, t1), t0);
    tmp[j + 8] = WrapSub(WrapSub(t3, t1), t0);
}

// Windowed output pair and new overlap pair of one butterfly of the last stage.
static inline void EmitPair(int32_t t0, int32_t t1, int lowSlot, int highSlot, int lowTail,
                            int highTail, const int32_t* w, int32_t* v, int32_t* out) {
    out[32 * highSlot] = WrapAdd(Mulh(t1, w[highSlot]), v[highSlot]);
    out[32 * lowSlot] = WrapAdd(Mulh(t1, w[lowSlot]), v[lowSlot]);
    v[highSlot] = Mulh(t0, w[highTail]);
    v[lowSlot] = Mulh(t0, w[lowTail]);
}

// Prefix sums, two nine-point kernels, then butterflies straight into the window.
void Imdct36(int32_t* in, int32_t* v, const int32_t* w, int32_t* out) {
    for (int i = 17; i >= 1; i--) in[i] = WrapAdd(in[i], in[i - 1]);
    for (int i = 17; i >= 3; i -= 2) in[i] = WrapAdd(in[i], in[i - 2]);

    int32_t tmp[18];
    NinePoint(in, 0, tmp);
    NinePoint(in, 1, tmp);

    for (int m = 0; m < 4; m++) {
        const int i = 4 * m;
        const int32_t s0 = WrapAdd(tmp[i + 2], tmp[i]);
        const int32_t s2 = WrapSub(tmp[i + 2], tmp[i]);
        const int32_t s1 = Mulh(WrapShl(WrapAdd(tmp[i + 3], tmp[i + 1]), 1), H[m]);
        const int32_t s3 = MulQ15(WrapSub(tmp[i + 3], tmp[i + 1]), K[8 - m]);
        EmitPair(WrapAdd(s0, s1), WrapSub(s0, s1), 8 - m, 9 + m, 26 - m, 27 + m, w, v, out);
        EmitPair(WrapAdd(s2, s3), WrapSub(s2, s3), m, 17 - m, 18 + m, 35 - m, w, v, out);
    }
    const int32_t s0 = tmp[16];
    const int32_t s1 = Mulh(WrapShl(tmp[17], 1), H[4]);
    EmitPair(WrapAdd(s0, s1), WrapSub(s0, s1), 4, 13, 22, 31, w, v, out);
}

// Hand-factorised 12-point IMDCT of x0..x5 (stride 3).
void Imdct12(const int32_t* x, int32_t* y) {
    int32_t i0 = x[0];
    int32_t i1 = WrapAdd(x[3], x[0]);
    int32_t i2 = WrapAdd(x[6], x[3]);
    int32_t i3 = WrapAdd(x[9], x[6]);
    int32_t i4 = WrapAdd(x[12], x[9]);
    int32_t i5 = WrapAdd(x[15], x[12]);
    i5 = WrapAdd(i5, i3);
    i3 = WrapAdd(i3, i1);
    i2 = Mulh(WrapShl(i2, 1), C3);
    i3 = Mulh(WrapShl(i3, 2), C3);

    const int32_t t1 = WrapSub(i0, i4);
    const int32_t t2 = Mulh(WrapShl(WrapSub(i1, i5), 1), H[4]);
    y[7] = y[10] = WrapAdd(t1, t2);
    y[1] = y[4] = WrapSub(t1, t2);

    i0 = WrapAdd(i0, ShiftDown(i4, 1));
    i4 = WrapAdd(i0, i2);
    i5 = WrapAdd(i5, WrapShl(i1, 1));
    i1 = Mulh(WrapAdd(i5, i3), H[1]);
    y[8] = y[9] = WrapAdd(i4, i1);
    y[2] = y[3] = WrapSub(i4, i1);

    i0 = WrapSub(i0, i2);
    i5 = Mulh(WrapShl(WrapSub(i5, i3), 1), H[7]);
    y[0] = y[5] = WrapSub(i0, i5);
    y[6] = y[11] = WrapAdd(i0, i5);
}

// Three short IMDCTs of one subband, windowed and overlapped within and across granules.
static void ShortSubband(const int32_t* lines, const int32_t* w, int32_t* v, int32_t* out) {
    int32_t y[12];
    for (int i = 0; i < 6; i++) out[32 * i] = v[i];
    Imdct12(lines + 0, y);
    for (int i = 0; i < 6; i++) {
        out[32 * (6 + i)] = WrapAdd(Mulh(y[i], w[i]), v[6 + i]);
        v[12 + i] = Mulh(y[6 + i], w[6 + i]);
    }
    Imdct12(lines + 1, y);
    for (int i = 0; i < 6; i++) {
        out[32 * (12 + i)] = WrapAdd(Mulh(y[i], w[i]), v[12 + i]);
        v[i] = Mulh(y[6 + i], w[6 + i]);
    }
    Imdct12(lines + 2, y);
    for (int i = 0; i < 6; i++) {
        v[i] = WrapAdd(v[i], Mulh(y[i], w[i]));
        v[6 + i] = Mulh(y[6 + i], w[6 + i]);
        v[12 + i] = 0;
    }
}

// Long-block IMDCT of the first count subbands, the reference for the vector kernels.
int32_t ImdctLongScalar(int32_t* lines, int32_t* overlap, int32_t count, int32_t blockType,
                        int32_t (*slots)[32]) {
    for (int32_t j = 0; j < count; j++) {
        Imdct36(lines + 18 * j, overlap + 18 * j, ImdctWindows[blockType + (j & 1) * 4],
                &slots[0][j]);
    }
    return count;
}

// Short-block IMDCT of subbands first..count-1, the reference for the vector kernels.
int32_t ImdctShortScalar(const int32_t* lines, const ShortLineOrder* order, int32_t* overlap,
                         int32_t first, int32_t count, int32_t (*slots)[32]) {
    for (int32_t j = first; j < count; j++) {
        int32_t interleaved[18];
        for (int k = 0; k < 18; k++) interleaved[k] = lines[order->line[18 * j + k]];
        ShortSubband(interleaved, ImdctWindows[2 + (j & 1) * 4], overlap + 18 * j, &slots[0][j]);
    }
    return count;
}

// Long subbands, short subbands (lines read through order), then the silent ones above the limit.
static void FilterSubbands(ChannelGranule* granule, const ShortLineOrder* order,
                           int32_t (*slots)[32], int32_t* overlap) {
    int32_t* lines = granule->SpectralLines;
    // The last group of six (interleaved) positions with a sounding line.
    const int16_t* at = order->line;
    int32_t p = 576;
    if (order == &InPlaceLineOrder) {
        while (p >= 36) {
            p -= 6;
            if (lines[p] | lines[p + 1] | lines[p + 2] | lines[p + 3] | lines[p + 4] |
                lines[p + 5]) {
                break;
            }
        }
    } else {
        while (p >= 36) {
            p -= 6;
            if (lines[at[p]] | lines[at[p + 1]] | lines[at[p + 2]] | lines[at[p + 3]] |
                lines[at[p + 4]] | lines[at[p + 5]]) {
                break;
            }
        }
    }
    int32_t limit = p / 18 + 1;
    if (limit < 2) limit = 2;

    const int32_t blockType = granule->block_type;
    const bool mixed = granule->mixed_block_flag != 0;
    int32_t done = limit; // subbands transformed so far
    if (blockType != 2 && !mixed) {
        done = Kernels->imdctLong(lines, overlap, limit, blockType, slots);
    } else {
        // The mixed flag puts subbands 0 and 1 on the normal window, also
        // when a stream sets it on a start or stop block.
        const int32_t longCount = blockType != 2 ? limit : (mixed ? 2 : 0);
        for (int32_t j = 0; j < longCount; j++) {
            const int32_t row = ((mixed && j < 2) ? 0 : blockType) + (j & 1) * 4;
            Imdct36(lines + 18 * j, overlap + 18 * j, ImdctWindows[row], &slots[0][j]);
        }
        if (longCount < limit) {
            done = Kernels->imdctShort(lines, order, overlap, longCount, limit, slots);
        }
    }
    for (int32_t j = done; j < 32; j++) {
        int32_t* v = overlap + 18 * j;
        for (int t = 0; t < 18; t++) {
            slots[t][j] = v[t];
            v[t] = 0;
        }
    }
}

void HybridFilter(ChannelGranule* granule, int32_t (*slots)[32], int32_t* overlap) {
    FilterSubbands(granule, &InPlaceLineOrder, slots, overlap);
}

void HybridFilterCodedOrder(const Mp3Decoder* decoder, ChannelGranule* granule,
                            int32_t (*slots)[32], int32_t* overlap) {
    const ShortLineOrder* order = &InPlaceLineOrder;
    if (granule->block_type == 2) {
        order = &CodedLineOrders[decoder->sampleRateIndex][granule->mixed_block_flag ? 1 : 0];
    }
    FilterSubbands(granule, order, slots, overlap);
}
