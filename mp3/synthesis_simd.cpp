// MP3 decoder, polyphase synthesis filterbank: the windowing of a slot with
// SSE2 pmaddwd and AVX2 vpmaddwd. Each multiply-add instruction takes two
// 16 x 16-bit products of adjacent lanes and sums them in 32 bits; the
// history rows of slots 2m and 2m + 1 back are interleaved so that a lane
// pair holds the two products that go into the same output sum, and the
// taps are stored interleaved the same way. The sums wrap in 32 bits exactly
// as the scalar sums do (the one pair whose sum overflows, -32768 x -32768
// twice, wraps to the same bits), so the output is the scalar output.

#include "mp3/kernels.h"
#include "mp3/synthesis.h"

#ifdef MP3_X86_KERNELS

#include <immintrin.h>

#include "mp3/imdct_constants.h"
#include "mp3/simd_avx2.h"
#include "mp3/simd_sse2.h"

// The lane transforms for each width (lane_transforms.h).
namespace avx2 {
using Lanes = __m256i;
MP3_AVX2_INLINE Lanes Broadcast(int32_t v) {
    return _mm256_set1_epi32(v);
}
#define MP3_LANES_INLINE MP3_AVX2_INLINE
#include "mp3/lane_transforms.h"
#undef MP3_LANES_INLINE
} // namespace avx2
namespace sse2 {
using Lanes = __m128i;
MP3_SSE2_INLINE Lanes Broadcast(int32_t v) {
    return _mm_set1_epi32(v);
}
#define MP3_LANES_INLINE MP3_SSE2_INLINE
#include "mp3/lane_transforms.h"
#undef MP3_LANES_INLINE
} // namespace sse2

// Taps of rows 2m and 2m + 1 interleaved: [m][set][2 k + (0 for 2m, 1 for 2m + 1)].
alignas(32) static int16_t PairedTaps[4][4][32];
// The same for 256-bit registers, whose unpack works within 128-bit halves:
// [m][set][half][...]: half 0 holds the pairs of k 0..3 and 8..11, half 1 of 4..7 and 12..15.
alignas(32) static int16_t PairedTapsWide[4][4][2][16];

// Interleaves SynthesisTaps for both widths (after BuildSynthesisWindow).
void BuildSynthesisSimdTables() {
    for (int m = 0; m < 4; m++) {
        for (int set = 0; set < 4; set++) {
            for (int k = 0; k < 16; k++) {
                PairedTaps[m][set][2 * k] = SynthesisTaps[2 * m][set][k];
                PairedTaps[m][set][2 * k + 1] = SynthesisTaps[2 * m + 1][set][k];
            }
            for (int half = 0; half < 2; half++) {
                for (int q = 0; q < 4; q++) {
                    const int kLow = 4 * half + q;      // 128-bit lane 0
                    const int kHigh = 8 + 4 * half + q; // 128-bit lane 1
                    PairedTapsWide[m][set][half][2 * q] = SynthesisTaps[2 * m][set][kLow];
                    PairedTapsWide[m][set][half][2 * q + 1] = SynthesisTaps[2 * m + 1][set][kLow];
                    PairedTapsWide[m][set][half][8 + 2 * q] = SynthesisTaps[2 * m][set][kHigh];
                    PairedTapsWide[m][set][half][8 + 2 * q + 1] =
                        SynthesisTaps[2 * m + 1][set][kHigh];
                }
            }
        }
    }
}

// The scalar first-output term: -W[64 i + 32] times X[16] of slot 2i + 1 back.
static inline uint32_t FirstTerm(const int16_t* history, int32_t off) {
    uint32_t first = 0;
    for (int i = 0; i < 8; i++) {
        first -= static_cast<uint32_t>(SynthesisWindow[64 * i + 32] * history[off + 64 * i + 48]);
    }
    return first;
}

