// Huffman decoding: the code tables and their multi-level lookup, and the
// decoding of a granule's big values and count1 quadruples against the
// granule end, including the give-back of an overlong quadruple.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mp3/bit_reader.h"
#include "mp3/decoder.h"
#include "mp3/huffman.h"
#include "mp3/requantise.h"
#include "mp3/reservoir.h"
#include "mp3/side_info.h"
#include "tests/support/mp3_test_util.h"

namespace {

// Puts the code word of pair (x, y) of a directory entry.
void PutPair(BitWriter* w, int table, int x, int y) {
    const HuffmanCodeTable& t = HuffmanCodeTables[table];
    PutBits(w, t.code[x * t.size + y], t.length[x * t.size + y]);
}

// Puts the count1 code word of value vwxy of table A (0) or B (1).
void PutQuad(BitWriter* w, int table, int value) {
    PutBits(w, Count1CodeWords[table][value], Count1CodeLengths[table][value]);
}

// A granule with every line at exponent 400 (magnitude 1 decodes to 1.0).
ChannelGranule* PlainGranule() {
    ChannelGranule* gc = &ChannelGranules[0][0];
    std::memset(gc, 0, sizeof *gc);
    for (int i = 0; i < 576; i++) ExponentScratch[i] = 400;
    return gc;
}

// Points the decoder's main reader at the written bits (plus zero padding).
void ReadFrom(Mp3Decoder* d, BitWriter* w) {
    w->bytes.resize(w->bytes.size() + 8, 0);
    InitBitReader(&d->mainReader, w->bytes.data(), w->bits, static_cast<int32_t>(w->bytes.size()));
}

constexpr int32_t One = 1 << 20;

// >> The oracle: the same codes in lookup tables of a 7-bit root, read one
// code at a time from a bit reader, against which the decoder's 10-bit tables
// and their 64-bit reading are checked.

// The big-value tables with a 7-bit root, by directory entry, built once.
const LookupTable* NarrowBigValueTables() {
    static LookupTable tables[16];
    static bool built = false;
    if (built) return tables;
    for (int d = 1; d < 16; d++) {
        // Entry i of a table is the pair (i / size, i % size); its symbol
        // holds x in bits 5 and up, y in bits 0 to 3, and bit 4 when both
        // are non-zero (two sign bits follow).
        const HuffmanCodeTable& t = HuffmanCodeTables[d];
        uint8_t lengths[512] = {};
        uint16_t codes[512] = {};
        for (int32_t i = 0; i < t.size * t.size; i++) {
            const int32_t x = i / t.size, y = i % t.size;
            lengths[(x << 5) | (x && y ? 16 : 0) | y] = t.length[i];
            codes[(x << 5) | (x && y ? 16 : 0) | y] = t.code[i];
        }
        tables[d] = LookupTable{7, nullptr, 0, 0};
        EXPECT_GE(BuildLookupTable(&tables[d], 7, 512, lengths, 1, 1, codes, 2, 2, 0, 0), 0) << d;
    }
    built = true;
    return tables;
}

// Decodes one code word with a lookup table and returns its symbol.
int32_t ReadCode(BitReader* reader, const LookupTable* table) {
    const uint32_t word = PeekWord(reader);
    const LookupEntry* entries = table->entries;
    LookupEntry e = entries[word >> (32 - table->rootBits)];
    int32_t consumed = 0;
    if (e.length < 0) {
        consumed = table->rootBits;
        int32_t bits = -e.length;
        e = entries[e.symbol + ((word << consumed) >> (32 - bits))];
        if (e.length < 0) {
            consumed += bits;
            bits = -e.length;
            e = entries[e.symbol + ((word << consumed) >> (32 - bits))];
        }
    }
    reader->bitPos += consumed + e.length;
    return e.symbol;
}

TEST(HuffmanTables, EveryCodeDecodesToItsPairThroughTheLookup) {
    FreshDecoder();
    for (int d = 1; d < 16; d++) {
        const HuffmanCodeTable& t = HuffmanCodeTables[d];
        double kraft = 0;
        for (int x = 0; x < t.size; x++) {
            for (int y = 0; y < t.size; y++) {
                const int n = t.length[x * t.size + y];
                kraft += 1.0 / (1 << n);
                BitWriter w;
                PutPair(&w, d, x, y);
                PutBits(&w, 0x5A5A5A, 24); // whatever follows must not matter
                BitReader r;
                InitBitReader(&r, w.bytes.data(), w.bits, static_cast<int32_t>(w.bytes.size()));
                const int32_t symbol = ReadCode(&r, &NarrowBigValueTables()[d]);
                ASSERT_EQ(symbol, (x << 5) | (x && y ? 16 : 0) | y) << d << " " << x << " " << y;
                ASSERT_EQ(r.bitPos, n);
                // The wide tables that DecodeSpectrum reads give the same symbol and length.
                int32_t used = 0;
                r.bitPos = 0;
                ASSERT_EQ(DecodeCode(PeekLongWord(&r), &WideBigValueTables[d], &used), symbol);
                ASSERT_EQ(used, n);
            }
        }
        EXPECT_EQ(kraft, 1.0) << "directory entry " << d << " is not a complete prefix code";
    }
    for (int t = 0; t < 2; t++) {
        for (int v = 0; v < 16; v++) {
            BitWriter w;
            PutQuad(&w, t, v);
            PutBits(&w, 0, 24);
            BitReader r;
            InitBitReader(&r, w.bytes.data(), w.bits, static_cast<int32_t>(w.bytes.size()));
            EXPECT_EQ(ReadCode(&r, &Count1Tables[t]), v);
            EXPECT_EQ(r.bitPos, t == 1 ? 4 : Count1CodeLengths[0][v]);
        }
    }
}

TEST(HuffmanTables, LongestCodeOfTable13TakesThreeLevels) {
    FreshDecoder();
    const HuffmanCodeTable& t = HuffmanCodeTables[12];
    int longest = 0;
    for (int i = 0; i < 256; i++) longest = t.length[i] > t.length[longest] ? i : longest;
    ASSERT_EQ(t.length[longest], 19);
    const uint32_t code = t.code[longest];
    const LookupTable& table = NarrowBigValueTables()[12];
    const LookupEntry root = table.entries[code >> 12];
    ASSERT_EQ(root.length, -7);
    const LookupEntry second = table.entries[root.symbol + ((code >> 5) & 127)];
    ASSERT_LT(second.length, 0);
    const LookupEntry third = table.entries[second.symbol + (code & 31)];
    EXPECT_EQ(third.length, 5);
    EXPECT_EQ(third.symbol, ((longest / 16) << 5) | 16 | (longest % 16));
}

TEST(HuffmanTables, SelectionByTableSelect) {
    struct Case {
        int select, table, linbits;
    } cases[] = {{0, 0, 0},   {4, 0, 0},   {14, 0, 0},   {1, 1, 0},   {5, 4, 0},   {13, 12, 0},
                 {15, 13, 0}, {16, 14, 1}, {23, 14, 13}, {24, 15, 4}, {31, 15, 13}};
    for (const Case& c : cases) {
        EXPECT_EQ(HuffmanTableSelection[c.select].table, c.table) << c.select;
        EXPECT_EQ(HuffmanTableSelection[c.select].linbits, c.linbits) << c.select;
    }
}

TEST(DecodeSpectrum, ZeroTablesReadNoBitsAndAnEmptyPartThreeGivesSilence) {
    Mp3Decoder* d = FreshDecoder();
    for (int select : {0, 4, 14}) {
        ChannelGranule* gc = PlainGranule();
        for (int i = 0; i < 576; i++) gc->SpectralLines[i] = 123;
        gc->regionPairs[0] = 100;
        gc->table_select[0] = select;
        BitWriter w;
        PutBits(&w, 0xFFFFFFFF, 32);
        ReadFrom(d, &w);
        EXPECT_EQ(DecodeSpectrum(d, gc, 0), 0);
        EXPECT_EQ(d->mainReader.bitPos, 0);
        for (int i = 0; i < 576; i++) ASSERT_EQ(gc->SpectralLines[i], 0) << select << " " << i;
    }
}

TEST(DecodeSpectrum, PairsWithSignsLinbitsAndLargeValues) {
    Mp3Decoder* d = FreshDecoder();
    ChannelGranule* gc = PlainGranule();
    gc->regionPairs[0] = 2;
    gc->table_select[0] = 15; // directory 13 (table 15), no linbits
    gc->regionPairs[1] = 1;
    gc->table_select[1] = 13; // directory 12 (table 13), no linbits
    gc->regionPairs[2] = 1;
    gc->table_select[2] = 17; // table 16 with 2 linbits
    BitWriter w;
    PutPair(&w, 13, 2, 0); // x only: one sign bit
    PutBits(&w, 1, 1);
    PutPair(&w, 13, 1, 3);
    PutBits(&w, 0, 1);
    PutBits(&w, 1, 1);
    PutPair(&w, 12, 15, 0); // 15 without linbits: large-value path
    PutBits(&w, 0, 1);
    PutPair(&w, 14, 0, 15); // 15 + linbits 3 = 18
    PutBits(&w, 3, 2);
    PutBits(&w, 1, 1);
    const int32_t end = w.bits;
    ReadFrom(d, &w);
    ASSERT_EQ(DecodeSpectrum(d, gc, end), 0);
    const int32_t* l = gc->SpectralLines;
    EXPECT_EQ(l[0], -PowerTable[400][2]);
    EXPECT_EQ(l[1], 0);
    EXPECT_EQ(l[2], One);
    EXPECT_EQ(l[3], -PowerTable[400][3]);
    EXPECT_EQ(l[4], 38790162); // RequantiseLarge, one above PowerTable[400][15]
    EXPECT_EQ(l[5], 0);
    EXPECT_EQ(l[6], 0);
    EXPECT_EQ(l[7], -RequantiseLarge(18, 400));
    for (int i = 8; i < 576; i++) ASSERT_EQ(l[i], 0);
}

TEST(DecodeSpectrum, Count1RunsToTheLastLine) {
    Mp3Decoder* d = FreshDecoder();
    ChannelGranule* gc = PlainGranule();
    gc->regionPairs[0] = 286; // lines 0..571 from an all-zero table
    gc->count1table_select = 1;
    BitWriter w;
    PutQuad(&w, 1, 15);
    PutBits(&w, 0x5, 4); // signs + - + -
    const int32_t end = w.bits;
    ReadFrom(d, &w);
    ASSERT_EQ(DecodeSpectrum(d, gc, end), 0);
    EXPECT_EQ(d->mainReader.bitPos, 8); // table B: 4 code bits, then the signs
    const int32_t* l = gc->SpectralLines;
    EXPECT_EQ(l[572], One);
    EXPECT_EQ(l[573], -One);
    EXPECT_EQ(l[574], One);
    EXPECT_EQ(l[575], -One);
    // From line 574 on no quadruple starts: the lines stay zero.
    gc = PlainGranule();
    gc->regionPairs[0] = 287;
    ReadFrom(d, &w);
    ASSERT_EQ(DecodeSpectrum(d, gc, end), 0);
    EXPECT_EQ(gc->SpectralLines[574], 0);
    EXPECT_EQ(gc->SpectralLines[575], 0);
}

TEST(DecodeSpectrum, OverlongQuadrupleIsGivenBackOtherOverrunsFail) {
    Mp3Decoder* d = FreshDecoder();
    ChannelGranule* gc = PlainGranule();
    BitWriter w;
    PutQuad(&w, 0, 8); // v only: "0111" then a sign
    PutBits(&w, 0, 1);
    const int32_t firstEnd = w.bits;
    PutQuad(&w, 0, 15); // "000001" then four signs: runs past the end below
    PutBits(&w, 0, 4);
    ReadFrom(d, &w);
    ASSERT_EQ(DecodeSpectrum(d, gc, firstEnd + 6), 0);
    EXPECT_EQ(gc->SpectralLines[0], One);
    for (int i = 1; i < 576; i++) ASSERT_EQ(gc->SpectralLines[i], 0) << i;
    EXPECT_EQ(d->mainReader.bitPos, firstEnd + 6);

    // A quadruple that starts at bit 0 has no remembered start: not given back.
    gc = PlainGranule();
    BitWriter one;
    PutQuad(&one, 0, 15);
    PutBits(&one, 0, 4);
    ReadFrom(d, &one);
    EXPECT_EQ(DecodeSpectrum(d, gc, 6), -1);

    // A big-value pair that runs past the granule end fails the granule.
    gc = PlainGranule();
    gc->regionPairs[0] = 1;
    gc->table_select[0] = 1;
    BitWriter pair;
    PutPair(&pair, 1, 1, 1); // "000" then two signs
    PutBits(&pair, 0, 2);
    ReadFrom(d, &pair);
    EXPECT_EQ(DecodeSpectrum(d, gc, 4), -1);
}

// The requantised value of v (sign bit negative) at exponent e, as the
// standard's formula is tabled: small values from PowerTable, 15 and up rounded.
int32_t Expected(int32_t v, uint32_t negative, int32_t e) {
    const int32_t magnitude = v < 15 ? PowerTable[e][v] : RequantiseLarge(v, e);
    return negative ? -magnitude : magnitude;
}

// Every pair of every table_select, with each combination of signs and some
// linbits, one run of pairs after another, and the pairs at changing
// exponents (a pair lies in one band): pairs whose code word and signs fit a 10-bit look-up and
// those that do not (longer codes, linbits) alternate, and the reader has no padding after the last
// byte.
TEST(DecodeSpectrum, EverySignedPairOfEveryTableDecodesToItsValues) {
    Mp3Decoder* d = FreshDecoder();
    for (int select = 1; select < 32; select++) {
        const HuffmanSelection selection = HuffmanTableSelection[select];
        if (selection.table == 0) continue;
        const HuffmanCodeTable& t = HuffmanCodeTables[selection.table];
        for (uint32_t signs = 0; signs < 4; signs++) {
            ChannelGranule* gc = PlainGranule();
            for (int i = 0; i < 576; i++)
                ExponentScratch[i] = static_cast<int16_t>(380 + i / 2 % 37);
            gc->regionPairs[0] = t.size * t.size;
            gc->table_select[0] = select;
            BitWriter w;
            std::vector<int32_t> expected;
            for (int x = 0; x < t.size; x++) {
                for (int y = 0; y < t.size; y++) {
                    PutPair(&w, selection.table, x, y);
                    int32_t values[2] = {x, y};
                    const uint32_t negative[2] = {signs & 1, signs >> 1};
                    for (int k = 0; k < 2; k++) {
                        const int32_t v = values[k];
                        if (v == 15 && selection.linbits > 0) {
                            const uint32_t extra = static_cast<uint32_t>(x * 7 + y * 3) &
                                                   ((1u << selection.linbits) - 1);
                            PutBits(&w, extra, selection.linbits);
                            values[k] += static_cast<int32_t>(extra);
                        }
                        if (v != 0) PutBits(&w, negative[k], 1);
                        const int32_t line = static_cast<int32_t>(expected.size());
                        expected.push_back(
                            v ? Expected(values[k], negative[k], ExponentScratch[line]) : 0);
                    }
                }
            }
            const int32_t end = w.bits;
            InitBitReader(&d->mainReader, w.bytes.data(), w.bits,
                          static_cast<int32_t>(w.bytes.size()));
            ASSERT_EQ(DecodeSpectrum(d, gc, end), 0) << select << " " << signs;
            EXPECT_EQ(d->mainReader.bitPos, end) << select << " " << signs;
            for (size_t i = 0; i < expected.size(); i++) {
                ASSERT_EQ(gc->SpectralLines[i], expected[i]) << select << " " << signs << " " << i;
            }
            for (size_t i = expected.size(); i < 576; i++) ASSERT_EQ(gc->SpectralLines[i], 0);
        }
    }
}

// Every quadruple of count1 tables A and B with every combination of the signs
// of its ones, in runs of 128 quadruples at changing exponents.
TEST(DecodeSpectrum, EverySignedQuadrupleOfBothTablesDecodesToItsValues) {
    Mp3Decoder* d = FreshDecoder();
    for (int table = 0; table < 2; table++) {
        for (uint32_t half = 0; half < 2; half++) {
            ChannelGranule* gc = PlainGranule();
            for (int i = 0; i < 576; i++) ExponentScratch[i] = static_cast<int16_t>(390 + i % 29);
            gc->count1table_select = table;
            BitWriter w;
            std::vector<int32_t> expected;
            for (uint32_t signs = 8 * half; signs < 8 * half + 8; signs++) {
                for (int value = 0; value < 16; value++) {
                    PutQuad(&w, table, value);
                    int next = 0; // the signs of the ones in order, from the bits of signs
                    for (int b = 3; b >= 0; b--) {
                        const int32_t line = static_cast<int32_t>(expected.size());
                        if (((value >> b) & 1) == 0) {
                            expected.push_back(0);
                            continue;
                        }
                        const uint32_t negative = (signs >> next++) & 1;
                        PutBits(&w, negative, 1);
                        expected.push_back(Expected(1, negative, ExponentScratch[line]));
                    }
                }
            }
            const int32_t end = w.bits;
            InitBitReader(&d->mainReader, w.bytes.data(), w.bits,
                          static_cast<int32_t>(w.bytes.size()));
            ASSERT_EQ(DecodeSpectrum(d, gc, end), 0) << table << " " << half;
            EXPECT_EQ(d->mainReader.bitPos, end);
            for (size_t i = 0; i < expected.size(); i++) {
                ASSERT_EQ(gc->SpectralLines[i], expected[i]) << table << " " << half << " " << i;
            }
            for (size_t i = expected.size(); i < 576; i++) ASSERT_EQ(gc->SpectralLines[i], 0);
        }
    }
}

TEST(DecodeSpectrum, ReadingMovesFromTheReservoirToTheFrameData) {
    Mp3Decoder* d = FreshDecoder();
    // Four count1 quadruples of table B: the first two in the reservoir, the
    // rest in the frame's own data.
    BitWriter frame;
    PutBits(&frame, 0xAB, 8); // side information stand-in
    for (int v : {1, 2}) {
        PutQuad(&frame, 1, v);
        PutBits(&frame, 1, 1);
    }
    frame.bytes.resize(64, 0);
    InitBitReader(&d->mainReader, frame.bytes.data(), 64 * 8, 64);
    SkipBits(&d->mainReader, 8);
    BitWriter reservoir; // exactly 16 bits: values 4, 8 and 3 with their signs
    PutQuad(&reservoir, 1, 4);
    PutBits(&reservoir, 0, 1);
    PutQuad(&reservoir, 1, 8);
    PutBits(&reservoir, 0, 1);
    PutQuad(&reservoir, 1, 3);
    PutBits(&reservoir, 1, 2); // + then -
    ASSERT_EQ(reservoir.bits, 16);
    d->reservoirLength = 2;
    std::memcpy(d->reservoir, reservoir.bytes.data(), 2);
    BeginMainData(d, 2);
    ChannelGranule* gc = PlainGranule();
    gc->count1table_select = 1;
    // The granule is the 16 reservoir bits plus 10 bits of the frame's data.
    ASSERT_EQ(DecodeSpectrum(d, gc, 16 + 10), 0);
    const int32_t expected[20] = {0,   One,  0, 0, One, 0,    0, 0, 0,    0,
                                  One, -One, 0, 0, 0,   -One, 0, 0, -One, 0};
    for (int i = 0; i < 20; i++) EXPECT_EQ(gc->SpectralLines[i], expected[i]) << i;
    EXPECT_EQ(d->mainReader.bitPos, 8 + 10);
    EXPECT_EQ(d->frameReader.start, nullptr);
    EXPECT_EQ(d->mainReader.start, frame.bytes.data());
}

} // namespace
