// MP3 decoder, polyphase synthesis filterbank: the last stage, from 32 subband
// samples (15 fraction bits) per slot and channel to 32 saturated 16-bit PCM
// samples, with a 16-bit history ring and a 14-fraction-bit window.

#pragma once

#include <cstdint>

// One factor of the fixed-point DCT: mul(v) = MULH(v << shift, factor).
struct DctFactor {
    int32_t factor; // c * 2^(32 - shift), rounded
    int32_t shift;  // 1..5, the smallest that keeps factor below 2^31
};

// Window coefficients D[0..256] of the standard times 65536 (exact integers).
extern const int32_t SynthesisWindowHalf[257];

// The 512-entry window in 14 fraction bits, built once from SynthesisWindowHalf.
extern int16_t SynthesisWindow[512];

// The window regrouped by tap row i for forward-only windowing loops:
// [i][0][k] = W[64i + k] and [i][1][k] = -W[64i + 32 - k] multiply X[16 + k]
// of slot 2i back (outputs k and 32 - k); [i][2][k] = -W[64i + 48 + k] and
// [i][3][k] = -W[64i + 48 - k] multiply X[k] of slot 2i + 1 back (outputs
// 16 + k and 16 - k). Entries [1][0] and [3][0] are 0.
extern int16_t SynthesisTaps[8][4][16];

// The 31 factors of the 32-point DCT: lengths 32, 16, 8, 4, 2 in turn.
extern const DctFactor DctFactors[31];

// Builds SynthesisWindow, SynthesisTaps and the vector kernels' tap tables.
void BuildSynthesisWindow();

// Builds the vector kernels' interleaved tap tables from SynthesisTaps.
void BuildSynthesisSimdTables();

// 32-point DCT-II in natural order, unity gain; in may be overwritten.
void Dct32(int32_t* in, int32_t* out);

// Synthesises one slot of one channel: samples (32, used as work space),
// the channel's history (1024), offset and the shared carry; writes out[0],
// out[stride], ..., out[31 stride].
void SynthesizeSlot(int32_t* samples, int16_t* history, int32_t* offset, int32_t* carry,
                    int16_t* out, int32_t stride);

// Synthesises slots consecutive slots of one channel (samples[t], not
// changed), as SynthesizeSlot on each in turn; slot t's output starts at
// out[32 stride t].
void SynthesizeSlots(const int32_t (*samples)[32], int32_t slots, int16_t* history, int32_t* offset,
                     int32_t* carry, int16_t* out, int32_t stride);
