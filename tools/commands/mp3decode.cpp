// mp3decode IN.mp3 OUT: decodes every frame of an MP3 file in stream order
// with the disc's decoder. The frames are found as the disc's loader finds
// them (track/track_index.h): leading ID3v2 tags and a trailing ID3v1 tag
// skipped, the first frame a header whose successor is also one, past
// damage or junk on at the next such header; only the header rule differs
// (every Layer III kind: MPEG-1, 2 and 2.5, any rate and mode). Nothing is
// decoded from bytes that are no frame. OUT ending in ".wav" gets a WAV file
// (the format from the first frame's rate and channels), "-" is standard
// output, any other name gets raw PCM (signed 16-bit little-endian,
// interleaved). A frame the decoder finds unusable (also one whose main data
// begins in the bytes of a frame lost to damage) is written as silence of
// that frame's length, so the output keeps the stream's timeline. Prints the frame count, sample
// rate, channel count and the decoder's kernel set to stderr. Exit status: 0
// when PCM was written, 1 when the input cannot be read or yields no PCM or
// the output cannot be written, 2 for wrong arguments. --version prints the
// disc's version.

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "mp3/decoder.h"
#include "mp3/kernels.h"
#include "track/track_index.h"
#include "version.h"

// Zero bytes kept past the end of the input buffer (the decoder bounds its
// reads to the given size as well).
constexpr size_t InputPadding = 64;

constexpr const char* Usage =
    "usage: mp3decode IN.mp3 OUT\n"
    "       mp3decode --version\n"
    "Decodes IN with the disc's decoder. OUT ending in .wav gets a WAV file,\n"
    "- writes to standard output, any other name gets raw PCM (signed 16-bit\n"
    "little-endian, interleaved). Unusable frames become silence of their length.\n";

// The whole file in one allocation with zeroed padding, read with one read of
// its size; null (and a message) when it is not a readable regular file.
static uint8_t* ReadWholeFile(const char* path, int32_t* size) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        std::fprintf(stderr, "mp3decode: cannot read %s: not a readable file\n", path);
        return nullptr;
    }
    std::FILE* in = std::fopen(path, "rb");
    if (!in) {
        std::fprintf(stderr, "mp3decode: cannot read %s: %s\n", path, std::strerror(errno));
        return nullptr;
    }
    long length = -1;
    if (std::fseek(in, 0, SEEK_END) == 0) length = std::ftell(in);
    if (length < 0 || std::fseek(in, 0, SEEK_SET) != 0 ||
        static_cast<unsigned long>(length) > INT32_MAX - InputPadding) {
        std::fprintf(stderr, "mp3decode: cannot read %s: no size, or too large\n", path);
        std::fclose(in);
        return nullptr;
    }
    uint8_t* data =
        static_cast<uint8_t*>(std::calloc(static_cast<size_t>(length) + InputPadding, 1));
    if (!data) {
        std::fprintf(stderr, "mp3decode: out of memory for %s\n", path);
        std::fclose(in);
        return nullptr;
    }
    const size_t got = std::fread(data, 1, static_cast<size_t>(length), in);
    const bool failed = std::ferror(in) != 0 || got != static_cast<size_t>(length);
    std::fclose(in);
    if (failed) {
        std::fprintf(stderr, "mp3decode: cannot read %s\n", path);
        std::free(data);
        return nullptr;
    }
    *size = static_cast<int32_t>(length);
    return data;
}

// Writes PCM samples little-endian, whatever the host's byte order.
static bool WritePcm(std::FILE* out, const int16_t* samples, int32_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        return std::fwrite(samples, 2, static_cast<size_t>(count), out) ==
               static_cast<size_t>(count);
    }
    uint8_t bytes[4608];
    for (int32_t i = 0; i < count; i++) {
        const uint16_t v = static_cast<uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return std::fwrite(bytes, 1, static_cast<size_t>(2 * count), out) ==
           static_cast<size_t>(2 * count);
}

