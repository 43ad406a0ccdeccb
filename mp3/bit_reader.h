// MP3 decoder, bit reader: the most-significant-bit-first cursor every stage
// reads its fields with. It depends on nothing else of the decoder.

#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Most-significant-bit-first cursor over bytes. Reads do not look at sizeBits
// (callers bound them); a fetch beyond readableBytes reads zero bytes, so no
// read ever leaves the memory the reader was given.
struct BitReader {
    const uint8_t* start;  // first byte; null for an empty reader
    int32_t bitPos;        // bits consumed from start
    int32_t sizeBits;      // number of valid bits
    int32_t readableBytes; // bytes at start that may be fetched (input or array end)
};

// Points reader at bitCount bits from data, of which readableBytes bytes may be
// fetched; a negative bit count gives an empty reader.
inline void InitBitReader(BitReader* reader, const uint8_t* data, int32_t bitCount,
                          int32_t readableBytes) {
    if (bitCount < 0) {
        *reader = BitReader{};
        return;
    }
    reader->start = data;
    reader->bitPos = 0;
    reader->sizeBits = bitCount;
    reader->readableBytes = readableBytes;
}

// The 32 bits starting at the byte of bitPos, big-endian; zeros past the end.
inline uint32_t FetchWord(const BitReader* reader) {
    const uint32_t byte = static_cast<uint32_t>(reader->bitPos) >> 3;
    const uint32_t readable = static_cast<uint32_t>(reader->readableBytes);
    uint32_t word = 0;
    if (byte + 4 <= readable) {
        const uint8_t* p = reader->start + byte;
        word = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    } else {
        for (uint32_t i = 0; i < 4; i++) {
            const uint32_t at = byte + i;
            word = (word << 8) | (at >= byte && at < readable ? reader->start[at] : 0u);
        }
    }
    return word;
}

// The 64 bits starting at the byte of bitPos, big-endian; zeros past the end.
inline uint64_t FetchLongWord(const BitReader* reader) {
    const uint32_t byte = static_cast<uint32_t>(reader->bitPos) >> 3;
    const uint32_t readable = static_cast<uint32_t>(reader->readableBytes);
    uint64_t word = 0;
    if (byte + 8 <= readable && byte + 8 > byte) {
        std::memcpy(&word, reader->start + byte, sizeof word);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    } else {
        for (uint32_t i = 0; i < 8; i++) {
            const uint32_t at = byte + i;
            word = (word << 8) | (at >= byte && at < readable ? reader->start[at] : 0u);
        }
    }
    return word;
}

// The next 64 bits at bitPos (at least 57 of them valid), without consuming.
inline uint64_t PeekLongWord(const BitReader* reader) {
    return FetchLongWord(reader) << (reader->bitPos & 7);
}

// The next 32 bits at bitPos (at least 25 of them valid), without consuming.
inline uint32_t PeekWord(const BitReader* reader) {
    return FetchWord(reader) << (reader->bitPos & 7);
}

// Reads n bits (1..25) as an unsigned number.
inline uint32_t ReadBits(BitReader* reader, int n) {
    const uint32_t value = PeekWord(reader) >> (32 - n);
    reader->bitPos += n;
    return value;
}

// Reads one bit.
inline uint32_t ReadBit(BitReader* reader) {
    return ReadBits(reader, 1);
}

// Skips n bits.
inline void SkipBits(BitReader* reader, int n) {
    reader->bitPos += n;
}
