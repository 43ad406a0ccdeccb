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

// Where the short transform reads its lines: line[p] is the index, in the
// granule's lines, of the line at position p of the window-interleaved order
// (line j of window w of a short band at 3 j + w of the band); lanes holds
// the same indices by groups of eight subbands, lanes[g][k][i] =
// line[18 (8 g + i) + k], for the vector kernels' gathers.
struct ShortLineOrder {
    int16_t line[576];
    int32_t lanes[4][18][8];
};

// Lines in place (long blocks, or lines already interleaved).
extern ShortLineOrder InPlaceLineOrder;

// The coded order of short granules by sampleRateIndex, whole (0) or mixed (1).
extern ShortLineOrder CodedLineOrders[9][2];

// Builds AliasCoefficients.
void BuildAliasCoefficients();

// Builds ImdctWindows, the line orders and the vector kernels' window tables.
void BuildImdctWindows();

// Builds InPlaceLineOrder and CodedLineOrders.
void BuildLineOrders();

// Builds the vector kernels' window tables from ImdctWindows.
void BuildImdctSimdTables();

// Puts the lines of each short band in window-interleaved order (short
// blocks only), in place: the order CodedLineOrders reads them in, for
// HybridFilter; the frame path reads them so without moving them.
void ReorderShortBlocks(const Mp3Decoder* decoder, ChannelGranule* granule);

// Alias-reduction butterflies across the subband boundaries of long blocks.
void ReduceAliasing(ChannelGranule* granule);

// IMDCT, windowing and overlap-add of every subband into 18 slots of 32
// subband samples (slots[t][subband]); overlap holds the channel's 576 halves.
// The lines of short bands are in window-interleaved order (ReorderShortBlocks).
void HybridFilter(ChannelGranule* granule, int32_t (*slots)[32], int32_t* overlap);

// HybridFilter on lines in the order the stream codes them: the short
// transform reads the lines of short bands through the granule's
// CodedLineOrders, which is ReorderShortBlocks folded into its reads.
void HybridFilterCodedOrder(const Mp3Decoder* decoder, ChannelGranule* granule,
                            int32_t (*slots)[32], int32_t* overlap);

// 36-point IMDCT of one subband's 18 lines (changed in place), windowed with
// window, overlapped with overlap (18 values, updated); writes out[32 t].
void Imdct36(int32_t* lines, int32_t* overlap, const int32_t* window, int32_t* out);

// 12-point IMDCT of six lines taken at a stride of 3; writes 12 outputs.
void Imdct12(const int32_t* lines, int32_t* y);
