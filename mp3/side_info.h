// MP3 decoder, side information and scale factors: the per-channel granule
// record, the reading of a frame's side information and of each granule's
// scale factors, and the scale-factor band tables used by the later stages.

#pragma once

#include <cstdint>

struct Mp3Decoder;

// One channel of one granule: side information, scale factors and its 576
// spectral lines. Four of them ([channel][granule]) are reused by every frame;
// a field that a frame does not write keeps its old value and is not read.
struct ChannelGranule {
    uint8_t scfsi;              // scale-factor selection, 4 bits; always 0 in granule 0
    int32_t part2_3_length;     // bits of scale factors plus Huffman data
    int32_t big_values;         // line pairs coded with the big-value tables
    int32_t global_gain;        // 8 bits; minus 2 for middle/side without intensity
    int32_t scalefac_compress;  // 4 bits (MPEG-1) or 9 bits (lower sampling frequencies)
    uint8_t block_type;         // 0 normal, 1 start, 2 short, 3 stop
    uint8_t mixed_block_flag;   // 1: the lowest subbands of a short granule are long
    int32_t table_select[3];    // big-value Huffman table per region
    int32_t subblock_gain[3];   // per short window
    uint8_t scalefac_scale;     // 1 bit
    uint8_t count1table_select; // count1 table A (0) or B (1)
    int32_t regionPairs[3];     // line pairs in big-value regions 0, 1, 2
    int32_t preflag;            // pre-emphasis on (1) or off (0)
    int32_t firstShortBand;     // first short band coded as short blocks; 13 for none
    int32_t longBandCount;      // long scale-factor bands: 0, 4, 6, 8 or 22
    uint8_t scaleFactors[40];   // long bands, then short bands x 3 windows
    int32_t SpectralLines[576]; // spectral values, then the hybrid filterbank input
};

// Per-frame scratch, [channel][granule]; process-wide (one frame at a time).
extern ChannelGranule ChannelGranules[2][2];

// Widths in lines of the long scale-factor bands, by sampleRateIndex.
extern const uint8_t LongBandWidth[9][22];

// Widths in lines (per window) of the short scale-factor bands, by sampleRateIndex.
extern const uint8_t ShortBandWidth[9][13];

// First line of each long band (entry 22 is 576), by sampleRateIndex.
extern uint16_t LongBandStart[9][23];

// Builds LongBandStart from LongBandWidth.
void BuildLongBandStart();

// Bit counts slen[0..3] of the four scale-factor groups at the lower sampling
// frequencies, from scalefac_compress (intensityRight: right channel of an
// intensity-stereo frame). Returns the row of the band-count table and sets
// *preflag to 1 where the row implies pre-emphasis.
int32_t LsfScaleFactorBits(int32_t scalefacCompress, bool intensityRight, int32_t slen[4],
                           int32_t* preflag);

// Reads the frame's side information from mainReader into ChannelGranules and
// main_data_begin; false when a granule's fields make the frame unusable.
bool ReadSideInfo(Mp3Decoder* decoder, int32_t* mainDataBegin);

// Reads the scale factors of channel c in granule g from mainReader.
void ReadScaleFactors(Mp3Decoder* decoder, int32_t c, int32_t g);