// The eight samples of v to out[0], out[stride], ..., out[7 stride].
MP3_SSE2_INLINE void StoreStrided8(__m128i v, int16_t* out, int32_t stride) {
    out[0] = static_cast<int16_t>(_mm_extract_epi16(v, 0));
    out[stride] = static_cast<int16_t>(_mm_extract_epi16(v, 1));
    out[2 * stride] = static_cast<int16_t>(_mm_extract_epi16(v, 2));
    out[3 * stride] = static_cast<int16_t>(_mm_extract_epi16(v, 3));
    out[4 * stride] = static_cast<int16_t>(_mm_extract_epi16(v, 4));
    out[5 * stride] = static_cast<int16_t>(_mm_extract_epi16(v, 5));
    out[6 * stride] = static_cast<int16_t>(_mm_extract_epi16(v, 6));
    out[7 * stride] = static_cast<int16_t>(_mm_extract_epi16(v, 7));
}

// Lane j of mirror m[(16 - j) & 15] for a 16-lane mirror sum m in four
// registers (m[4q .. 4q + 3]), from the reversed registers shifted by one
// lane; lane 0 takes m[0], which is 0 (its taps are 0).
MP3_SSE2_INLINE void MirrorV(const __m128i* m, __m128i* out) {
    __m128i reversed[4];
    for (int q = 0; q < 4; q++) reversed[q] = _mm_shuffle_epi32(m[q], 0x1B);
    // out[q] lanes: m[16 - 4 q], m[15 - 4 q], m[14 - 4 q], m[13 - 4 q] (m[16] read as 0).
    out[0] = _mm_slli_si128(reversed[3], 4);
    for (int q = 1; q < 4; q++) {
        out[q] =
            _mm_or_si128(_mm_srli_si128(reversed[4 - q], 12), _mm_slli_si128(reversed[3 - q], 4));
    }
}

// Windowed sums with 128-bit pmaddwd.
__attribute__((target("sse2"))) void WindowSumsSse2(const int16_t* history, int32_t off,
                                                    uint32_t* acc) {
    __m128i sums[4][4]; // low, highMirror, high, lowMirror; k 4q .. 4q + 3
    // Sets 0 and 1 read X[16..31] of slot 2i back (row a), sets 2 and 3 X[0..15]
    // of slot 2i + 1 back (row b).
    for (int pass = 0; pass < 2; pass++) {
        __m128i s0[4], s1[4];
        for (int q = 0; q < 4; q++) s0[q] = s1[q] = _mm_setzero_si128();
        const int rowStart = pass == 0 ? 16 : 32;
        for (int m = 0; m < 4; m++) {
            const int16_t* r0 = history + off + 128 * m + rowStart;
            const int16_t* r1 = r0 + 64;
            const __m128i* t0 = reinterpret_cast<const __m128i*>(PairedTaps[m][2 * pass]);
            const __m128i* t1 = reinterpret_cast<const __m128i*>(PairedTaps[m][2 * pass + 1]);
            for (int h = 0; h < 2; h++) {
                const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 8 * h));
                const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 8 * h));
                const __m128i lo = _mm_unpacklo_epi16(a0, a1);
                const __m128i hi = _mm_unpackhi_epi16(a0, a1);
                s0[2 * h] =
                    _mm_add_epi32(s0[2 * h], _mm_madd_epi16(lo, _mm_load_si128(t0 + 2 * h)));
                s0[2 * h + 1] = _mm_add_epi32(s0[2 * h + 1],
                                              _mm_madd_epi16(hi, _mm_load_si128(t0 + 2 * h + 1)));
                s1[2 * h] =
                    _mm_add_epi32(s1[2 * h], _mm_madd_epi16(lo, _mm_load_si128(t1 + 2 * h)));
                s1[2 * h + 1] = _mm_add_epi32(s1[2 * h + 1],
                                              _mm_madd_epi16(hi, _mm_load_si128(t1 + 2 * h + 1)));
            }
        }
        for (int q = 0; q < 4; q++) {
            sums[2 * pass][q] = s0[q];
            sums[2 * pass + 1][q] = s1[q];
        }
    }
    // acc[j] = low[j] + lowMirror[16 - j] (+ the first term at j = 0), and
    // acc[16 + j] = high[j] + highMirror[(16 - j) & 15], as WindowSumsScalar combines them.
    __m128i lowMirror[4], highMirror[4];
    MirrorV(sums[3], lowMirror);
    MirrorV(sums[1], highMirror);
    __m128i* out = reinterpret_cast<__m128i*>(acc);
    const __m128i first = _mm_cvtsi32_si128(static_cast<int32_t>(FirstTerm(history, off)));
    for (int q = 0; q < 4; q++) {
        __m128i low = _mm_add_epi32(sums[0][q], lowMirror[q]);
        if (q == 0) low = _mm_add_epi32(low, first);
        _mm_storeu_si128(out + q, low);
        _mm_storeu_si128(out + 4 + q, _mm_add_epi32(sums[2][q], highMirror[q]));
    }
}

