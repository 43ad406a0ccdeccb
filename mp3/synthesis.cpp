// MP3 decoder, polyphase synthesis filterbank: each time slot of 32 subband
// samples of one channel becomes 32 signed 16-bit PCM samples. A fast 32-point
// DCT-II does the matrixing, a doubled ring of 16 slots keeps the history in
// 16 bits, the window has 14 fraction bits, and the bits shifted out of each
// output are carried into the next one (error feedback).

#include "mp3/synthesis.h"

#include "mp3/fixed_point.h"
#include "mp3/kernels.h"

int16_t SynthesisWindow[512];
int16_t SynthesisTaps[8][4][16];

// >> window

// The synthesis window coefficients D[0..256] of ISO/IEC 11172-3 times 65536.
// clang-format off
const int32_t SynthesisWindowHalf[257] = {
         0,     -1,     -1,     -1,     -1,     -1,     -1,     -2,  //   0
        -2,     -2,     -2,     -3,     -3,     -4,     -4,     -5,  //   8
        -5,     -6,     -7,     -7,     -8,     -9,    -10,    -11,  //  16
       -13,    -14,    -16,    -17,    -19,    -21,    -24,    -26,  //  24
       -29,    -31,    -35,    -38,    -41,    -45,    -49,    -53,  //  32
       -58,    -63,    -68,    -73,    -79,    -85,    -91,    -97,  //  40
      -104,   -111,   -117,   -125,   -132,   -139,   -147,   -154,  //  48
      -161,   -169,   -176,   -183,   -190,   -196,   -202,   -208,  //  56
       213,    218,    222,    225,    227,    228,    228,    227,  //  64
       224,    221,    215,    208,    200,    189,    177,    163,  //  72
       146,    127,    106,     83,     57,     29,     -2,    -36,  //  80
       -72,   -111,   -153,   -197,   -244,   -294,   -347,   -401,  //  88
      -459,   -519,   -581,   -645,   -711,   -779,   -848,   -919,  //  96
      -991,  -1064,  -1137,  -1210,  -1283,  -1356,  -1428,  -1498,  // 104
     -1567,  -1634,  -1698,  -1759,  -1817,  -1870,  -1919,  -1962,  // 112
     -2001,  -2032,  -2057,  -2075,  -2085,  -2087,  -2080,  -2063,  // 120
      2037,   2000,   1952,   1893,   1822,   1739,   1644,   1535,  // 128
      1414,   1280,   1131,    970,    794,    605,    402,    185,  // 136
       -45,   -288,   -545,   -814,  -1095,  -1388,  -1692,  -2006,  // 144
     -2330,  -2663,  -3004,  -3351,  -3705,  -4063,  -4425,  -4788,  // 152
     -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,  // 160
     -7910,  -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  // 168
     -9727,  -9838,  -9916,  -9959,  -9966,  -9935,  -9863,  -9750,  // 176
     -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,  // 184
      6574,   5959,   5288,   4561,   3776,   2935,   2037,   1082,  // 192
        70,   -998,  -2122,  -3300,  -4533,  -5818,  -7154,  -8540,  // 200
     -9975, -11455, -12980, -14548, -16155, -17799, -19478, -21189,  // 208
    -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640,  // 216
    -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137,  // 224
    -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,  // 232
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420,  // 240
    -72169, -72835, -73415, -73908, -74313, -74630, -74856, -74992,  // 248
     75038,  // 256
};

// Lee's DCT-II factors 1 / (2 cos((2n + 1) pi / 2N)) as {K, p}: mul(v) =
// MULH(v << p, K) with K = c 2^(32 - p). Rows: N = 32 (n = 0..15), 16, 8, 4, 2.
const DctFactor DctFactors[31] = {
    {1075036753, 1}, {1085490621, 1}, {1106914669, 1}, {1140405281, 1},  // N 32, n  0..3
    {1187781572, 1}, {1251843312, 1}, {1336817425, 1}, {1449139879, 1},  // N 32, n  4..7
    {1598879467, 1}, {1802489638, 1}, {2088574387, 1}, {1255676567, 2},  // N 32, n  8..11
    {1593609622, 2}, {1104762768, 3}, {1829445839, 3}, {1367679739, 5},  // N 32, n 12..15
    {1078937202, 1}, {1122057232, 1}, {1217503044, 1}, {1389039203, 1},  // N 16, n  0..3
    {1692549166, 1}, {1138893993, 2}, {1849463489, 2}, {1369329156, 4},  // N 16, n  4..7
    {1094777670, 1}, {1291378312, 1}, {1932684223, 1}, {1375954754, 3},  // N  8, n  0..3
    {1162209775, 1}, {1402911301, 2},                                    // N  4, n  0..1
    {1518500250, 1},                                                     // N  2, n  0
};
// clang-format on