// Stores v little-endian in n bytes at p.
static void PutLittle(uint8_t* p, uint32_t v, int n) {
    for (int i = 0; i < n; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Writes a 44-byte PCM WAV header for dataBytes of 16-bit samples.
static bool WriteWavHeader(std::FILE* out, int32_t sampleRate, int32_t channels,
                           uint32_t dataBytes) {
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    PutLittle(h + 4, 36 + dataBytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLittle(h + 16, 16, 4);
    PutLittle(h + 20, 1, 2); // PCM
    PutLittle(h + 22, static_cast<uint32_t>(channels), 2);
    PutLittle(h + 24, static_cast<uint32_t>(sampleRate), 4);
    PutLittle(h + 28, static_cast<uint32_t>(sampleRate * channels * 2), 4);
    PutLittle(h + 32, static_cast<uint32_t>(channels * 2), 2);
    PutLittle(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    PutLittle(h + 40, dataBytes, 4);
    return std::fwrite(h, 1, sizeof h, out) == sizeof h;
}

// True when name ends in ".wav" (any case).
static bool IsWavName(const char* name) {
    const size_t n = std::strlen(name);
    if (n < 4) return false;
    const char* e = name + n - 4;
    return e[0] == '.' && (e[1] | 32) == 'w' && (e[2] | 32) == 'a' && (e[3] | 32) == 'v';
}

// Decodes IN into OUT.
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("mp3decode (musicdisc) " MUSICDISC_VERSION_TEXT "\n", stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const char* inName = argv[1];
    const char* outName = argv[2];
    int32_t size = 0;
    uint8_t* data = ReadWholeFile(inName, &size);
    if (!data) return 1;

    Mp3Decoder* decoder = CreateDecoder();
    if (!decoder) {
        std::fprintf(stderr, "mp3decode: out of memory\n");
        return 1;
    }
    const bool toStdout = std::strcmp(outName, "-") == 0;
    const bool wav = !toStdout && IsWavName(outName);
    std::FILE* out = toStdout ? stdout : std::fopen(outName, "wb");
    if (!out) {
        std::fprintf(stderr, "mp3decode: cannot write %s: %s\n", outName, std::strerror(errno));
        return 1;
    }
#ifdef _WIN32
    if (toStdout) _setmode(_fileno(stdout), _O_BINARY);
#endif

    static int16_t pcm[2304];
    int32_t frames = 0, sampleRate = 0, channels = 0;
    uint64_t dataBytes = 0;
    bool written = true;
    FrameWalk walk;
    for (StartFrameWalk(&walk, data, LengthWithoutId3v1(data, size), Layer3FrameLength);
         walk.offset >= 0; StepFrameWalk(&walk)) {
        // Past a gap the reservoir does not continue: the skipped bytes may be
        // a lost frame's main data.
        if (walk.gapFrom >= 0) DropReservoir(decoder);
        int32_t pcmBytes = -1;
        // The header is at the walk's offset, so the decoder's search skips nothing.
        const int32_t consumed = FindAndDecodeFrame(
            decoder, data + walk.offset, walk.length - walk.offset, pcm, &pcmBytes, nullptr);
        if (consumed != walk.frameBytes) break; // the last frame, cut short
        if (frames++ == 0) {
            sampleRate = decoder->sampleRate;
            channels = decoder->channelCount;
            if (wav) written = WriteWavHeader(out, sampleRate, channels, 0);
        }
        if (pcmBytes < 0) {
            // Unusable: silence of the frame's length keeps the timeline.
            pcmBytes = (decoder->lowSamplingFrequency ? 576 : 1152) * decoder->channelCount * 2;
            std::memset(pcm, 0, static_cast<size_t>(pcmBytes));
        }
        written = WritePcm(out, pcm, pcmBytes / 2) && written;
        dataBytes += static_cast<uint64_t>(pcmBytes);
    }
    if (wav && frames > 0 && written) {
        // The real sizes, now known (a WAV file holds at most 4 GiB of data).
        const uint32_t fit =
            dataBytes > 0xFFFFFFDBu ? 0xFFFFFFDBu : static_cast<uint32_t>(dataBytes);
        written =
            std::fseek(out, 0, SEEK_SET) == 0 && WriteWavHeader(out, sampleRate, channels, fit);
    }
    written = (toStdout ? std::fflush(out) == 0 : std::fclose(out) == 0) && written;
    std::free(data);

    std::fprintf(stderr, "mp3decode: %d frames, %d Hz, %d channels (%s kernels)\n", frames,
                 sampleRate, channels, Kernels->name);
    if (!written) {
        std::fprintf(stderr, "mp3decode: cannot write %s\n", outName);
        return 1;
    }
    if (dataBytes == 0) {
        std::fprintf(stderr, "mp3decode: no audio in %s\n", inName);
        return 1;
    }
    return 0;
}
