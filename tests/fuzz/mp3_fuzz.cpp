// libFuzzer target for the decoder: one frame search and decode on a fresh
// decoder, then the whole input decoded frame by frame, the way the sound
// output walks the track image. The input buffer has exactly the input's size,
// so any read past it is caught by AddressSanitizer.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mp3/decoder.h"

// Decodes data as one frame, then as a whole stream; checks what the frames report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Mp3Decoder* decoder = CreateDecoder();
    if (!decoder || size > (1u << 24)) return 0;
    static int16_t pcm[2304];
    int32_t magnitudes[32];
    const int32_t bytes = static_cast<int32_t>(size);

    std::memset(decoder, 0, sizeof *decoder);
    int32_t pcmBytes = -1;
    FindAndDecodeFrame(decoder, data, bytes, pcm, &pcmBytes, magnitudes);

    std::memset(decoder, 0, sizeof *decoder);
    int32_t position = 0;
    while (position < bytes) {
        pcmBytes = -1;
        const int32_t consumed = FindAndDecodeFrame(decoder, data + position, bytes - position, pcm,
                                                    &pcmBytes, magnitudes);
        if (consumed < 0) break;
        if (consumed == 0 || pcmBytes > 4608) __builtin_trap();
        if (pcmBytes > 0) {
            for (int32_t m : magnitudes) {
                if (m < 0 || m > 32767) __builtin_trap();
            }
        }
        position += consumed;
    }
    return 0;
}
