// MP3 decoder: the decoder's state record and its entry points (frame search,
// header decoding, frame assembly; defined in frame.cpp, on top of the
// stages). Every stage includes this header for the record only. A fixed-point decoder of MPEG-1,
// MPEG-2 and MPEG-2.5 audio Layer III, from frame search to 16-bit PCM; floating point only builds
// the tables, once.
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

#include <cstdint>

#include "mp3/bit_reader.h"

// >> records

// What one decoded frame reports to the caller of DecodeNextFrame (the sound path).
struct FrameInfo {
    int32_t sampleRate;        // Hz
    int32_t channelCount;      // 1 or 2
    int32_t pcmBytes;          // bytes of PCM the frame produced, or -1
    int32_t bandMagnitude[32]; // mean magnitude per subband, 0..32767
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

// Searches input (bytes long) for the next header, checks that its frame is
// complete and decodes it. Returns the bytes consumed (skipped bytes plus the
// frame), or -1, consuming nothing, when no complete frame is found. Stores
// the PCM byte count only when the frame produced PCM; magnitudes may be null.
int32_t FindAndDecodeFrame(Mp3Decoder* decoder, const uint8_t* input, int32_t bytes, void* pcm,
                           int32_t* pcmBytes, int32_t* magnitudes);

// Forgets the bit reservoir (defined with it): the bytes before the next
// frame are not the main data it may reach back into, because bytes of a lost
// frame were skipped. A frame whose main data begins in bytes the reservoir
// does not hold (after this or a reset) is unusable: it yields no PCM, and the
// decoder goes on as after silence of its length.
void DropReservoir(Mp3Decoder* decoder);

// The length of the frame whose big-endian header word is h (with its
// padding byte), or -1 when h is no Layer III header or gives no length
// (free format).
int32_t Layer3FrameBytes(uint32_t h);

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