// D[i] in 14 fraction bits (halves rounded up), mirrored with the standard's
// signs; then the taps regrouped for the windowing loops.
void BuildSynthesisWindow() {
    for (int i = 0; i <= 256; i++) {
        SynthesisWindow[i] = static_cast<int16_t>(ShiftDown(SynthesisWindowHalf[i] + 2, 2));
    }
    for (int i = 1; i < 256; i++) {
        SynthesisWindow[512 - i] =
            static_cast<int16_t>(i % 64 == 0 ? SynthesisWindow[i] : -SynthesisWindow[i]);
    }
    const int16_t* w = SynthesisWindow;
    for (int i = 0; i < 8; i++) {
        for (int k = 0; k < 16; k++) {
            SynthesisTaps[i][0][k] = w[64 * i + k];
            SynthesisTaps[i][1][k] = static_cast<int16_t>(k ? -w[64 * i + 32 - k] : 0);
            SynthesisTaps[i][2][k] = static_cast<int16_t>(-w[64 * i + 48 + k]);
            SynthesisTaps[i][3][k] = static_cast<int16_t>(k ? -w[64 * i + 48 - k] : 0);
        }
    }
    BuildSynthesisSimdTables();
}

// >> DCT

// Lee's fixed-point product: upper half of (v << p) times K, rounding toward minus infinity.
static inline int32_t DctMul(int32_t v, DctFactor f) {
    return Mulh(WrapShl(v, f.shift), f.factor);
}

// DCT-II of length N by the even/odd split; the factors of length N start at row 32 - N.
template <int N> static inline void LeeDct(const int32_t* x, int32_t* X) {
    if constexpr (N == 1) {
        X[0] = x[0];
    } else {
        constexpr int Half = N / 2;
        const DctFactor* factors = DctFactors + (32 - N);
        int32_t g[Half], h[Half], G[Half], Hs[Half];
        for (int n = 0; n < Half; n++) {
            g[n] = WrapAdd(x[n], x[N - 1 - n]);
            h[n] = DctMul(WrapSub(x[n], x[N - 1 - n]), factors[n]);
        }
        LeeDct<Half>(g, G);
        LeeDct<Half>(h, Hs);
        for (int k = 0; k < Half; k++) X[2 * k] = G[k];
        for (int k = 0; k < Half - 1; k++) X[2 * k + 1] = WrapAdd(Hs[k], Hs[k + 1]);
        X[N - 1] = Hs[Half - 1];
    }
}

// X[k] = sum x[n] cos((2n + 1) k pi / 64), k = 0..31, at unity gain.
void Dct32(int32_t* in, int32_t* out) {
    LeeDct<32>(in, out);
}

// >> synthesis

// Output sample from a windowed sum: add the carry, keep the top, carry the low 14 bits.
static inline void EmitSample(uint32_t sum, int32_t* carry, int16_t* out) {
    const int32_t g = WrapAdd(static_cast<int32_t>(sum), *carry);
    *out = SaturateToInt16(ShiftDown(g, 14));
    *carry = g & 16383;
}

