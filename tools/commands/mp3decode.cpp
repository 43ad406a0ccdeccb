// mp3decode IN.mp3 OUT: decodes every frame of an MP3 file in stream order
// with the disc's decoder. The frames are found as the disc's loader finds
// them (track/track_index.h): leading ID3v2 tags and a trailing ID3v1 tag
// skipped, the first frame a header whose successor is also one, past
// damage or junk on at the next such header; only the header rule differs
// (every Layer III kind: MPEG-1, 2 and 2.5, any rate and mode). Nothing is
// decoded from bytes that are no frame. OUT ending in ".wav" gets a WAV file
// (the format of the first frame's rate and channels), "-" is standard
// output, any other name gets raw PCM (signed 16-bit little-endian,
// interleaved).
//
// The output keeps the stream's timeline in the first frame's format: a
// frame the decoder finds unusable (also one whose main data begins in the
// bytes of a frame lost to damage), the bytes skipped at a damaged header
// (as many frames as their length gives), and a frame of another rate or
// channel count are each written as silence of their duration.
//
// The output is written to a hidden name beside it and renamed into place
// at the end, so a failure leaves nothing behind. It is never the input
// (by any path), and an existing regular file is replaced only when it is
// empty or a RIFF/WAVE file; a device or pipe (/dev/null) is written as it
// is. A WAV whose data would pass the format's 4 GiB is refused before
// anything is written. Prints the frame count, sample rate, channel count
// and the decoder's kernel set to stderr, and a line for silence written in
// place of frames. Exit status: 0 when PCM was written, 1 when the input
// cannot be read or yields no PCM or the output cannot be written (one line
// says why), 2 for wrong arguments. --version prints the disc's version.

#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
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

// The most data bytes a WAV file holds: its RIFF size field (32 bits) counts
// the 36 header bytes after it as well.
constexpr uint64_t MaxWavDataBytes = 0xFFFFFFFFu - 36;

constexpr const char* Usage =
    "usage: mp3decode IN.mp3 OUT\n"
    "       mp3decode --version\n"
    "Decodes IN with the disc's decoder. OUT ending in .wav gets a WAV file,\n"
    "- writes to standard output, any other name gets raw PCM (signed 16-bit\n"
    "little-endian, interleaved). Unusable, lost and other-format frames become\n"
    "silence of their length. OUT is never IN, and an existing OUT is replaced\n"
    "only when it is empty or a WAV file.\n";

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

// >> The timeline

// The rate, channel count and samples per channel a Layer III header gives.
struct FrameFormat {
    int32_t sampleRate;
    int32_t channels;
    int32_t samplesPerChannel;
};