// Lane j of mirror m[(16 - j) & 15] for a 16-lane mirror sum m in two
// registers (lo = m[0..7], hi = m[8..15]): the reversed half of the combine.
// Lane 0 takes m[0], which is 0 (its taps are 0).
MP3_AVX2_INLINE void MirrorV(__m256i lo, __m256i hi, __m256i* outLo, __m256i* outHi) {
    const __m256i backwards = _mm256_setr_epi32(0, 7, 6, 5, 4, 3, 2, 1);
    *outLo = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(hi, backwards), lo, 0x01);
    *outHi = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(lo, backwards), hi, 0x01);
}

// Windowed sums with 256-bit vpmaddwd; the four partial sums combined in registers.
__attribute__((target("avx2"))) void WindowSumsAvx2(const int16_t* history, int32_t off,
                                                    uint32_t* acc) {
    __m256i sums[4][2]; // low, highMirror, high, lowMirror; k 0..7 and 8..15
    for (int pass = 0; pass < 2; pass++) {
        __m256i s0[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
        __m256i s1[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
        const int rowStart = pass == 0 ? 16 : 32;
        for (int m = 0; m < 4; m++) {
            const int16_t* r0 = history + off + 128 * m + rowStart;
            const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0));
            const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + 64));
            const __m256i lo = _mm256_unpacklo_epi16(a0, a1); // k 0..3 | 8..11
            const __m256i hi = _mm256_unpackhi_epi16(a0, a1); // k 4..7 | 12..15
            const __m256i* t0 = reinterpret_cast<const __m256i*>(PairedTapsWide[m][2 * pass]);
            const __m256i* t1 = reinterpret_cast<const __m256i*>(PairedTapsWide[m][2 * pass + 1]);
            s0[0] = _mm256_add_epi32(s0[0], _mm256_madd_epi16(lo, _mm256_load_si256(t0)));
            s0[1] = _mm256_add_epi32(s0[1], _mm256_madd_epi16(hi, _mm256_load_si256(t0 + 1)));
            s1[0] = _mm256_add_epi32(s1[0], _mm256_madd_epi16(lo, _mm256_load_si256(t1)));
            s1[1] = _mm256_add_epi32(s1[1], _mm256_madd_epi16(hi, _mm256_load_si256(t1 + 1)));
        }
        // Back to natural order: k 0..7, then 8..15.
        sums[2 * pass][0] = _mm256_permute2x128_si256(s0[0], s0[1], 0x20);
        sums[2 * pass][1] = _mm256_permute2x128_si256(s0[0], s0[1], 0x31);
        sums[2 * pass + 1][0] = _mm256_permute2x128_si256(s1[0], s1[1], 0x20);
        sums[2 * pass + 1][1] = _mm256_permute2x128_si256(s1[0], s1[1], 0x31);
    }
    // acc[j] = low[j] + lowMirror[16 - j] (+ the first term at j = 0), and
    // acc[16 + j] = high[j] + highMirror[(16 - j) & 15], as WindowSumsScalar combines them.
    __m256i lowMirror[2], highMirror[2];
    MirrorV(sums[3][0], sums[3][1], &lowMirror[0], &lowMirror[1]);
    MirrorV(sums[1][0], sums[1][1], &highMirror[0], &highMirror[1]);
    const __m256i first =
        _mm256_setr_epi32(static_cast<int32_t>(FirstTerm(history, off)), 0, 0, 0, 0, 0, 0, 0);
    __m256i* out = reinterpret_cast<__m256i*>(acc);
    _mm256_storeu_si256(out, Add(Add(sums[0][0], lowMirror[0]), first));
    _mm256_storeu_si256(out + 1, Add(sums[0][1], lowMirror[1]));
    _mm256_storeu_si256(out + 2, Add(sums[2][0], highMirror[0]));
    _mm256_storeu_si256(out + 3, Add(sums[2][1], highMirror[1]));
}

