// MP3 decoder: the decoder's state record, frame search and header decoding,
// the bit reader, the bit reservoir and the hand-over to the synthesis
// filterbank. A fixed-point decoder of MPEG-1, MPEG-2 and MPEG-2.5 audio
// Layer III, from frame search to 16-bit PCM; floating point only builds the
// tables, once.
//
// Glossary
//   frame      one header plus side information and main data; 1152 samples
//              per channel in MPEG-1, 576 at the lower sampling frequencies.
//   granule    half an MPEG-1 frame (a whole MPEG-2/2.5 frame): 576 spectral
//              lines per channel, decoded as one unit.
//   slot       one time step of the filterbank: 32 subband samples of one
//              channel in, 32 PCM samples out; 18 slots per granule. (In the
//              frame-length arithmetic a slot is also the byte.)
//   subband    one of the 32 frequency bands of the polyphase filterbank; 18
//              spectral lines each.
//   scale-factor band  a group of spectral lines that shares one scale factor;
//              22 long bands, or 13 short bands per window.
//   block      the transform unit of a subband: one long block of 18 lines
//              (36-point IMDCT) or three short blocks of 6 lines (12-point).
//   main data  scale factors and Huffman data; it may begin in earlier
//              frames' bytes, kept in the bit reservoir.
//
// Data between the stages (formats in fixed_point.h):
//   side information, scale factors   ChannelGranule records     integers
//   Huffman decoding + requantisation SpectralLines              20 fraction bits
//   stereo processing                 SpectralLines              unchanged
//   reordering, alias reduction, IMDCT subbandSamples            15 fraction bits
//   polyphase synthesis               interleaved PCM            16-bit, saturated
//
// Threads: CreateDecoder runs once before the streaming thread starts; after
// that only one thread decodes. The per-frame scratch (ChannelGranules,
// ExponentScratch) is process-wide, so only one frame may be decoded at a time
// in the whole process.

#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// >> records

// What one decoded frame reports to the caller of DecodeNextFrame.
struct FrameInfo {
    int32_t sampleRate;        // Hz
    int32_t channelCount;      // 1 or 2
    int32_t pcmBytes;          // bytes of PCM the frame produced, or -1
    int32_t bandMagnitude[32]; // mean magnitude per subband, 0..32767
};

// Most-significant-bit-first cursor over bytes. Reads do not look at sizeBits
// (callers bound them); a fetch beyond readableBytes reads zero bytes, so no
// read ever leaves the memory the reader was given.
struct BitReader {
    const uint8_t* start;  // first byte; null for an empty reader
    int32_t bitPos;        // bits consumed from start
    int32_t sizeBits;      // number of valid bits
    int32_t readableBytes; // bytes at start that may be fetched (input or array end)
};

// Bytes in the reservoir: 2 x 512 carried bytes plus 24 look-ahead bytes.
constexpr int32_t ReservoirCapacity = 2 * 512 + 24;

// The decoder's state. Every field's zero value is a valid initial state:
// filling the whole record with zeros resets the decoder completely.
struct Mp3Decoder {
    uint8_t reservoir[ReservoirCapacity]; // main-data bytes of earlier frames, then look-ahead
    int32_t reservoirLength;              // valid bytes at the start of reservoir (0..1024)
    int32_t frameBytes;                // frame length (+ bytes skipped before it); -1 free format
    int32_t crcPresent;                // 1 when a 16-bit CRC word follows the header
    int32_t sampleRate;                // Hz
    int32_t sampleRateIndex;           // 0..8: 3 x version group + rate code
    BitReader mainReader;              // where Layer III decoding takes its bits
    BitReader frameReader;             // frame's own main data; pending while start != null
    int32_t channelCount;              // 1 for single channel, else 2
    int32_t modeExtension;             // bit 0 intensity stereo, bit 1 middle/side
    int32_t lowSamplingFrequency;      // 0 MPEG-1, 1 MPEG-2 and MPEG-2.5
    int16_t synthesisHistory[2][1024]; // per channel: ring of 16 slots, stored twice
    int32_t synthesisOffset[2];        // per channel: write offset into the ring (0..480)
    int32_t subbandSamples[2][36][32]; // [channel][time slot][subband], 15 fraction bits
    int32_t imdctOverlap[2][576];      // [channel][18 x subband + i]: second IMDCT halves
    int32_t roundingCarry;             // synthesis error feedback, shared by both channels
};

// The one decoder made by CreateDecoder (null before, or when it failed).
extern Mp3Decoder* Decoder;

// >> interface

// Builds the process-wide tables on first use and returns a new zero-filled
// decoder (also stored in Decoder), or null when memory runs out.
Mp3Decoder* CreateDecoder();

// Decodes the next frame at the playback cursor into pcm (room for 4608 bytes)
// and fills info (may be null). Returns the bytes to advance the cursor by, or
// 0 when there is no decoder or no complete frame. Never moves the cursor.
int32_t DecodeNextFrame(FrameInfo* info, void* pcm);

// Searches input (bytes long) for the next header, checks that its frame is
// complete and decodes it. Returns the bytes consumed (skipped bytes plus the
// frame), or -1, consuming nothing, when no complete frame is found. Stores
// the PCM byte count only when the frame produced PCM; magnitudes may be null.
int32_t FindAndDecodeFrame(Mp3Decoder* decoder, const uint8_t* input, int32_t bytes, void* pcm,
                           int32_t* pcmBytes, int32_t* magnitudes);

// True when the big-endian word h is a Layer III header that can be decoded.
inline bool IsFrameHeader(uint32_t h) {
    return (h & 0xFFE00000u) == 0xFFE00000u && (h & 0x00060000u) == 0x00020000u &&
           (h & 0xF000u) != 0xF000u && (h & 0x0C00u) != 0x0C00u;
}

// Fills the header fields of the decoder from header word h. Returns 0, or 1
// for a header that gives no frame length (free format; frameBytes is -1).
int32_t ParseHeader(Mp3Decoder* decoder, uint32_t h);

// Decodes the complete frame at frame (length bytes; the input holds
// available >= length bytes from frame on, which bounds every read). Returns
// the PCM bytes written, negative when the frame's main data was unusable.
int32_t DecodeFrame(Mp3Decoder* decoder, const uint8_t* frame, int32_t length, int32_t available,
                    void* pcm, int32_t* magnitudes);

// Rounded mean magnitude of each subband over the first slots time slots of
// every channel's subbandSamples, at most 32767 (magnitudes: 32 values).
void ComputeBandMagnitudes(const Mp3Decoder* decoder, int32_t slots, int32_t* magnitudes);

// >> bit reader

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

// >> bit reservoir

// Keeps the frame's unread main data (and any unread reservoir bytes) for the
// next frame; slots < 0 when the frame's data was unusable (its tail is kept).
void KeepReservoir(Mp3Decoder* decoder, const uint8_t* frame, int32_t length, int32_t slots);

// Positions the main data main_data_begin bytes back in the reservoir, right
// after the side information has been read.
void BeginMainData(Mp3Decoder* decoder, int32_t mainDataBegin);

// Moves reading from the reservoir to the frame's own data once the position
// has passed the reservoir's end; updates position, region end and granule end.
void SwitchToFrameData(Mp3Decoder* decoder, int32_t* position, int32_t* regionEnd,
                       int32_t* granuleEnd);
