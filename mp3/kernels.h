// MP3 decoder kernels: the inner loops of the signal stages that have vector
// forms, as a small table of operations. The scalar set is the reference and
// the fallback; the vector sets (SSE2, the x86-64 floor, and AVX2) give the
// same output to the bit. The set is chosen once per process, when the
// decoder's tables are built, from what the processor offers; the
// environment variable MUSICDISC_DECODER_KERNELS (scalar, sse2, avx2) forces
// one the processor can run.
//
// What each set vectorises: AVX2 and SSE2 the synthesis windowing
// (vpmaddwd / pmaddwd, the partial sums combined in registers), the
// error-feedback rounding (as prefix sums), the synthesis DCT of eight or
// four slots at once, the alias reduction, and the long- and short-block
// IMDCTs of eight or four subbands at once (the short one reading the short
// bands' lines in coded order through gathers or lane loads). AVX2 forms the
// upper halves of the 32 x 32 -> 64-bit products with vpmuldq; SSE2, which
// has only the unsigned pmuludq, corrects them for the operands' signs.
// Huffman decoding, requantisation (table look-ups inside it) and stereo
// processing have no vector form.

#pragma once

#include <cstdint>

struct ShortLineOrder;

// One set of kernels.
struct DecoderKernels {
    const char* name; // "scalar", "sse2" or "avx2"
    // The 32 windowed sums of one synthesis slot (wrapping 32-bit), from a
    // channel's doubled history at offset, in natural output order.
    void (*windowSums)(const int16_t* history, int32_t offset, uint32_t* acc);
    // The slot's 32 samples from its sums (acc): each sum
    // plus the carry, shifted down 14 bits and saturated to out[j stride],
    // its low 14 bits carried to the next in the order 0, 1, 31, 2, 30, ...,
    // 15, 17, 16 (a running sum modulo 2^14, which the vector sets take as a
    // prefix sum).
    void (*roundSums)(const uint32_t* acc, int32_t* carry, int16_t* out, int32_t stride);
    // The DCT of count (1..8) synthesis slots of 32 subband samples each,
    // saturated to 16 bits: what the slots put into the history.
    void (*dctSlots)(const int32_t (*samples)[32], int32_t count, int16_t (*out)[32]);
    // Alias-reduction butterflies at subband boundaries 1..boundaries of 576 lines.
    void (*reduceAliasing)(int32_t* lines, int32_t boundaries);
    // Long-block IMDCT of subbands 0..count-1 with window row blockType (odd
    // subbands row + 4), writing slots[t][j]. May transform more subbands
    // than asked, up to 32 (an all-zero subband comes out exactly as the
    // silent path gives it); returns how many it transformed.
    int32_t (*imdctLong)(int32_t* lines, int32_t* overlap, int32_t count, int32_t blockType,
                         int32_t (*slots)[32]);
    // Short-block IMDCT, windowing and overlap-add of subbands first..count-1
    // (window row 2, odd subbands row 6), line k of subband j read at
    // lines[order->line[18 j + k]], writing slots[t][j]. May transform more
    // subbands than asked, up to 32 (silent ones come out as the silent path
    // gives them); returns the end of the subbands it transformed.
    int32_t (*imdctShort)(const int32_t* lines, const ShortLineOrder* order, int32_t* overlap,
                          int32_t first, int32_t count, int32_t (*slots)[32]);
};

// The kernel set in use (the scalar set until ChooseKernels runs).
extern const DecoderKernels* Kernels;

// Every kernel set of this build, the scalar set first; count receives their number.
const DecoderKernels* const* AllKernelSets(int32_t* count);

// True when this processor can run the set.
bool KernelSetRuns(const DecoderKernels* set);

// Picks the best set the processor runs, or the one MUSICDISC_DECODER_KERNELS names.
void ChooseKernels();

// Uses the named set; false (and no change) when it is unknown or cannot run here.
bool UseKernels(const char* name);

// >> the sets' own kernels (the vector ones only on x86)

// Windowed sums, scalar (synthesis.cpp).
void WindowSumsScalar(const int16_t* history, int32_t offset, uint32_t* acc);
// Error-feedback rounding, one sample after the other (synthesis.cpp).
void RoundSumsScalar(const uint32_t* acc, int32_t* carry, int16_t* out, int32_t stride);
// DCTs of up to eight slots, one after the other (synthesis.cpp).
void DctSlotsScalar(const int32_t (*samples)[32], int32_t count, int16_t (*out)[32]);
// Alias reduction, one butterfly at a time (imdct.cpp).
void ReduceAliasingScalar(int32_t* lines, int32_t boundaries);
// Long-block IMDCT, one subband at a time (imdct.cpp).
int32_t ImdctLongScalar(int32_t* lines, int32_t* overlap, int32_t count, int32_t blockType,
                        int32_t (*slots)[32]);
// Short-block IMDCT, one subband at a time (imdct.cpp).
int32_t ImdctShortScalar(const int32_t* lines, const ShortLineOrder* order, int32_t* overlap,
                         int32_t first, int32_t count, int32_t (*slots)[32]);
#if defined(__x86_64__) || defined(__i386__)
#define MP3_X86_KERNELS 1
// Windowed sums with pmaddwd (synthesis_simd.cpp).
void WindowSumsSse2(const int16_t* history, int32_t offset, uint32_t* acc);
// Windowed sums with vpmaddwd (synthesis_simd.cpp).
void WindowSumsAvx2(const int16_t* history, int32_t offset, uint32_t* acc);
// Error-feedback rounding by prefix sums, four and eight lanes (synthesis_simd.cpp).
void RoundSumsSse2(const uint32_t* acc, int32_t* carry, int16_t* out, int32_t stride);
void RoundSumsAvx2(const uint32_t* acc, int32_t* carry, int16_t* out, int32_t stride);
// DCTs of up to eight slots, four and eight side by side (synthesis_simd.cpp).
void DctSlotsSse2(const int32_t (*samples)[32], int32_t count, int16_t (*out)[32]);
void DctSlotsAvx2(const int32_t (*samples)[32], int32_t count, int16_t (*out)[32]);
// Alias reduction, a boundary's eight butterflies in two registers or one (imdct_simd.cpp).
void ReduceAliasingSse2(int32_t* lines, int32_t boundaries);
void ReduceAliasingAvx2(int32_t* lines, int32_t boundaries);
// Long-block IMDCT of four and of eight subbands side by side (imdct_simd.cpp).
int32_t ImdctLongSse2(int32_t* lines, int32_t* overlap, int32_t count, int32_t blockType,
                      int32_t (*slots)[32]);
int32_t ImdctLongAvx2(int32_t* lines, int32_t* overlap, int32_t count, int32_t blockType,
                      int32_t (*slots)[32]);
// Short-block IMDCT of four and of eight subbands side by side (imdct_simd.cpp).
int32_t ImdctShortSse2(const int32_t* lines, const ShortLineOrder* order, int32_t* overlap,
                       int32_t first, int32_t count, int32_t (*slots)[32]);
int32_t ImdctShortAvx2(const int32_t* lines, const ShortLineOrder* order, int32_t* overlap,
                       int32_t first, int32_t count, int32_t (*slots)[32]);
#endif