// >> error-feedback rounding

// Inclusive prefix sums of the eight lanes (wrapping).
MP3_AVX2_INLINE __m256i PrefixSum8(__m256i x) {
    x = Add(x, _mm256_slli_si256(x, 4));
    x = Add(x, _mm256_slli_si256(x, 8)); // prefix sums within each 128-bit half
    const __m256i lowTotal = _mm256_shuffle_epi32(x, 0xFF);
    return Add(x, _mm256_permute2x128_si256(lowTotal, lowTotal, 0x08));
}

// The rounding of RoundSumsScalar without its serial chain. The carry into
// each sample is the carry into the slot plus every earlier sum of the
// order, modulo 2^14. The order takes the sums in pairs X[j] = acc[j] and
// Y[j] = acc[32 - j] (j = 1..15) after X[0] = acc[0], and ends with acc[16]:
// with Q[j] = carry + X[0] + (X[1] + Y[1]) + ... + (X[j] + Y[j]), X[j] takes
// Q[j - 1] and Y[j] takes Q[j - 1] + X[j] (modulo 2^14).
__attribute__((target("avx2"))) void RoundSumsAvx2(const uint32_t* acc, int32_t* carry,
                                                   int16_t* out, int32_t stride) {
    const __m256i* at = reinterpret_cast<const __m256i*>(acc);
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m256i up = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6); // lane k takes lane k - 1
    const __m256i mask = Splat(16383);
    const int32_t carryIn = *carry;
    const __m256i x0 = _mm256_loadu_si256(at), x1 = _mm256_loadu_si256(at + 1);
    // acc[31 - k] and acc[23 - k], moved up one lane: Y[0..7] (lane 0 the carry), Y[8..15].
    const __m256i r0 = _mm256_permutevar8x32_epi32(
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(at + 3), reverse), up);
    const __m256i r1 = _mm256_permutevar8x32_epi32(
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(at + 2), reverse), up);
    const __m256i y0 = _mm256_blend_epi32(r0, Splat(carryIn), 0x01);
    const __m256i y1 = _mm256_blend_epi32(r1, r0, 0x01);
    const __m256i q0 = PrefixSum8(Add(x0, y0));
    const __m256i q1 = Add(PrefixSum8(Add(x1, y1)), _mm256_permutevar8x32_epi32(q0, Splat(7)));
    // Q[j - 1] in lane j.
    const __m256i before0 = _mm256_permutevar8x32_epi32(q0, up);
    const __m256i before1 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(q1, up), before0, 0x01);
    const __m256i gx0 =
        Add(x0, _mm256_blend_epi32(_mm256_and_si256(before0, mask), Splat(carryIn), 0x01));
    const __m256i gx1 = Add(x1, _mm256_and_si256(before1, mask));
    const __m256i gy0 = Add(y0, _mm256_and_si256(Add(before0, x0), mask)); // lane 0 unused
    const __m256i gy1 = Add(y1, _mm256_and_si256(Add(before1, x1), mask));
    const int32_t last = _mm256_extract_epi32(q1, 7); // Q[15]
    const int32_t g16 = static_cast<int32_t>(acc[16] + static_cast<uint32_t>(last & 16383));
    *carry = g16 & 16383;

    // Samples 0..15 from X; 16 from acc[16]; 17..31 from Y[15..1].
    const __m256i ox0 = _mm256_srai_epi32(gx0, 14), ox1 = _mm256_srai_epi32(gx1, 14);
    const __m256i oy0 = _mm256_srai_epi32(gy0, 14), oy1 = _mm256_srai_epi32(gy1, 14);
    const __m256i backwards = _mm256_setr_epi32(0, 7, 6, 5, 4, 3, 2, 1);
    const __m256i o2 =
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(oy1, backwards), Splat(g16 >> 14), 0x01);
    const __m256i o3 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(oy0, backwards), oy1, 0x01);
    // packs saturates to 16 bits within 128-bit halves; the permute restores the order.
    const __m256i low = _mm256_permute4x64_epi64(_mm256_packs_epi32(ox0, ox1), 0xD8);
    const __m256i high = _mm256_permute4x64_epi64(_mm256_packs_epi32(o2, o3), 0xD8);
    if (stride == 1) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), high);
        return;
    }
    StoreStrided8(_mm256_castsi256_si128(low), out, stride);
    StoreStrided8(_mm256_extracti128_si256(low, 1), out + 8 * stride, stride);
    StoreStrided8(_mm256_castsi256_si128(high), out + 16 * stride, stride);
    StoreStrided8(_mm256_extracti128_si256(high, 1), out + 24 * stride, stride);
}

