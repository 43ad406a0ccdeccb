// MP3 decoder, bit reservoir: where a frame's main data begins in the bytes
// of earlier frames, the switch from those bytes to the frame's own data, and
// what a frame leaves in the reservoir for the next one.

#pragma once

#include <cstdint>

#include "mp3/decoder.h"

// Keeps the frame's unread main data (and any unread reservoir bytes) for the
// next frame; slots < 0 when the frame's data was unusable (its tail is kept).
void KeepReservoir(Mp3Decoder* decoder, const uint8_t* frame, int32_t length, int32_t slots);

// Keeps, for a frame whose main data begins in bytes the reservoir does not
// hold, what the reservoir holds and then all of the frame's own main data:
// the bytes that later frames may reach back into.
void KeepReservoirUndecoded(Mp3Decoder* decoder, const uint8_t* frame, int32_t length);

// Positions the main data main_data_begin bytes back in the reservoir, right
// after the side information has been read. False, with nothing changed, when
// the reservoir holds fewer bytes than that (after a reset, or after the
// caller dropped it at a gap in the stream): those bytes are not there.
bool BeginMainData(Mp3Decoder* decoder, int32_t mainDataBegin);

// Moves reading from the reservoir to the frame's own data once the position
// has passed the reservoir's end; updates position, region end and granule end.
void SwitchToFrameData(Mp3Decoder* decoder, int32_t* position, int32_t* regionEnd,
                       int32_t* granuleEnd);
