// decoder_fuzz.cpp - libFuzzer target over the decoder: a fresh decoder
// searches the input for a frame and decodes it, then goes on frame by frame
// to the input's end, the way the sound path walks the track, so that a few
// frames carry main data through the bit reservoir. Every frame is decoded
// once. The input buffer has exactly the input's size, so a read past it is
// caught by AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mp3/decoder.h"

// Decodes the input as a stream; checks what every frame reports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Mp3Decoder* decoder = CreateDecoder();
    if (!decoder || size > (1u << 20)) return 0;
    static int16_t pcm[2304];
    int32_t magnitudes[32];
    const int32_t bytes = static_cast<int32_t>(size);

    std::memset(decoder, 0, sizeof *decoder);
    int32_t position = 0;
    while (position < bytes) {
        int32_t pcmBytes = -1;
        const int32_t consumed = FindAndDecodeFrame(decoder, data + position, bytes - position, pcm,
                                                    &pcmBytes, magnitudes);
        if (consumed < 0) break;
        if (consumed == 0 || consumed > bytes - position || pcmBytes > 4608) __builtin_trap();
        if (decoder->reservoirLength < 0 || decoder->reservoirLength > 1024) __builtin_trap();
        if (pcmBytes > 0) {
            for (int32_t m : magnitudes) {
                if (m < 0 || m > 32767) __builtin_trap();
            }
        }
        position += consumed;
    }
    return 0;
}
