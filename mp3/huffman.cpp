// MP3 decoder, Huffman decoding: builds the multi-level lookup tables once and
// decodes the big-value pairs and count1 quadruples of a granule, requantising
// every value as soon as it is read. Reading is bounded by the granule end and
// moves from the reservoir to the frame's own data when the reservoir runs out.

#include "mp3/huffman.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "mp3/bit_reader.h"
#include "mp3/decoder.h"
#include "mp3/fixed_point.h"
#include "mp3/requantise.h"
#include "mp3/reservoir.h"
#include "mp3/side_info.h"

LookupTable WideBigValueTables[16];
LookupTable Count1Tables[2];
uint16_t DirectPairTables[16][1 << DirectBits];
uint16_t DirectQuadTables[2][1 << DirectBits];

// >> table construction

// Element i of an array of size-byte unsigned values stride bytes apart.
static uint32_t ElementAt(const void* base, int32_t size, int32_t stride, int32_t i) {
    const uint8_t* p = static_cast<const uint8_t*>(base) + static_cast<size_t>(i) * stride;
    if (size == 1) return *p;
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Reserves count entries at the end of the array, growing it by root-table steps.
static int32_t ReserveEntries(LookupTable* table, int32_t count) {
    while (table->used + count > table->allocated) {
        const int32_t grown = table->allocated + (1 << table->rootBits);
        void* moved =
            std::realloc(table->entries, sizeof(LookupEntry) * static_cast<size_t>(grown));
        if (!moved) return -1;
        table->entries = static_cast<LookupEntry*>(moved);
        table->allocated = grown;
    }
    const int32_t first = table->used;
    table->used += count;
    return first;
}

// Builds one level and, recursively, the sub-tables below it.
int32_t BuildLookupTable(LookupTable* table, int32_t bits, int32_t codeCount, const void* lengths,
                         int32_t lengthSize, int32_t lengthStride, const void* codes,
                         int32_t codeSize, int32_t codeStride, uint32_t prefix,
                         int32_t prefixLength) {
    const int32_t size = 1 << bits;
    const int32_t first = ReserveEntries(table, size);
    if (first < 0 || table->used > 32767) return -1; // sub-table starts live in int16
    for (int32_t j = 0; j < size; j++) table->entries[first + j] = LookupEntry{-1, 0};

    for (int32_t i = 0; i < codeCount; i++) {
        const int32_t n = static_cast<int32_t>(ElementAt(lengths, lengthSize, lengthStride, i));
        const int32_t m = n - prefixLength;
        if (n <= 0 || m <= 0) continue;
        const uint32_t code = ElementAt(codes, codeSize, codeStride, i);
        if ((code >> m) != prefix) continue;
        if (m <= bits) {
            const int32_t at = static_cast<int32_t>((code << (bits - m)) & (size - 1u));
            for (int32_t j = 0; j < (1 << (bits - m)); j++) {
                LookupEntry* e = &table->entries[first + at + j];
                if (e->length != 0) return -1;
                *e = LookupEntry{static_cast<int16_t>(i), static_cast<int16_t>(m)};
            }
        } else {
            LookupEntry* e = &table->entries[first + ((code >> (m - bits)) & (size - 1u))];
            if (e->length > 0) return -1;
            const int32_t longest = -e->length > m - bits ? -e->length : m - bits;
            e->length = static_cast<int16_t>(-longest);
        }
    }

    for (int32_t j = 0; j < size; j++) {
        int32_t m = -table->entries[first + j].length;
        if (m <= 0) continue;
        if (m > bits) m = bits;
        table->entries[first + j].length = static_cast<int16_t>(-m);
        const int32_t sub = BuildLookupTable(
            table, m, codeCount, lengths, lengthSize, lengthStride, codes, codeSize, codeStride,
            (prefix << bits) | static_cast<uint32_t>(j), prefixLength + bits);
        if (sub < 0) return -1;
        table->entries[first + j].symbol = static_cast<int16_t>(sub); // the array may have moved
    }
    return first;
}

// Starts an empty lookup table (dropping one left by an earlier failed attempt).
static void ResetLookupTable(LookupTable* table, int32_t rootBits) {
    std::free(table->entries);
    *table = LookupTable{rootBits, nullptr, 0, 0};
}

// Enters one code word with its sign bits into a direct table: every peek
// that begins with the code word and these sign bits gets value, with the
// bit count in bits 0-3. False when the bits do not fit or a peek is taken.
static bool EnterDirect(uint16_t* table, uint32_t code, int32_t length, uint32_t signs,
                        int32_t signCount, uint32_t value) {
    const int32_t bits = length + signCount;
    if (bits > DirectBits) return true; // read through the lookup table instead
    const uint32_t first = ((code << signCount) | signs) << (DirectBits - bits);
    for (uint32_t j = 0; j < (1u << (DirectBits - bits)); j++) {
        if (table[first + j] != 0) return false;
        table[first + j] = static_cast<uint16_t>(value | static_cast<uint32_t>(bits));
    }
    return true;
}

// Fills the direct pair table of one code table: pairs of values under 15,
// each sign combination (x's sign bit first).
static bool BuildDirectPairTable(uint16_t* table, const HuffmanCodeTable* source) {
    for (int32_t j = 0; j < (1 << DirectBits); j++) table[j] = 0;
    const int32_t size = source->size < 15 ? source->size : 15;
    for (int32_t x = 0; x < size; x++) {
        for (int32_t y = 0; y < size; y++) {
            const int32_t length = source->length[x * source->size + y];
            const uint32_t code = source->code[x * source->size + y];
            const int32_t signCount = (x != 0) + (y != 0);
            for (uint32_t signs = 0; signs < (1u << signCount); signs++) {
                const uint32_t xNegative = x != 0 && (signs >> (signCount - 1)) != 0;
                const uint32_t yNegative = y != 0 && (signs & 1) != 0;
                const uint32_t value =
                    static_cast<uint32_t>(x << 4 | y << 8) | xNegative << 12 | yNegative << 13;
                if (!EnterDirect(table, code, length, signs, signCount, value)) return false;
            }
        }
    }
    return true;
}

// Fills the direct table of count1 table t: every quadruple, each sign
// combination (in the order v, w, x, y of its ones).
static bool BuildDirectQuadTable(uint16_t* table, int t) {
    for (int32_t j = 0; j < (1 << DirectBits); j++) table[j] = 0;
    for (uint32_t q = 0; q < 16; q++) {
        const int32_t signCount = std::popcount(q);
        for (uint32_t signs = 0; signs < (1u << signCount); signs++) {
            uint32_t factors = 0;         // 2-bit -1, 0 or 1 of v, w, x, y from the top
            int32_t next = signCount - 1; // sign bit of the next one, from the top
            for (int b = 3; b >= 0; b--) {
                if (((q >> b) & 1) == 0) continue;
                factors |= (((signs >> next) & 1) != 0 ? 3u : 1u) << (4 + 2 * b);
                next--;
            }
            if (!EnterDirect(table, Count1CodeWords[t][q], Count1CodeLengths[t][q], signs,
                             signCount, factors)) {
                return false;
            }
        }
    }
    // Every peek must resolve: a whole quadruple takes at most 10 bits.
    for (int32_t j = 0; j < (1 << DirectBits); j++) {
        if (table[j] == 0) return false;
    }
    return true;
}

// Builds the 15 big-value tables over their symbol positions, then count1
// tables A and B, then the direct tables.
bool BuildHuffmanLookupTables() {
    for (int d = 1; d < 16; d++) {
        const HuffmanCodeTable* source = &HuffmanCodeTables[d];
        uint8_t lengths[512] = {};
        uint16_t codes[512] = {};
        for (int32_t x = 0; x < source->size; x++) {
            for (int32_t y = 0; y < source->size; y++) {
                const int32_t symbol = (x << 5) | (x && y ? 16 : 0) | y;
                lengths[symbol] = source->length[x * source->size + y];
                codes[symbol] = source->code[x * source->size + y];
            }
        }
        ResetLookupTable(&WideBigValueTables[d], WideRootBits);
        if (BuildLookupTable(&WideBigValueTables[d], WideRootBits, 512, lengths, 1, 1, codes, 2, 2,
                             0, 0) < 0) {
            return false;
        }
    }
    const int32_t count1Bits[2] = {7, 4};
    for (int t = 0; t < 2; t++) {
        ResetLookupTable(&Count1Tables[t], count1Bits[t]);
        if (BuildLookupTable(&Count1Tables[t], count1Bits[t], 16, Count1CodeLengths[t], 1, 1,
                             Count1CodeWords[t], 1, 1, 0, 0) < 0) {
            return false;
        }
        if (!BuildDirectQuadTable(DirectQuadTables[t], t)) return false;
    }
    for (int d = 1; d < 16; d++) {
        if (!BuildDirectPairTable(DirectPairTables[d], &HuffmanCodeTables[d])) return false;
    }
    return true;
}

// >> decoding

// One requantised big value v (0..15) at exponent e, taking its linbits and
// sign bit (none for 0) from word at *used; the bits of one pair fit one
// 64-bit peek (at most 19 + 2 x (13 + 1) = 47 of its 57 valid bits). The
// zero and sign cases are arithmetic, not branches.
static inline int32_t TakeBigValue(uint64_t word, int32_t* used, int32_t v, int32_t linbits,
                                   int32_t e) {
    uint32_t magnitude;
    if (v < 15) {
        magnitude = static_cast<uint32_t>(PowerTable[e][v]); // PowerTable[e][0] is 0
    } else {
        if (linbits) {
            v += static_cast<int32_t>((word << *used) >> (64 - linbits));
            *used += linbits;
        }
        magnitude = static_cast<uint32_t>(RequantiseLarge(v, e));
    }
    const uint32_t present = v != 0;
    const uint32_t negative = static_cast<uint32_t>((word << *used) >> 63) & present;
    *used += static_cast<int32_t>(present);
    return static_cast<int32_t>((magnitude ^ (0u - negative)) + negative);
}

// One signed requantised value from its magnitude and its sign bit (0 or 1).
static inline int32_t Signed(uint32_t magnitude, uint32_t negative) {
    return static_cast<int32_t>((magnitude ^ (0u - negative)) + negative);
}

// Big-value pairs, then count1 quadruples, then zeros. The reader is worked
// on in a local copy (kept in registers, as the stores of the lines cannot
// touch it) and written back around each switch to the frame's data.
int32_t DecodeSpectrum(Mp3Decoder* decoder, ChannelGranule* granule, int32_t granuleEnd) {
    BitReader* reader = &decoder->mainReader; // switches to the frame's data in place
    BitReader r = *reader;
    int32_t* lines = granule->SpectralLines;
    int32_t end = granuleEnd;
    int32_t regionEnd = end < r.sizeBits ? end : r.sizeBits;
    int32_t s = 0;

    // The bits at r.bitPos, of which the top `valid` are the stream's: the
    // direct look-ups take their bits from it and shift them out, and it is
    // peeked again only when fewer than DirectBits are left, so one peek
    // serves several look-ups.
    uint64_t word = 0;
    int32_t valid = 0;
    const auto refill = [&]() {
        word = PeekLongWord(&r);
        valid = 64 - (r.bitPos & 7);
    };

    // Moves to the frame's data when the position has passed the reservoir's end.
    const auto switchToFrameData = [&](int32_t* position) {
        reader->bitPos = r.bitPos;
        SwitchToFrameData(decoder, position, &regionEnd, &end);
        r = *reader;
        valid = 0;
    };

    for (int i = 0; i < 3; i++) {
        const int32_t pairs = granule->regionPairs[i];
        if (pairs <= 0) continue;
        const HuffmanSelection selection = HuffmanTableSelection[granule->table_select[i] & 31];
        if (selection.table == 0) {
            for (int32_t k = 0; k < 2 * pairs; k++) lines[s + k] = 0;
            s += 2 * pairs;
            continue;
        }
        const LookupTable* table = &WideBigValueTables[selection.table];
        const uint16_t* direct = DirectPairTables[selection.table];
        const int32_t linbits = selection.linbits;
        for (int32_t k = 0; k < pairs; k++) {
            int32_t position = r.bitPos;
            if (position >= regionEnd) {
                switchToFrameData(&position);
                if (position >= regionEnd) break;
            }
            if (valid < DirectBits) refill();
            const int32_t e = ExponentScratch[s];
            const uint32_t entry = direct[word >> (64 - DirectBits)];
            if (entry != 0) {
                // Code word and signs in the top bits, both values under 15.
                const int32_t* powers = PowerTable[e]; // powers[0] is 0
                const uint32_t x = static_cast<uint32_t>(powers[(entry >> 4) & 15]);
                const uint32_t y = static_cast<uint32_t>(powers[(entry >> 8) & 15]);
                lines[s] = Signed(x, (entry >> 12) & 1);
                lines[s + 1] = Signed(y, (entry >> 13) & 1);
                const int32_t bits = static_cast<int32_t>(entry & 15);
                word <<= bits;
                valid -= bits;
                r.bitPos += bits;
            } else {
                // One peek holds the whole pair: code word, linbits and signs.
                refill();
                int32_t used = 0;
                const int32_t symbol = DecodeCode(word, table, &used);
                // x then y, each with its linbits and sign: the standard's bit order.
                lines[s] = TakeBigValue(word, &used, symbol >> 5, linbits, e);
                lines[s + 1] = TakeBigValue(word, &used, symbol & 15, linbits, e);
                r.bitPos += used;
                valid = 0;
            }
            s += 2;
        }
    }

    const uint16_t* quads = DirectQuadTables[granule->count1table_select & 1];
    int32_t last = 0; // start of the previous quadruple; 0 for none
    while (s <= 572) {
        int32_t position = r.bitPos;
        if (position >= regionEnd) {
            if (position > end && last != 0) {
                // The previous quadruple ran past the granule end: give it back.
                s -= 4;
                r.bitPos = last;
                break;
            }
            switchToFrameData(&position);
            if (position >= regionEnd) break;
        }
        last = position;
        // The code word and the sign bits of its ones, in one look-up.
        if (valid < DirectBits) refill();
        const uint32_t entry = quads[word >> (64 - DirectBits)];
        for (int b = 0; b < 4; b++) {
            // The value's factor, -1, 0 or 1, times the magnitude of a one.
            const uint32_t factor =
                static_cast<uint32_t>(static_cast<int32_t>(entry << (20 + 2 * b)) >> 30);
            lines[s + b] = static_cast<int32_t>(
                static_cast<uint32_t>(UnitPowerTable[ExponentScratch[s + b]]) * factor);
        }
        const int32_t bits = static_cast<int32_t>(entry & 15);
        word <<= bits;
        valid -= bits;
        r.bitPos += bits;
        s += 4;
    }

    for (; s < 576; s++) lines[s] = 0;
    reader->bitPos = r.bitPos;
    if (reader->bitPos > end) return -1;
    reader->bitPos = end; // skip stuffing bits
    int32_t position = end;
    SwitchToFrameData(decoder, &position, &regionEnd, &end);
    return 0;
}
