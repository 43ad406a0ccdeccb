// file_fuzz.cpp - libFuzzer target over whole files as users have them, built
// from a short description in the input, so that a few bytes reach files of
// megabytes: leading ID3v2 tags (v2.3 or v2.4, a footer, a size stored as a
// plain number, cover pictures up to 8 MB full of sync-like words), zero
// padding, then runs of real frames (a stream made with lame, looped),
// damaged headers, junk, a cut-off last frame and an ID3v1 tag, in any order.
// What a user would check, checked:
//   - the decode as mp3decode finds the frames (tags skipped, false syncs
//     refused, the reservoir dropped at a gap) of the file with its tags
//     equals the decode of the same file without them, and so does the
//     disc's index (frames, gaps, sections, end, relative to the first frame);
//   - no sample of the disc's playback (the sound path's fill loop over the
//     indexed image) nor of the decode is louder than the music itself: a
//     damaged frame or junk gives silence, never a click.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/levels.h"
#include "audio/sound.h"
#include "common/shared_values.h"
#include "mp3/decoder.h"
#include "tests/support/tagged_files.h"
#include "track/track_index.h"

namespace {

// Reports which check failed, then stops as a crash.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "file_fuzz: %s\n", what);
    __builtin_trap();
}

using Bytes = std::vector<uint8_t>;

// The frames of the stream the files are made of, and how loud its music is.
struct Pool {
    std::vector<Bytes> frames; // every frame of the stream, in order
    int32_t peak = 0;          // the largest magnitude of its decode, looped once
};
Pool Music;

// At most this many frames in one file: a file stays quick to decode (a
// frame costs about 0.3 ms under the sanitizers, and each file is decoded
// three times). Its megabytes come from tags, padding and junk.
constexpr int32_t MAX_FRAMES = 64;

// The decode of bytes as mp3decode finds its frames: the samples of every
// walked frame, silence for an unusable one.
std::vector<int16_t> DecodeAsCommand(const Bytes& file) {
    Mp3Decoder* decoder = Decoder;
    std::memset(decoder, 0, sizeof *decoder);
    std::vector<int16_t> out;
    static int16_t pcm[2304];
    const int32_t size = static_cast<int32_t>(file.size());
    FrameWalk walk;
    for (StartFrameWalk(&walk, file.data(), LengthWithoutId3v1(file.data(), size),
                        Layer3FrameLength);
         walk.offset >= 0; StepFrameWalk(&walk)) {
        if (walk.gapFrom >= 0) DropReservoir(decoder);
        int32_t pcmBytes = -1;
        const int32_t consumed = FindAndDecodeFrame(
            decoder, file.data() + walk.offset, walk.length - walk.offset, pcm, &pcmBytes, nullptr);
        if (consumed != walk.frameBytes) break;
        const int32_t samples =
            pcmBytes > 0 ? pcmBytes / 2
                         : (decoder->lowSamplingFrequency ? 576 : 1152) * decoder->channelCount;
        if (pcmBytes <= 0) std::memset(pcm, 0, sizeof pcm);
        out.insert(out.end(), pcm, pcm + samples);
    }
    return out;
}

// The disc's index of an image, relative to its first frame.
struct IndexSummary {
    int32_t frames, end, gaps;
    int32_t sections[SECTION_COUNT];
    int32_t firstGap[2];
    bool operator==(const IndexSummary&) const = default;
};

// Indexes file as the loader does (an exact-size copy with the image's
// zeroed padding) and, when playing, plays it at full volume through the fill
// loop; the summary, and the loudest sample played.
IndexSummary IndexAndPlay(const Bytes& file, bool playing, int32_t* loudest) {
    // Playing reads past the image's end into its padding; indexing does not.
    Bytes image;
    if (playing) {
        image.reserve(file.size() + TRACK_PADDING_BYTES);
        image = file;
        image.resize(file.size() + TRACK_PADDING_BYTES, 0);
    }
    TrackImage = {playing ? image.data() : const_cast<uint8_t*>(file.data()),
                  static_cast<int32_t>(file.size())};
    IndexTrackImage(nullptr);
    IndexSummary summary = {};
    const int32_t first = SectionTable[0].byteOffset;
    summary.frames = TotalFrames;
    summary.end = TotalFrames ? TrackEnd - first : 0;
    summary.gaps = TrackGapCount;
    for (int k = 0; k < SECTION_COUNT; k++)
        summary.sections[k] =
            SectionTable[k].startFrame < TotalFrames ? SectionTable[k].byteOffset - first : -1;
    if (TrackGapCount > 0) {
        summary.firstGap[0] = TrackGaps[0].damagedOffset - first;
        summary.firstGap[1] = TrackGaps[0].resumeOffset - first;
    }
    if (playing && TotalFrames > 0) {
        std::memset(AudioStream.decoder, 0, sizeof(Mp3Decoder));
        AudioStream.frameInfo.pcmBytes = SOUND_BLOCK_BYTES;
        FadeRamp.level.store(65536);
        FadeRamp.step.store(1);
        FadeRamp.fadeInStep.store(1);
        KeepRunning.store(1);
        RequestRestart(0, 0, TrackImage.data + first, TrackEnd - first, 0);
        static int16_t block[SOUND_BLOCK_BYTES / 2];
        for (int32_t i = 0; i < TotalFrames + 8; i++) {
            FillBlocks(reinterpret_cast<uint8_t*>(block), SOUND_BLOCK_BYTES);
            if (!PlayingPosition()) break;
            for (int16_t v : block) *loudest = std::max(*loudest, std::abs(int32_t{v}));
        }
        RequestRestart(0, 0, nullptr, 0, 0);
        FillBlocks(reinterpret_cast<uint8_t*>(block), SOUND_BLOCK_BYTES);
    }
    TrackImage = {nullptr, 0};
    return summary;
}

