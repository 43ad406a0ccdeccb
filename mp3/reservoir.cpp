// MP3 decoder, bit reservoir: where a frame's main data begins in the bytes
// of earlier frames, the switch from those bytes to the frame's own data, and
// what a frame leaves in the reservoir for the next one.

#include "mp3/reservoir.h"

#include <cstring>

#include "mp3/bit_reader.h"

// >> what a frame leaves

// Rounds the reader's position up to a whole byte and returns the bytes left before sizeBits.
static int32_t BytesLeftAfterRounding(BitReader* reader) {
    reader->bitPos = (reader->bitPos + 7) & ~7;
    return (reader->sizeBits - reader->bitPos) >> 3;
}

// Keeps this frame's unread main data (and any unread reservoir bytes) for the next frame.
void KeepReservoir(Mp3Decoder* decoder, const uint8_t* frame, int32_t length, int32_t slots) {
    decoder->reservoirLength = 0;
    bool failed = slots < 0;
    if (decoder->frameReader.start) {
        // The whole main data came from the reservoir: keep its unread rest first.
        BitReader* reader = &decoder->mainReader;
        const int32_t k = BytesLeftAfterRounding(reader);
        if (k >= 0 && k <= 512) {
            std::memmove(decoder->reservoir, reader->start + (reader->bitPos >> 3),
                         static_cast<size_t>(k));
            decoder->reservoirLength = k;
        }
        decoder->mainReader = decoder->frameReader;
        decoder->frameReader = BitReader{};
    }
    int32_t k = BytesLeftAfterRounding(&decoder->mainReader);
    if (k < 0 || k > 512 || failed) k = length - 4 < 512 ? length - 4 : 512;
    std::memcpy(decoder->reservoir + decoder->reservoirLength, frame + length - k,
                static_cast<size_t>(k));
    decoder->reservoirLength += k;
}

// Keeps the held bytes (at most 512), then the frame's own main data (its last 512 at most).
void KeepReservoirUndecoded(Mp3Decoder* decoder, const uint8_t* frame, int32_t length) {
    // The reader stands at the frame's first main-data byte: nothing was read.
    int32_t own = BytesLeftAfterRounding(&decoder->mainReader);
    if (own < 0) own = 0;
    if (own > 512) own = 512;
    const int32_t held = decoder->reservoirLength < 512 ? decoder->reservoirLength : 512;
    std::memmove(decoder->reservoir, decoder->reservoir + decoder->reservoirLength - held,
                 static_cast<size_t>(held));
    std::memcpy(decoder->reservoir + held, frame + length - own, static_cast<size_t>(own));
    decoder->reservoirLength = held + own;
}

// >> main data in the reservoir

// Points mainReader main_data_begin bytes back into the reservoir and saves
// the frame's reader; refuses a reach past what the reservoir holds.
bool BeginMainData(Mp3Decoder* decoder, int32_t mainDataBegin) {
    if (mainDataBegin > decoder->reservoirLength) return false;
    // Look-ahead: the frame's first main-data bytes follow the reservoir, so
    // reads that run past its end see the right continuation.
    uint8_t* lookAhead = decoder->reservoir + decoder->reservoirLength;
    BitReader probe = decoder->mainReader;
    for (int i = 0; i < 24; i++) {
        lookAhead[i] = static_cast<uint8_t>(FetchWord(&probe) >> 24);
        probe.bitPos += 8;
    }
    decoder->frameReader = decoder->mainReader;
    const int32_t first = decoder->reservoirLength - mainDataBegin;
    InitBitReader(&decoder->mainReader, decoder->reservoir + first, mainDataBegin * 8,
                  ReservoirCapacity - first);
    return true;
}

// Empties the reservoir (its bytes are zeroed too, so nothing of the lost part lingers).
void DropReservoir(Mp3Decoder* decoder) {
    std::memset(decoder->reservoir, 0, sizeof decoder->reservoir);
    decoder->reservoirLength = 0;
}

// Switches to the frame's data once the reservoir is used up.
void SwitchToFrameData(Mp3Decoder* decoder, int32_t* position, int32_t* regionEnd,
                       int32_t* granuleEnd) {
    if (!decoder->frameReader.start || *position < decoder->mainReader.sizeBits) return;
    decoder->mainReader = decoder->frameReader;
    decoder->frameReader = BitReader{};
    decoder->mainReader.bitPos += *position - *regionEnd;
    *granuleEnd += decoder->mainReader.bitPos - *position;
    *regionEnd = *granuleEnd;
    *position = decoder->mainReader.bitPos;
}
