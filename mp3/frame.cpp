// MP3 decoder, frame assembly: creation and one-time table set-up, frame
// search (header decoding is in header.cpp), and each frame's way through the stages below it
// (side information, bit reservoir, scale factors, Huffman decoding,
// requantisation and stereo, IMDCT, synthesis), with the band magnitudes.

#include "mp3/decoder.h"

#include <cstdlib>
#include <cstring>

#include "mp3/huffman.h"
#include "mp3/imdct.h"
#include "mp3/kernels.h"
#include "mp3/requantise.h"
#include "mp3/reservoir.h"
#include "mp3/side_info.h"
#include "mp3/synthesis.h"

Mp3Decoder* Decoder = nullptr;

// Set once every process-wide table has been built.
static bool TablesReady = false;

// >> tables

// Builds every process-wide table in order; false when an allocation failed.
static bool BuildTables() {
    BuildSynthesisWindow();
    if (!BuildHuffmanLookupTables()) return false;
    BuildLongBandStart();
    if (!BuildPowerTables()) return false;
    BuildIntensityRatios();
    BuildAliasCoefficients();
    BuildImdctWindows();
    ChooseKernels();
    return true;
}

// >> interface

// Builds the tables on first use (again after a failed attempt) and makes a zeroed decoder.
Mp3Decoder* CreateDecoder() {
    if (!TablesReady) {
        if (!BuildTables()) return nullptr;
        TablesReady = true;
    }
    Mp3Decoder* decoder = static_cast<Mp3Decoder*>(std::calloc(1, sizeof(Mp3Decoder)));
    if (decoder) Decoder = decoder;
    return decoder;
}

// Searches for a header, checks the frame is complete, decodes it.
int32_t FindAndDecodeFrame(Mp3Decoder* decoder, const uint8_t* input, int32_t bytes, void* pcm,
                           int32_t* pcmBytes, int32_t* magnitudes) {
    const uint8_t* p = input;
    int32_t n = bytes;
    int32_t skipped = 0;
    for (;;) {
        if (n < 4) return -1;
        const uint32_t h =
            (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
        // A free-format header gives no frame length: it is not a header
        // here, and the search goes on (frameBytes stays -1 if nothing follows).
        if (IsFrameHeader(h) && ParseHeader(decoder, h) == 0) break;
        p++;
        n--;
        skipped++;
    }
    if (decoder->frameBytes <= 0 || decoder->frameBytes > n) return -1;
    const int32_t written = DecodeFrame(decoder, p, decoder->frameBytes, n, pcm, magnitudes);
    if (written >= 0 && pcmBytes) *pcmBytes = written;
    decoder->frameBytes += skipped;
    return decoder->frameBytes;
}

// >> frame assembly

// Rounded mean magnitude of each subband over the slots and channels.
void ComputeBandMagnitudes(const Mp3Decoder* decoder, int32_t slots, int32_t* magnitudes) {
    const int32_t n = slots * decoder->channelCount;
    for (int i = 0; i < 32; i++) {
        // 64-bit sum: with valid streams it never leaves 32 bits; a hostile
        // stream's huge samples read as a full-scale band instead of wrapping.
        int64_t s = 0;
        for (int c = 0; c < decoder->channelCount; c++) {
            for (int t = 0; t < slots; t++) {
                const int64_t v = decoder->subbandSamples[c][t][i];
                s += v < 0 ? -v : v;
            }
        }
        const int64_t mean = (s + n / 2) / n;
        magnitudes[i] = mean > 32767 ? 32767 : static_cast<int32_t>(mean);
    }
}

// What DecodeLayer3 returns for a frame whose main data begins in bytes the
// reservoir does not hold.
constexpr int32_t MAIN_DATA_MISSING = -2;

// Side information, main-data positioning, then every granule through all
// stages. Returns the time slots produced (36 or 18), -1 when the frame's data
// is unusable, or MAIN_DATA_MISSING.
static int32_t DecodeLayer3(Mp3Decoder* decoder) {
    const int32_t channels = decoder->channelCount;
    const int32_t granules = decoder->lowSamplingFrequency ? 1 : 2;

    int32_t mainDataBegin;
    if (!ReadSideInfo(decoder, &mainDataBegin)) return -1;
    if (!BeginMainData(decoder, mainDataBegin)) return MAIN_DATA_MISSING;

    for (int g = 0; g < granules; g++) {
        for (int c = 0; c < channels; c++) {
            ChannelGranule* gc = &ChannelGranules[c][g];
            // Scale factors are plain reads: past the reservoir's end its
            // look-ahead bytes supply the bits, and the Huffman decoder's first
            // position check moves on to the frame's own data.
            const int32_t start = decoder->mainReader.bitPos;
            ReadScaleFactors(decoder, c, g);
            ComputeExponents(decoder, gc);
            if (DecodeSpectrum(decoder, gc, start + gc->part2_3_length) < 0) return -1;
        }
        if (channels == 2) ProcessStereo(decoder, &ChannelGranules[0][g], &ChannelGranules[1][g]);
        for (int c = 0; c < channels; c++) {
            ChannelGranule* gc = &ChannelGranules[c][g];
            // Short bands stay in coded order: the short transform reads them interleaved.
            ReduceAliasing(gc);
            HybridFilterCodedOrder(decoder, gc, &decoder->subbandSamples[c][18 * g],
                                   decoder->imdctOverlap[c]);
        }
    }
    return 18 * granules;
}

// Decodes one complete frame: Layer III data, reservoir upkeep, magnitudes, synthesis.
int32_t DecodeFrame(Mp3Decoder* decoder, const uint8_t* frame, int32_t length, int32_t available,
                    void* pcm, int32_t* magnitudes) {
    if (length < 4 || available < length) return -1;
    InitBitReader(&decoder->mainReader, frame + 4, (length - 4) * 8, available - 4);
    decoder->frameReader = BitReader{};
    if (decoder->crcPresent) SkipBits(&decoder->mainReader, 16);

    const int32_t slots = DecodeLayer3(decoder);
    if (slots == MAIN_DATA_MISSING) {
        // Nothing of the frame can be decoded. The bytes held and its own
        // main data are what the next frames reach back into; the
        // filterbanks go on as after silence of its length, so the next
        // frame starts from no overlap and no history.
        KeepReservoirUndecoded(decoder, frame, length);
        std::memset(decoder->imdctOverlap, 0, sizeof decoder->imdctOverlap);
        std::memset(decoder->synthesisHistory, 0, sizeof decoder->synthesisHistory);
        return -1;
    }
    KeepReservoir(decoder, frame, length, slots);
    if (slots < 0) return -1;

    if (magnitudes) ComputeBandMagnitudes(decoder, slots, magnitudes);
    const int32_t channels = decoder->channelCount;
    int16_t* out = static_cast<int16_t*>(pcm);
    for (int c = 0; c < channels; c++) {
        SynthesizeSlots(decoder->subbandSamples[c], slots, decoder->synthesisHistory[c],
                        &decoder->synthesisOffset[c], &decoder->roundingCarry, out + c, channels);
    }
    return slots * channels * 64;
}