// >> DCT of eight slots at once

// DCTs of count (1..8) slots, saturated to 16 bits, with the slots turned into lanes and back.
__attribute__((target("avx2"))) void DctSlotsAvx2(const int32_t (*samples)[32], int32_t count,
                                                  int16_t (*out)[32]) {
    alignas(32) int32_t padded[8][32];
    if (count < 8) {
        for (int s = 0; s < 8; s++) {
            for (int n = 0; n < 32; n++) padded[s][n] = s < count ? samples[s][n] : 0;
        }
        samples = padded;
    }
    __m256i x[32], X[32];
    for (int b = 0; b < 4; b++) {
        __m256i rows[8];
        for (int s = 0; s < 8; s++) {
            rows[s] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples[s] + 8 * b));
        }
        Transpose8x8(rows, x + 8 * b);
    }
    avx2::LeeDctV<32>(x, X);
    __m256i bySlot[4][8]; // [block of 8 outputs][slot]
    for (int b = 0; b < 4; b++) Transpose8x8(X + 8 * b, bySlot[b]);
    for (int s = 0; s < count; s++) {
        // packs saturates to 16 bits within 128-bit halves; the permute restores the order.
        const __m256i low =
            _mm256_permute4x64_epi64(_mm256_packs_epi32(bySlot[0][s], bySlot[1][s]), 0xD8);
        const __m256i high =
            _mm256_permute4x64_epi64(_mm256_packs_epi32(bySlot[2][s], bySlot[3][s]), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[s]), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[s] + 16), high);
    }
}

// >> SSE2 rounding and DCT

// Inclusive prefix sums of the four lanes (wrapping), plus total.
MP3_SSE2_INLINE __m128i PrefixSum4(__m128i x, __m128i total) {
    x = _mm_add_epi32(x, _mm_slli_si128(x, 4));
    x = _mm_add_epi32(x, _mm_slli_si128(x, 8));
    return _mm_add_epi32(x, total);
}