// The windowed sums of one slot, the reference for the vector kernels.
void WindowSumsScalar(const int16_t* history, int32_t off, uint32_t* acc) {
    // The standard's 64 matrixed values V of a slot follow from its 32 stored
    // values X: V[i] = X[i + 16] (i < 16), V[16] = 0, V[i] = -X[48 - i]
    // (17..47), V[i] = -X[i - 48] (48..63). Slot s back lies at off + 32 s.
    // Output j sums W[64i + j] V_2i[j] + W[64i + 32 + j] V_2i+1[32 + j] over
    // i; SynthesisTaps orders those products so that every loop reads the
    // history forwards, and the sums wrap in 32 bits.
    uint32_t low[16] = {}, high[16] = {}, lowMirror[16] = {}, highMirror[16] = {};
    uint32_t first = 0;
    for (int i = 0; i < 8; i++) {
        const int16_t* a = history + off + 64 * i + 16; // slot 2i back, X[16..31]
        const int16_t* b = history + off + 64 * i + 32; // slot 2i + 1 back, X[0..16]
        const int16_t(*taps)[16] = SynthesisTaps[i];
        for (int k = 0; k < 16; k++) {
            low[k] += static_cast<uint32_t>(taps[0][k] * a[k]);
            highMirror[k] += static_cast<uint32_t>(taps[1][k] * a[k]);
            high[k] += static_cast<uint32_t>(taps[2][k] * b[k]);
            lowMirror[k] += static_cast<uint32_t>(taps[3][k] * b[k]);
        }
        first -= static_cast<uint32_t>(SynthesisWindow[64 * i + 32] * b[16]);
    }
    acc[0] = low[0] + first;
    for (int j = 1; j < 16; j++) acc[j] = low[j] + lowMirror[16 - j];
    acc[16] = high[0];
    for (int j = 17; j < 32; j++) acc[j] = high[j - 16] + highMirror[32 - j];
}

// The DCTs of count slots, saturated, the reference for the vector kernels.
void DctSlotsScalar(const int32_t (*samples)[32], int32_t count, int16_t (*out)[32]) {
    for (int32_t s = 0; s < count; s++) {
        int32_t in[32], X[32];
        for (int i = 0; i < 32; i++) in[i] = samples[s][i];
        Dct32(in, X);
        for (int i = 0; i < 32; i++) out[s][i] = SaturateToInt16(X[i]);
    }
}

// Error-feedback rounding of one slot's sums, the reference for the vector kernels.
void RoundSumsScalar(const uint32_t* acc, int32_t* carry, int16_t* out, int32_t stride) {
    // Outputs in the order 0, 1, 31, 2, 30, ..., 15, 17, 16, carrying the low
    // 14 bits (in a local: *carry may alias acc).
    int32_t c = *carry;
    EmitSample(acc[0], &c, out);
    for (int j = 1; j < 16; j++) {
        EmitSample(acc[j], &c, out + j * stride);
        EmitSample(acc[32 - j], &c, out + (32 - j) * stride);
    }
    EmitSample(acc[16], &c, out + 16 * stride);
    *carry = c;
}

// A slot from its saturated DCT: history update, windowed sums, error-feedback rounding.
static inline void SynthesizeFromDct(const int16_t* X, int16_t* history, int32_t* offset,
                                     int32_t* carry, int16_t* out, int32_t stride) {
    const int32_t off = *offset;
    for (int i = 0; i < 32; i++) {
        history[off + i] = X[i];
        history[off + 512 + i] = X[i];
    }
    uint32_t acc[32];
    Kernels->windowSums(history, off, acc);
    Kernels->roundSums(acc, carry, out, stride);
    *offset = (off - 32) & 511;
}

// One slot: DCT, history update, windowed sums, error-feedback rounding.
void SynthesizeSlot(int32_t* samples, int16_t* history, int32_t* offset, int32_t* carry,
                    int16_t* out, int32_t stride) {
    int32_t X[32];
    Dct32(samples, X);
    int16_t stored[32];
    for (int i = 0; i < 32; i++) stored[i] = SaturateToInt16(X[i]);
    SynthesizeFromDct(stored, history, offset, carry, out, stride);
}

// Slots in time order, their DCTs eight at a time.
void SynthesizeSlots(const int32_t (*samples)[32], int32_t slots, int16_t* history, int32_t* offset,
                     int32_t* carry, int16_t* out, int32_t stride) {
    for (int32_t first = 0; first < slots; first += 8) {
        const int32_t count = slots - first < 8 ? slots - first : 8;
        int16_t X[8][32];
        Kernels->dctSlots(samples + first, count, X);
        for (int32_t s = 0; s < count; s++) {
            SynthesizeFromDct(X[s], history, offset, carry, out + 32 * stride * (first + s),
                              stride);
        }
    }
}
