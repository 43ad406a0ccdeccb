// MP3 decoder, reordering, alias reduction and IMDCT: the hybrid filterbank
// that turns a granule's spectral lines (20 fraction bits) into 18 time slots
// of 32 subband samples (15 fraction bits), with the overlap-add between
// granules and the frequency inversion of the odd subbands folded into the
// windows.

#pragma once

#include <cstdint>

struct Mp3Decoder;
struct ChannelGranule;

// Alias-reduction butterflies per line pair i: cs/4, ca/4, (ca + cs)/4 and
// (ca - cs)/4 as MULH factors.
extern int32_t AliasCoefficients[8][4];

// IMDCT windows with the last IMDCT stage and the 20 -> 15 fraction-bit step
// folded in: rows 0..3 by block type (row 2: 12 short-window entries), rows
// 4..7 the same with odd entries negated (odd subbands: frequency inversion).
extern int32_t ImdctWindows[8][36];

// Builds AliasCoefficients.
void BuildAliasCoefficients();

// Builds ImdctWindows and the vector kernels' window tables.
void BuildImdctWindows();

// Builds the vector kernels' window tables from ImdctWindows.
void BuildImdctSimdTables();

// Puts the lines of each short band in window-interleaved order (short blocks only).
void ReorderShortBlocks(const Mp3Decoder* decoder, ChannelGranule* granule);

// Alias-reduction butterflies across the subband boundaries of long blocks.
void ReduceAliasing(ChannelGranule* granule);

// IMDCT, windowing and overlap-add of every subband into 18 slots of 32
// subband samples (slots[t][subband]); overlap holds the channel's 576 halves.
void HybridFilter(ChannelGranule* granule, int32_t (*slots)[32], int32_t* overlap);

// 36-point IMDCT of one subband's 18 lines (changed in place), windowed with
// window, overlapped with overlap (18 values, updated); writes out[32 t].
void Imdct36(int32_t* lines, int32_t* overlap, const int32_t* window, int32_t* out);

// 12-point IMDCT of six lines taken at a stride of 3; writes 12 outputs.
void Imdct12(const int32_t* lines, int32_t* y);
