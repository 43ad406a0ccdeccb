// mp3decode IN.mp3 OUT.raw: decodes every frame of an MP3 file in stream order
// and writes the raw PCM (signed 16-bit little-endian, interleaved) of every
// frame that yields audio. Prints the frame count, sample rate and channel
// count to stderr; exits non-zero when the input cannot be read or holds no
// frame, or the output cannot be written.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "mp3/decoder.h"

// Zero bytes kept past the end of the input buffer (the decoder bounds its
// reads to the given size as well).
constexpr size_t InputPadding = 64;

// Reads a whole file; false when it cannot be opened or read.
static bool ReadWholeFile(const char* path, std::vector<uint8_t>* data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes PCM samples little-endian, whatever the host's byte order.
static bool WritePcm(std::FILE* out, const int16_t* samples, int32_t count) {
    uint8_t bytes[4608];
    for (int32_t i = 0; i < count; i++) {
        const uint16_t v = static_cast<uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return std::fwrite(bytes, 1, static_cast<size_t>(2 * count), out) ==
           static_cast<size_t>(2 * count);
}

// Decodes IN into OUT.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mp3decode IN.mp3 OUT.raw\n");
        return 2;
    }
    std::vector<uint8_t> data;
    if (!ReadWholeFile(argv[1], &data) || data.size() > INT32_MAX - InputPadding) {
        std::fprintf(stderr, "mp3decode: cannot read %s\n", argv[1]);
        return 1;
    }
    const int32_t size = static_cast<int32_t>(data.size());
    data.resize(data.size() + InputPadding, 0);

    Mp3Decoder* decoder = CreateDecoder();
    if (!decoder) {
        std::fprintf(stderr, "mp3decode: out of memory\n");
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "mp3decode: cannot write %s\n", argv[2]);
        return 1;
    }

    static int16_t pcm[2304];
    int32_t position = 0, frames = 0, sampleRate = 0, channels = 0;
    bool written = true;
    for (;;) {
        int32_t pcmBytes = -1;
        const int32_t consumed = FindAndDecodeFrame(decoder, data.data() + position,
                                                    size - position, pcm, &pcmBytes, nullptr);
        if (consumed < 0) break;
        position += consumed;
        if (frames++ == 0) {
            sampleRate = decoder->sampleRate;
            channels = decoder->channelCount;
        }
        if (pcmBytes > 0) written = WritePcm(out, pcm, pcmBytes / 2) && written;
    }
    written = std::fclose(out) == 0 && written;

    std::fprintf(stderr, "mp3decode: %d frames, %d Hz, %d channels\n", frames, sampleRate,
                 channels);
    if (!written) {
        std::fprintf(stderr, "mp3decode: cannot write %s\n", argv[2]);
        return 1;
    }
    if (frames == 0) {
        std::fprintf(stderr, "mp3decode: no frame in %s\n", argv[1]);
        return 1;
    }
    return 0;
}