// The format of the frame whose header (accepted by Layer3FrameLength)
// starts at header.
static FrameFormat FormatOfHeader(const uint8_t* header) {
    static const int32_t Mpeg1Rates[3] = {44100, 48000, 32000};
    const int32_t version = (header[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int32_t shift = version == 3 ? 0 : version == 2 ? 1 : 2;
    const int32_t rate = Mpeg1Rates[(header[2] >> 2) & 3] >> shift;
    return {rate, (header[3] >> 6) == 3 ? 1 : 2, version == 3 ? 1152 : 576};
}

static bool SameFormat(const FrameFormat& a, const FrameFormat& b) {
    return a.sampleRate == b.sampleRate && a.channels == b.channels;
}

// Every Layer III rate divides this many ticks a second, so durations of
// frames of any rate add up without rounding.
constexpr uint64_t TicksPerSecond = 14112000;

// The output's clock: the duration of the frames passed so far, and the
// samples per channel written for it in the output's rate.
struct Timeline {
    int32_t outputRate;
    uint64_t ticks;
    uint64_t samples;
};

// Passes count frames of format f; returns the samples per channel the
// output owes for them (the exact rate conversion of their duration).
static uint64_t PassFrames(Timeline* timeline, const FrameFormat& f, uint64_t count) {
    timeline->ticks += count * static_cast<uint64_t>(f.samplesPerChannel) *
                       (TicksPerSecond / static_cast<uint64_t>(f.sampleRate));
    const uint64_t due =
        timeline->ticks * static_cast<uint64_t>(timeline->outputRate) / TicksPerSecond;
    const uint64_t owed = due - timeline->samples;
    timeline->samples = due;
    return owed;
}

// How many frames like the one at the walk's offset the bytes skipped
// before it held (a damaged header's frame, or more): at least one.
static uint64_t FramesLostInGap(const FrameWalk& walk) {
    const int32_t gap = walk.offset - walk.gapFrom;
    const int32_t n = (gap + walk.frameBytes / 2) / walk.frameBytes;
    return n < 1 ? 1 : static_cast<uint64_t>(n);
}

// What decoding will write, from the headers alone: the format of the first
// frame and the output's data bytes.
struct OutputPlan {
    FrameFormat format;
    uint64_t dataBytes;
};

// Walks the frames as the decode does, stopping at a last frame cut short.
static OutputPlan PlanOutput(const uint8_t* data, int32_t length) {
    OutputPlan plan = {{0, 0, 0}, 0};
    Timeline timeline = {0, 0, 0};
    FrameWalk walk;
    for (StartFrameWalk(&walk, data, length, Layer3FrameLength); walk.offset >= 0;
         StepFrameWalk(&walk)) {
        if (walk.length - walk.offset < walk.frameBytes) break;
        const FrameFormat f = FormatOfHeader(data + walk.offset);
        if (plan.format.sampleRate == 0) {
            plan.format = f;
            timeline.outputRate = f.sampleRate;
        }
        uint64_t samples = PassFrames(&timeline, f, 1);
        if (walk.gapFrom >= 0) samples += PassFrames(&timeline, f, FramesLostInGap(walk));
        plan.dataBytes += samples * static_cast<uint64_t>(plan.format.channels) * 2;
    }
    return plan;
}

// >> Writing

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

// Writes samples per channel of silence.
static bool WriteSilence(std::FILE* out, uint64_t samples, int32_t channels) {
    static const uint8_t zeros[8192] = {};
    uint64_t bytes = samples * static_cast<uint64_t>(channels) * 2;
    while (bytes > 0) {
        const size_t n = bytes < sizeof zeros ? static_cast<size_t>(bytes) : sizeof zeros;
        if (std::fwrite(zeros, 1, n, out) != n) return false;
        bytes -= n;
    }
    return true;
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

// True when the regular file at path is empty or begins as a RIFF/WAVE file:
// one mp3decode may replace.
static bool IsReplaceable(const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.string().c_str(), "rb");
    if (!f) return false;
    uint8_t h[12];
    const size_t got = std::fread(h, 1, sizeof h, f);
    const bool empty = got == 0 && std::feof(f);
    std::fclose(f);
    return empty || (got == sizeof h && std::memcmp(h, "RIFF", 4) == 0 &&
                     std::memcmp(h + 8, "WAVE", 4) == 0);
}

// Where the PCM goes: standard output, a device or pipe written as it is, or
// a hidden file beside the output renamed onto it at the end.
struct Output {
    std::FILE* file;
    bool toStdout;
    bool renamed;                 // file is the hidden name, renamed onto target when done
    std::filesystem::path target; // the file the output becomes
    std::filesystem::path hidden;
};

// Opens the output for name; false (and a one-line message) when it may not
// or cannot be written.
static bool OpenOutput(Output* out, const char* name, const char* inName) {
    *out = {nullptr, false, false, {}, {}};
    if (std::strcmp(name, "-") == 0) {
        out->file = stdout;
        out->toStdout = true;
#ifdef _WIN32
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        return true;
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(name, error);
    if (std::filesystem::exists(status)) {
        if (std::filesystem::equivalent(inName, name, error)) {
            std::fprintf(stderr, "mp3decode: %s is the input file: not written over\n", name);
            return false;
        }
        if (std::filesystem::is_directory(status)) {
            std::fprintf(stderr, "mp3decode: cannot write %s: it is a directory\n", name);
            return false;
        }
        if (!std::filesystem::is_regular_file(status)) {
            // A device or a pipe: nothing to replace.
            out->file = std::fopen(name, "wb");
            if (!out->file) {
                std::fprintf(stderr, "mp3decode: cannot write %s: %s\n", name,
                             std::strerror(errno));
                return false;
            }
            return true;
        }
        if (!IsReplaceable(name)) {
            std::fprintf(stderr,
                         "mp3decode: %s exists and is not a WAV file: not replaced (remove it "
                         "first)\n",
                         name);
            return false;
        }
        // Through a link, the file it names is replaced, not the link.
        out->target = std::filesystem::canonical(name, error);
        if (error) out->target = name;
    } else {
        out->target = name;
    }
    const std::filesystem::path dir = out->target.parent_path();
    std::string base = ".";
    base += out->target.filename().string();
    base += ".mp3decode-";
    for (int i = 0; i < 1000 && !out->file; i++) {
        out->hidden = dir / (base + std::to_string(i));
#ifdef _WIN32
        if (std::filesystem::exists(out->hidden, error)) continue;
        out->file = std::fopen(out->hidden.string().c_str(), "wb");
#else
        out->file = std::fopen(out->hidden.string().c_str(), "wbx");
#endif
        if (!out->file && errno != EEXIST) break;
    }
    if (!out->file) {
        std::fprintf(stderr, "mp3decode: cannot write %s: %s\n", name, std::strerror(errno));
        return false;
    }
    out->renamed = true;
    return true;
}

// Ends the output: flushed and closed, then renamed into place when keep;
// the hidden file removed otherwise. False (and errno) when that failed.
static bool CloseOutput(Output* out, bool keep) {
    bool ok = out->toStdout ? std::fflush(out->file) == 0 : std::fclose(out->file) == 0;
    const int closeError = errno;
    if (!out->renamed) {
        errno = closeError;
        return ok;
    }
    std::error_code error;
    if (ok && keep) {
        std::filesystem::rename(out->hidden, out->target, error);
        if (!error) return true;
        ok = false;
        errno = error.value();
    } else {
        errno = closeError;
    }
    const int why = errno;
    std::filesystem::remove(out->hidden, error);
    errno = why;
    return ok && !keep;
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
#ifdef SIGXFSZ
    // Past a file size limit a write fails with a reason instead of ending
    // the program with the hidden file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const char* inName = argv[1];
    const char* outName = argv[2];
    int32_t size = 0;
    uint8_t* data = ReadWholeFile(inName, &size);
    if (!data) return 1;
    const int32_t length = LengthWithoutId3v1(data, size);

    const OutputPlan plan = PlanOutput(data, length);
    if (plan.dataBytes == 0) {
        std::fprintf(stderr, "mp3decode: no audio in %s: nothing written\n", inName);
        std::free(data);
        return 1;
    }
    const bool toStdout = std::strcmp(outName, "-") == 0;
    const bool wav = !toStdout && IsWavName(outName);
    if (wav && plan.dataBytes > MaxWavDataBytes) {
        std::fprintf(stderr,
                     "mp3decode: %s: %llu bytes of audio pass the 4 GiB a WAV file holds: "
                     "not written (raw output has no limit)\n",
                     outName, static_cast<unsigned long long>(plan.dataBytes));
        std::free(data);
        return 1;
    }
    Mp3Decoder* decoder = CreateDecoder();
    if (!decoder) {
        std::fprintf(stderr, "mp3decode: out of memory\n");
        std::free(data);
        return 1;
    }
    Output out;
    if (!OpenOutput(&out, outName, inName)) {
        std::free(data);
        return 1;
    }

    static int16_t pcm[2304];
    const FrameFormat format = plan.format;
    Timeline timeline = {format.sampleRate, 0, 0};
    int32_t frames = 0;
    uint64_t dataBytes = 0, unusable = 0, lost = 0, otherFormat = 0;
    FrameFormat otherSeen = {0, 0, 0};
    bool otherBefore = false;
    bool written = !wav || WriteWavHeader(out.file, format.sampleRate, format.channels,
                                          static_cast<uint32_t>(plan.dataBytes));
    FrameWalk walk;
    for (StartFrameWalk(&walk, data, length, Layer3FrameLength); written && walk.offset >= 0;
         StepFrameWalk(&walk)) {
        if (walk.length - walk.offset < walk.frameBytes) break; // the last frame, cut short
        const FrameFormat f = FormatOfHeader(data + walk.offset);
        if (walk.gapFrom >= 0) {
            // Past a gap the reservoir does not continue: the skipped bytes
            // may be a lost frame's main data. Their duration is silence.
            DropReservoir(decoder);
            const uint64_t n = FramesLostInGap(walk);
            lost += n;
            const uint64_t samples = PassFrames(&timeline, f, n);
            written = WriteSilence(out.file, samples, format.channels);
            dataBytes += samples * static_cast<uint64_t>(format.channels) * 2;
            if (!written) break;
        }
        frames++;
        const uint64_t samples = PassFrames(&timeline, f, 1);
        int32_t pcmBytes = -1;
        if (!SameFormat(f, format)) {
            // Not decoded: the output has one format. Frames of the first
            // format after it begin without a reservoir.
            if (otherFormat++ == 0) otherSeen = f;
            otherBefore = true;
        } else {
            if (otherBefore) DropReservoir(decoder);
            otherBefore = false;
            // The header is at the walk's offset, so the decoder's search skips nothing.
            FindAndDecodeFrame(decoder, data + walk.offset, walk.length - walk.offset, pcm,
                               &pcmBytes, nullptr);
            if (pcmBytes < 0) unusable++;
        }
        if (pcmBytes >= 0 && static_cast<uint64_t>(pcmBytes) ==
                                 samples * static_cast<uint64_t>(format.channels) * 2) {
            written = WritePcm(out.file, pcm, pcmBytes / 2);
        } else {
            // Unusable or of another format: silence of its duration keeps the timeline.
            written = WriteSilence(out.file, samples, format.channels);
        }
        dataBytes += samples * static_cast<uint64_t>(format.channels) * 2;
    }
    int why = errno;
    if (written && wav && dataBytes != plan.dataBytes) {
        written = std::fseek(out.file, 0, SEEK_SET) == 0 &&
                  WriteWavHeader(out.file, format.sampleRate, format.channels,
                                 static_cast<uint32_t>(dataBytes));
        why = errno;
    }
    std::free(data);
    if (!written) {
        CloseOutput(&out, false);
        std::fprintf(stderr, "mp3decode: cannot write %s: %s%s\n", outName, std::strerror(why),
                     out.renamed ? ": nothing kept" : "");
        return 1;
    }
    if (!CloseOutput(&out, true)) {
        std::fprintf(stderr, "mp3decode: cannot write %s: %s%s\n", outName, std::strerror(errno),
                     out.renamed ? ": nothing kept" : "");
        return 1;
    }
    std::fprintf(stderr, "mp3decode: %d frames, %d Hz, %d channels (%s kernels)\n", frames,
                 format.sampleRate, format.channels, Kernels->name);
    if (unusable + lost > 0) {
        std::fprintf(stderr,
                     "mp3decode: %llu unusable frames and %llu lost to damage written as "
                     "silence of their length\n",
                     static_cast<unsigned long long>(unusable),
                     static_cast<unsigned long long>(lost));
    }
    if (otherFormat > 0) {
        std::fprintf(stderr,
                     "mp3decode: %llu frames of another rate or channel count (the first of them "
                     "%d Hz, %d channels) written as silence of their length\n",
                     static_cast<unsigned long long>(otherFormat), otherSeen.sampleRate,
                     otherSeen.channels);
    }
    return 0;
}