// The largest cover picture a description asks for.
constexpr size_t MAX_PICTURE = 31 * 262144u + 255 * 257u;
// At most this many bytes of pictures, and of padding and junk each, in one
// file: up to about 11 MB in all, so that each input stays quick.
constexpr size_t MAX_PICTURES = 7u << 20;
constexpr size_t MAX_FILLER = 2u << 20;

// A cover-picture frame of bytes bytes (PictureFrame's, cut from one made once).
Bytes CoverFrame(size_t bytes) {
    static const Bytes largest = PictureFrame(MAX_PICTURE);
    const size_t head = largest.size() - MAX_PICTURE; // frame header, type, description
    Bytes frame(largest.begin(), largest.begin() + static_cast<std::ptrdiff_t>(head + bytes));
    const uint32_t n = static_cast<uint32_t>(frame.size() - 10);
    for (int i = 0; i < 4; i++) frame[4 + i] = static_cast<uint8_t>(n >> (24 - 8 * i));
    return frame;
}

// Reads the stream the files are made of, once.
bool ReadMusic() {
    const Bytes stream = FileBytes(FUZZ_STREAM);
    const int32_t length = LengthWithoutId3v1(stream.data(), static_cast<int32_t>(stream.size()));
    FrameWalk walk;
    for (StartFrameWalk(&walk, stream.data(), length, MpegFrameLength); walk.offset >= 0;
         StepFrameWalk(&walk)) {
        if (walk.gapFrom >= 0 || walk.offset + walk.frameBytes > length) break;
        Music.frames.emplace_back(stream.begin() + walk.offset,
                                  stream.begin() + walk.offset + walk.frameBytes);
    }
    if (Music.frames.size() * 2 < static_cast<size_t>(MAX_FRAMES)) return false;
    // Files loop the stream (a file has fewer frames than two rounds of it):
    // where the last frame meets the first, their overlap sounds too.
    Bytes all;
    for (int round = 0; round < 2; round++) {
        for (const Bytes& frame : Music.frames) all.insert(all.end(), frame.begin(), frame.end());
    }
    for (int16_t v : DecodeAsCommand(all)) Music.peak = std::max(Music.peak, std::abs(int32_t{v}));
    return Music.peak > 0;
}

// The file an input describes: the leading part (tags, padding) and the rest.
struct Described {
    Bytes leading, rest;
    bool plainAtEnd = false; // the last tag's size is stored as a plain number
};

