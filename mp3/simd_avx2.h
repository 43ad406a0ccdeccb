// MP3 decoder: the 32-bit lane arithmetic shared by the AVX2 kernels, each
// operation the lane-wise twin of one in fixed_point.h. Only for functions
// compiled for AVX2 (target attribute); x86 only.

#pragma once

#include <immintrin.h>

#include <cstdint>

#define MP3_AVX2_INLINE __attribute__((target("avx2"), always_inline)) static inline

// Upper 32 bits of the signed 64-bit products (Mulh), from vpmuldq on the even and the odd lanes.
MP3_AVX2_INLINE __m256i MulhV(__m256i a, __m256i b) {
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(a, b), 32);
    const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
    return _mm256_blend_epi32(even, odd, 0xAA);
}

// (a * b) >> 15 on the 64-bit products, low 32 bits kept (MulQ15).
MP3_AVX2_INLINE __m256i MulQ15V(__m256i a, __m256i b) {
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(a, b), 15);
    const __m256i odd = _mm256_slli_epi64(
        _mm256_srli_epi64(_mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32)), 15),
        32);
    return _mm256_blend_epi32(even, odd, 0xAA);
}

// Wrapping sum (WrapAdd).
MP3_AVX2_INLINE __m256i Add(__m256i a, __m256i b) {
    return _mm256_add_epi32(a, b);
}

// Wrapping difference (WrapSub).
MP3_AVX2_INLINE __m256i Sub(__m256i a, __m256i b) {
    return _mm256_sub_epi32(a, b);
}

// Wrapping doubling (WrapShl by 1).
MP3_AVX2_INLINE __m256i Twice(__m256i a) {
    return _mm256_add_epi32(a, a);
}

// Arithmetic shift right by 1 (ShiftDown by 1).
MP3_AVX2_INLINE __m256i Half(__m256i a) {
    return _mm256_srai_epi32(a, 1);
}

// v in every lane.
MP3_AVX2_INLINE __m256i Splat(int32_t v) {
    return _mm256_set1_epi32(v);
}

// Transposes an 8 x 8 block of 32-bit values: out[k] lane s = in[s] lane k.
MP3_AVX2_INLINE void Transpose8x8(const __m256i* in, __m256i* out) {
    const __m256i t0 = _mm256_unpacklo_epi32(in[0], in[1]);
    const __m256i t1 = _mm256_unpackhi_epi32(in[0], in[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(in[2], in[3]);
    const __m256i t3 = _mm256_unpackhi_epi32(in[2], in[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(in[4], in[5]);
    const __m256i t5 = _mm256_unpackhi_epi32(in[4], in[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(in[6], in[7]);
    const __m256i t7 = _mm256_unpackhi_epi32(in[6], in[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2);
    const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
    const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6);
    const __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
    const __m256i u7 = _mm256_unpackhi_epi64(t5, t7);
    out[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    out[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    out[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    out[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    out[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    out[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    out[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    out[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// Wrapping quadrupling (WrapShl by 2).
MP3_AVX2_INLINE __m256i FourTimes(__m256i a) {
    return _mm256_slli_epi32(a, 2);
}

// v << shift in every lane (WrapShl).
MP3_AVX2_INLINE __m256i ShiftUp(__m256i a, int32_t shift) {
    return _mm256_sll_epi32(a, _mm_cvtsi32_si128(shift));
}
