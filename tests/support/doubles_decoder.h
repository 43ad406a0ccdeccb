// doubles_decoder.h - a test-double decoder for the audio tests, reading a
// stream of its own making: each stand-in frame is a 6-byte header
// (0xFA 0xCE, kind, tag, length low, length high) followed by padding up to
// its length. Like the real decoder it searches from the playback cursor,
// skips bytes before a frame, and returns 0 when no complete frame follows.
#pragma once

#include <cstdint>
#include <vector>

// Frame kinds: what the stand-in decodes a frame to.
constexpr uint8_t STANDIN_RAMP = 'R';     // every pair left -32768, right 32767
constexpr uint8_t STANDIN_TAGGED = 'T';   // every pair left tag x 100, right -(tag x 100)
constexpr uint8_t STANDIN_SHORT = 'S';    // like tagged, but only 576 pairs (2304 bytes)
constexpr uint8_t STANDIN_NO_AUDIO = 'N'; // found, but decodes to no audio
constexpr int32_t STANDIN_HEADER_BYTES = 6;

// Appends one stand-in frame of the given length (at least 6 bytes).
void AppendStandinFrame(std::vector<uint8_t>& stream, uint8_t kind, uint8_t tag,
                        int32_t length = 100);

// The band magnitude the stand-in reports for every band of a frame with this tag.
int32_t StandinMagnitude(uint8_t tag);

// Calls of DecodeNextFrame since the last reset, and the reset.
int32_t StandinDecodeCalls();
void ResetStandinDecodeCalls();