// Builds the file from the description: pieces of an operation byte and
// two parameter bytes.
Described Describe(const uint8_t* data, size_t size) {
    Described file;
    int32_t frames = 0, next = 0; // frames written, the pool frame that comes next
    bool inRest = false, cut = false, id3v1 = false;
    size_t pictures = 0, filler = 0; // bytes of pictures, and of padding and junk
    auto appendRun = [&](int32_t count) {
        for (; count > 0 && frames < MAX_FRAMES; count--, frames++, next++) {
            const Bytes& frame = Music.frames[next % Music.frames.size()];
            file.rest.insert(file.rest.end(), frame.begin(), frame.end());
        }
    };
    // The rest begins: after a tag whose size is stored as a plain number,
    // with two frames, on which such a size is recognised.
    auto enterRest = [&]() {
        if (!inRest && file.plainAtEnd) appendRun(2);
        inRest = true;
    };
    auto appendFrames = [&](int32_t count) {
        enterRest();
        appendRun(count);
    };
    for (size_t i = 0; i + 3 <= size && !cut; i += 3) {
        const uint8_t op = data[i], a = data[i + 1], b = data[i + 2];
        switch (op & 7) {
        case 0: // a tag: version, footer, plain size, a picture of up to 8 MB
            if (!inRest) {
                const bool plain = (a & 4) != 0;
                Bytes body = TitleFrame("droneclerk mix");
                size_t picture = (a >> 3) * 262144u + b * 257u;
                if (pictures + picture > MAX_PICTURES) picture = 0;
                pictures += picture;
                if (picture) {
                    const Bytes cover = CoverFrame(picture);
                    body.insert(body.end(), cover.begin(), cover.end());
                }
                // A plain size is recognised by what it lands on (frames, a
                // tag, the end); a faulty writer's size that also reads as a
                // sync-safe one is a case of its own (tests/player/track_test.cpp).
                const uint32_t n = static_cast<uint32_t>(body.size());
                const bool syncSafeToo = ((n | n >> 8 | n >> 16 | n >> 24) & 0x80) == 0;
                const Bytes tag =
                    Id3v2Tag((a & 1) ? 4 : 3, body, plain && !syncSafeToo, (a & 3) == 3);
                file.leading.insert(file.leading.end(), tag.begin(), tag.end());
                file.plainAtEnd = plain && !syncSafeToo;
            }
            break;
        case 1: { // zero padding, up to 1 MB
            const size_t padding = std::min((size_t{a} << 8 | b) << 4, MAX_FILLER - filler);
            filler += padding;
            if (!inRest) file.leading.resize(file.leading.size() + padding, 0);
            break;
        }
        case 2: // a run of frames
            appendFrames(1 + (a & 31));
            break;
        case 3: { // a frame with a damaged header
            enterRest();
            if (frames >= MAX_FRAMES) break;
            const size_t at = file.rest.size();
            appendRun(1);
            uint8_t* header = file.rest.data() + at;
            switch (a & 3) {
            case 0:
                header[2] |= 0xF0;
                break; // bit-rate index 15
            case 1:
                header[2] |= 0x0C;
                break; // sampling-rate index 3
            case 2:
                header[1] &= 0xF9;
                break; // layer 0, reserved
            default:
                header[0] = b == 0xFF ? 0 : b;
                break;
            }
            break;
        }
        case 4: { // junk, with sync-like words in it
            enterRest();
            // No other 0xFF, no word at its start and none within a frame of
            // its end: a header right after a frame, or one whose successor
            // is the next real frame, is a frame by the walk's rule, and such
            // a junk frame is no fault here.
            const size_t bytes = std::min(1 + (size_t{a} << 8 | b), MAX_FILLER - filler);
            filler += bytes;
            Bytes junk = Junk(bytes, a * 256u + b);
            for (uint8_t& byte : junk) byte = byte == 0xFF ? 0x7F : byte;
            for (size_t k = 1 + b % 97; k + 1445 <= junk.size(); k += 131) {
                junk[k] = 0xFF, junk[k + 1] = 0xFB, junk[k + 2] = 0x90, junk[k + 3] = 0x44;
            }
            file.rest.insert(file.rest.end(), junk.begin(), junk.end());
            break;
        }
        case 5: { // the file ends inside a frame
            enterRest();
            const Bytes& frame = Music.frames[next % Music.frames.size()];
            file.rest.insert(file.rest.end(), frame.begin(), frame.begin() + a % frame.size());
            cut = true;
            break;
        }
        case 6:
            id3v1 = true;
            break;
        default: // many frames
            appendFrames(16 * (1 + (a & 3)));
            break;
        }
    }
    if (id3v1) {
        Bytes tag(128, ' ');
        tag[0] = 'T', tag[1] = 'A', tag[2] = 'G';
        file.rest.insert(file.rest.end(), tag.begin(), tag.end());
    }
    return file;
}

} // namespace

// Builds the described file; checks the decodes and the index with and without its tags.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        AudioStream.decoder = CreateDecoder();
        BuildDecibelTable();
        if (!AudioStream.decoder || !ReadMusic()) __builtin_trap();
        ready = true;
    }
    if (size > 96) return 0; // 32 pieces
    const Described file = Describe(data, size);
    const Bytes tagged = Joined(file.leading, file.rest);
    // FILE_FUZZ_WRITE=path keeps the file an input describes, to make a fixture of it.
    if (const char* path = std::getenv("FILE_FUZZ_WRITE")) WriteBytes(path, tagged);

    const std::vector<int16_t> withTags = DecodeAsCommand(tagged);
    if (!file.leading.empty() && withTags != DecodeAsCommand(file.rest))
        Fail("the decode with the tags differs from the decode without them");
    int32_t loudest = 0;
    for (int16_t v : withTags) loudest = std::max(loudest, std::abs(int32_t{v}));
    if (loudest > Music.peak + 2) Fail("a decoded sample is louder than the music");

    int32_t played = 0;
    const IndexSummary taggedIndex = IndexAndPlay(tagged, true, &played);
    const IndexSummary plainIndex = IndexAndPlay(file.rest, false, &played);
    if (!(taggedIndex == plainIndex)) Fail("the index with the tags differs from the one without");
    if (played > Music.peak + 2) Fail("a played sample is louder than the music");
    return 0;
}