// The rounding by prefix sums of RoundSumsAvx2, in four registers of four.
__attribute__((target("sse2"))) void RoundSumsSse2(const uint32_t* acc, int32_t* carry,
                                                   int16_t* out, int32_t stride) {
    const __m128i* at = reinterpret_cast<const __m128i*>(acc);
    const __m128i mask = _mm_set1_epi32(16383);
    const __m128i carryIn = _mm_cvtsi32_si128(*carry); // lane 0
    __m128i x[4], high[4], y[4];
    for (int q = 0; q < 4; q++) {
        x[q] = _mm_loadu_si128(at + q);
        high[q] = _mm_loadu_si128(at + 4 + q);
    }
    // Y[j] = acc[32 - j] is the mirror of acc[16..31]; lane 0 (acc[32]) takes the carry.
    MirrorV(high, y);
    y[0] = _mm_or_si128(y[0], carryIn);
    __m128i sums[4], before[4];
    __m128i total = _mm_setzero_si128();
    for (int q = 0; q < 4; q++) {
        sums[q] = PrefixSum4(_mm_add_epi32(x[q], y[q]), total);
        total = _mm_shuffle_epi32(sums[q], 0xFF);
    }
    // Q[j - 1] in lane j.
    before[0] = _mm_slli_si128(sums[0], 4);
    for (int q = 1; q < 4; q++) {
        before[q] = _mm_or_si128(_mm_slli_si128(sums[q], 4), _mm_srli_si128(sums[q - 1], 12));
    }
    __m128i ox[4], oy[4];
    for (int q = 0; q < 4; q++) {
        __m128i carriedX = _mm_and_si128(before[q], mask);
        if (q == 0) carriedX = _mm_or_si128(carriedX, carryIn); // lane 0: the carry as it is
        ox[q] = _mm_srai_epi32(_mm_add_epi32(x[q], carriedX), 14);
        const __m128i carriedY = _mm_and_si128(_mm_add_epi32(before[q], x[q]), mask);
        oy[q] = _mm_srai_epi32(_mm_add_epi32(y[q], carriedY), 14); // lane 0 of oy[0] unused
    }
    const int32_t last = _mm_cvtsi128_si32(total); // Q[15]
    const int32_t g16 = static_cast<int32_t>(acc[16] + static_cast<uint32_t>(last & 16383));
    *carry = g16 & 16383;
    // Samples 16..31: acc[16]'s, then Y[15..1]'s, the mirror of the Y samples.
    __m128i upper[4];
    MirrorV(oy, upper);
    upper[0] = _mm_or_si128(upper[0], _mm_cvtsi32_si128(g16 >> 14));
    const __m128i samples[4] = {_mm_packs_epi32(ox[0], ox[1]), _mm_packs_epi32(ox[2], ox[3]),
                                _mm_packs_epi32(upper[0], upper[1]),
                                _mm_packs_epi32(upper[2], upper[3])};
    for (int q = 0; q < 4; q++) {
        if (stride == 1) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * q), samples[q]);
        } else {
            StoreStrided8(samples[q], out + 8 * q * stride, stride);
        }
    }
}

// DCTs of count (1..8) slots, saturated to 16 bits, four slots at a time turned into lanes and
// back.
__attribute__((target("sse2"))) void DctSlotsSse2(const int32_t (*samples)[32], int32_t count,
                                                  int16_t (*out)[32]) {
    for (int32_t first = 0; first < count; first += 4) {
        const int32_t n = count - first < 4 ? count - first : 4;
        alignas(16) int32_t padded[4][32];
        const int32_t(*rows)[32] = samples + first;
        if (n < 4) {
            for (int s = 0; s < 4; s++) {
                for (int i = 0; i < 32; i++) padded[s][i] = s < n ? rows[s][i] : 0;
            }
            rows = padded;
        }
        __m128i x[32], X[32];
        for (int b = 0; b < 8; b++) {
            __m128i r[4];
            for (int s = 0; s < 4; s++) {
                r[s] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[s] + 4 * b));
            }
            Transpose4x4(r, x + 4 * b);
        }
        sse2::LeeDctV<32>(x, X);
        __m128i bySlot[8][4]; // [block of 4 outputs][slot]
        for (int b = 0; b < 8; b++) Transpose4x4(X + 4 * b, bySlot[b]);
        for (int s = 0; s < n; s++) {
            for (int b = 0; b < 4; b++) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out[first + s] + 8 * b),
                                 _mm_packs_epi32(bySlot[2 * b][s], bySlot[2 * b + 1][s]));
            }
        }
    }
}

#else

// No vector kernels on this processor.
void BuildSynthesisSimdTables() {}

#endif
