// MP3 decoder, Huffman decoding: the code tables, the multi-level lookup
// tables built from them once per process, and the decoding of one granule's
// part 3 into requantised spectral lines (DecodeSpectrum).

#pragma once

#include <cstdint>

#include "mp3/bit_reader.h"

struct ChannelGranule;
struct Mp3Decoder;

// One stored code table: size x size code lengths and code words, (x, y) row-major.
struct HuffmanCodeTable {
    int32_t size;          // values per coordinate; 1 for the all-zero table
    const uint8_t* length; // code lengths in bits
    const uint16_t* code;  // code words, right-aligned
};

// What a table_select value stands for.
struct HuffmanSelection {
    uint8_t table;   // directory entry, 0 for the all-zero table
    uint8_t linbits; // extra bits of values 15 and up
};

// One lookup entry: a code that ends here, or a link to a sub-table.
struct LookupEntry {
    int16_t symbol; // decoded symbol, or the start of the sub-table
    int16_t length; // > 0: bits of the code at this level; < 0: -(sub-table index bits)
};

// A multi-level lookup table: the root table, then its sub-tables, in one array.
struct LookupTable {
    int32_t rootBits;     // index bits of the root table
    LookupEntry* entries; // root table first, sub-tables after it
    int32_t used;         // entries in use
    int32_t allocated;    // entries allocated
};

extern const HuffmanCodeTable HuffmanCodeTables[16];
extern const HuffmanSelection HuffmanTableSelection[32];
extern const uint8_t Count1CodeLengths[2][16];
extern const uint8_t Count1CodeWords[2][16];

// Index bits of the root of the wide big-value tables.
constexpr int32_t WideRootBits = 10;

// The big-value tables by directory entry (entry 0 is never built), with a
// 10-bit root, used by DecodeSpectrum: almost every pair of the common tables
// resolves in one look-up, the longest in two.
extern LookupTable WideBigValueTables[16];

// Lookup tables of count1 tables A and B.
extern LookupTable Count1Tables[2];

// Index bits of the direct tables: the top bits of a peek at a code word.
constexpr int32_t DirectBits = 10;

// Direct pair tables by directory entry (entry 0 is never built): for every
// 10-bit peek whose code word and sign bits fit in those 10 bits and whose
// values are both under 15, the whole pair; 0 for any other peek (a longer
// code, or linbits to read), which goes through WideBigValueTables. Bits 0-3:
// code and sign bits, 1..10; 4-7: x; 8-11: y; 12: x negative; 13: y negative.
extern uint16_t DirectPairTables[16][1 << DirectBits];

// Direct count1 tables A and B: every 10-bit peek holds a whole quadruple
// (code word at most 6 bits, at most 4 sign bits). Bits 0-3: code and sign
// bits; 4-11: v, w, x and y as 2-bit two's-complement -1, 0 or 1, v in bits
// 10-11, y in bits 4-5.
extern uint16_t DirectQuadTables[2][1 << DirectBits];

// Builds a table of 2^bits entries (and its sub-tables) for the codes that
// continue prefix (prefixLength bits). Lengths and codes are read as elements
// of lengthSize / codeSize bytes (1 or 2), stride bytes apart. Returns the
// index of the table's first entry, or -1 on a failed allocation or a conflict.
int32_t BuildLookupTable(LookupTable* table, int32_t bits, int32_t codeCount, const void* lengths,
                         int32_t lengthSize, int32_t lengthStride, const void* codes,
                         int32_t codeSize, int32_t codeStride, uint32_t prefix,
                         int32_t prefixLength);

// Builds WideBigValueTables, Count1Tables, DirectPairTables and
// DirectQuadTables; false when an allocation failed.
bool BuildHuffmanLookupTables();

// Decodes one code word from the top of a 64-bit peek with a lookup table;
// returns its symbol and adds its length to *used.
inline int32_t DecodeCode(uint64_t word, const LookupTable* table, int32_t* used) {
    const LookupEntry* entries = table->entries;
    LookupEntry e = entries[word >> (64 - table->rootBits)];
    int32_t consumed = 0;
    if (e.length < 0) {
        consumed = table->rootBits;
        int32_t bits = -e.length;
        e = entries[e.symbol + ((word << consumed) >> (64 - bits))];
        if (e.length < 0) {
            consumed += bits;
            bits = -e.length;
            e = entries[e.symbol + ((word << consumed) >> (64 - bits))];
        }
    }
    *used += consumed + e.length;
    return e.symbol;
}

// Decodes and requantises the granule's Huffman data up to granuleEnd (a bit
// position of mainReader) into all 576 SpectralLines. Returns 0, or -1 when
// the data ran past the granule end.
int32_t DecodeSpectrum(Mp3Decoder* decoder, ChannelGranule* granule, int32_t granuleEnd);
