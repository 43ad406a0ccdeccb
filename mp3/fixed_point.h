// Fixed-point formats of the decoder and the arithmetic that works on them.
//
// Every audio value inside the decoder is a signed 32-bit integer in one of
// these formats; each is documented here once.
//
//   spectral line    20 fraction bits: 1 << 20 stands for full scale 1.0.
//                    Requantised Huffman values, stereo processing, alias
//                    reduction and the IMDCT input.
//   subband sample   15 fraction bits: 32768 stands for 1.0. IMDCT output and
//                    synthesis input; the same scale as 16-bit PCM.
//   Q15 factor       15 fraction bits (intensity ratios, 1/sqrt(2), the
//                    IMDCT's K constants). MulQ15(a, b) = (a * b) >> 15 on the
//                    64-bit product, low 32 bits kept.
//   MULH factor      a constant K = c * 2^32 (or a pre-scaled c * 2^32 / 2^k,
//                    made good by doubling the other operand): Mulh(a, K) =
//                    (a * K) >> 32, the upper half of the 64-bit product.
//   window          synthesis window with 14 fraction bits in 16 bits; the
//                    windowed sum of 16-bit history values is shifted right by
//                    14 with the shifted-out bits carried to the next sample.
//   PCM              signed 16-bit, saturated.
//
// The filter stages add, subtract, double and shift their values in 32-bit
// two's complement and let them wrap, exactly as the machine's adders do. A
// hostile stream can drive any value to any 32-bit pattern, so the wrapping
// operations are done on unsigned values here: the same bits, and never the
// undefined behaviour of signed overflow or of shifting a negative number left.

#pragma once

#include <cstdint>

// Sum a + b, wrapping modulo 2^32.
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Difference a - b, wrapping modulo 2^32.
inline int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Negation -a, wrapping (the negation of INT32_MIN is INT32_MIN).
inline int32_t WrapNeg(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

// a * 2^n for n 0..31, wrapping modulo 2^32 (a left shift that may take negative values).
inline int32_t WrapShl(int32_t a, int n) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << n);
}

// Arithmetic shift right by n (0..31): rounds toward minus infinity.
inline int32_t ShiftDown(int32_t a, int n) {
    return a >> n;
}

// Upper 32 bits of the 64-bit product a * b.
inline int32_t Mulh(int32_t a, int32_t b) {
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 32);
}

// Q15 product: (a * b) >> 15 on the 64-bit product, low 32 bits kept.
inline int32_t MulQ15(int32_t a, int32_t b) {
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 15);
}

// v limited to the range of a signed 16-bit sample.
inline int16_t SaturateToInt16(int32_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}
