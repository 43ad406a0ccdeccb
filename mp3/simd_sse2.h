// MP3 decoder: the 32-bit lane arithmetic of the SSE2 kernels, the 128-bit
// twins of simd_avx2.h (same names, overloaded on the register type). SSE2
// has only the unsigned 32 x 32 -> 64-bit multiply (pmuludq); the signed
// product's upper half is the unsigned one minus b where a is negative and
// minus a where b is negative (modulo 2^32), exactly. x86 only.

#pragma once

#include <emmintrin.h>

#include <cstdint>

#define MP3_SSE2_INLINE __attribute__((target("sse2"), always_inline)) static inline

// What the unsigned product of a and b lacks of the signed one, in the upper halves (modulo 2^32).
MP3_SSE2_INLINE __m128i SignCorrection(__m128i a, __m128i b) {
    return _mm_add_epi32(_mm_and_si128(_mm_srai_epi32(a, 31), b),
                         _mm_and_si128(_mm_srai_epi32(b, 31), a));
}

// Upper 32 bits of the signed 64-bit products (Mulh).
MP3_SSE2_INLINE __m128i MulhV(__m128i a, __m128i b) {
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(a, b), 32);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    const __m128i upper = _mm_or_si128(even, _mm_and_si128(odd, _mm_set_epi32(-1, 0, -1, 0)));
    return _mm_sub_epi32(upper, SignCorrection(a, b));
}

// (a * b) >> 15 on the signed 64-bit products, low 32 bits kept (MulQ15).
MP3_SSE2_INLINE __m128i MulQ15V(__m128i a, __m128i b) {
    const __m128i correction = SignCorrection(a, b);
    const __m128i high = _mm_set_epi32(-1, 0, -1, 0);
    const __m128i even =
        _mm_sub_epi64(_mm_mul_epu32(a, b), _mm_slli_epi64(correction, 32)); // lanes 0, 2
    const __m128i odd = _mm_sub_epi64(_mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32)),
                                      _mm_and_si128(correction, high)); // lanes 1, 3
    return _mm_or_si128(_mm_andnot_si128(high, _mm_srli_epi64(even, 15)),
                        _mm_slli_epi64(_mm_srli_epi64(odd, 15), 32));
}

// Wrapping sum (WrapAdd).
MP3_SSE2_INLINE __m128i Add(__m128i a, __m128i b) {
    return _mm_add_epi32(a, b);
}

// Wrapping difference (WrapSub).
MP3_SSE2_INLINE __m128i Sub(__m128i a, __m128i b) {
    return _mm_sub_epi32(a, b);
}

// Wrapping doubling (WrapShl by 1).
MP3_SSE2_INLINE __m128i Twice(__m128i a) {
    return _mm_add_epi32(a, a);
}

// Wrapping quadrupling (WrapShl by 2).
MP3_SSE2_INLINE __m128i FourTimes(__m128i a) {
    return _mm_slli_epi32(a, 2);
}

// Arithmetic shift right by 1 (ShiftDown by 1).
MP3_SSE2_INLINE __m128i Half(__m128i a) {
    return _mm_srai_epi32(a, 1);
}

// v << shift in every lane (WrapShl).
MP3_SSE2_INLINE __m128i ShiftUp(__m128i a, int32_t shift) {
    return _mm_sll_epi32(a, _mm_cvtsi32_si128(shift));
}

// Transposes a 4 x 4 block of 32-bit values: out[k] lane s = in[s] lane k.
MP3_SSE2_INLINE void Transpose4x4(const __m128i* in, __m128i* out) {
    const __m128i t0 = _mm_unpacklo_epi32(in[0], in[1]);
    const __m128i t1 = _mm_unpackhi_epi32(in[0], in[1]);
    const __m128i t2 = _mm_unpacklo_epi32(in[2], in[3]);
    const __m128i t3 = _mm_unpackhi_epi32(in[2], in[3]);
    out[0] = _mm_unpacklo_epi64(t0, t2);
    out[1] = _mm_unpackhi_epi64(t0, t2);
    out[2] = _mm_unpacklo_epi64(t1, t3);
    out[3] = _mm_unpackhi_epi64(t1, t3);
}
