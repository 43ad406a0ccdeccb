// Decoder throughput: whole frames of a stream through FindAndDecodeFrame,
// and each stage with a vector form alone, once per kernel set the processor
// runs: synthesis per slot (DCT, windowing, output), the DCT of eight slots,
// the hybrid filterbank (alias reduction and IMDCT) per long-block granule,
// the short-block IMDCT per granule, and Huffman decoding per granule.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "mp3/decoder.h"
#include "mp3/huffman.h"
#include "mp3/imdct.h"
#include "mp3/kernels.h"
#include "mp3/requantise.h"
#include "mp3/side_info.h"
#include "mp3/synthesis.h"

namespace {

// The stream to decode: BENCH_STREAM if set, else a made joint-stereo stream.
std::vector<uint8_t> LoadStream() {
    const char* path = std::getenv("BENCH_STREAM");
    const std::string file =
        path ? path : std::string(BENCH_DATA_DIR) + "/mp3/mpeg1-44100-joint.mp3";
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Decodes the whole stream once per iteration.
void DecodeStream(benchmark::State& state, const DecoderKernels* set) {
    const std::vector<uint8_t> data = LoadStream();
    Mp3Decoder* decoder = CreateDecoder();
    if (data.empty() || !decoder) {
        state.SkipWithError("no stream or no decoder");
        return;
    }
    Kernels = set;
    static int16_t pcm[2304];
    int64_t samples = 0;
    int32_t sampleRate = 44100;
    for (auto _ : state) {
        std::memset(decoder, 0, sizeof *decoder);
        int32_t position = 0;
        for (;;) {
            int32_t pcmBytes = -1;
            const int32_t consumed = FindAndDecodeFrame(
                decoder, data.data() + position, static_cast<int32_t>(data.size()) - position, pcm,
                &pcmBytes, nullptr);
            if (consumed < 0) break;
            position += consumed;
            if (pcmBytes > 0) samples += pcmBytes / (2 * decoder->channelCount);
        }
        sampleRate = decoder->sampleRate;
        benchmark::DoNotOptimize(pcm);
    }
    // Real-time factor: seconds of audio per second of decoding.
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(samples) / sampleRate, benchmark::Counter::kIsRate);
}

// Subband samples of a loud signal, 15 fraction bits.
void FillSamples(int32_t (*samples)[32], int32_t slots, uint32_t seed) {
    std::mt19937 random(seed);
    for (int32_t t = 0; t < slots; t++) {
        for (int k = 0; k < 32; k++) samples[t][k] = static_cast<int32_t>(random() % 16384) - 8192;
    }
}

// One frame's synthesis of one channel (36 slots), reported per slot.
void SynthesisPerSlot(benchmark::State& state, const DecoderKernels* set) {
    CreateDecoder();
    Kernels = set;
    static int32_t samples[36][32];
    FillSamples(samples, 36, 1);
    static int16_t history[1024] = {}, out[36 * 64];
    int32_t offset = 0, carry = 0;
    for (auto _ : state) {
        SynthesizeSlots(samples, 36, history, &offset, &carry, out, 2);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * 36);
}

// The DCT of eight slots, reported per slot.
void DctPerSlot(benchmark::State& state, const DecoderKernels* set) {
    CreateDecoder();
    static int32_t samples[8][32];
    FillSamples(samples, 8, 2);
    static int16_t out[8][32];
    for (auto _ : state) {
        set->dctSlots(samples, 8, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * 8);
}

// Alias reduction and IMDCT of one long-block granule with all 32 subbands sounding.
void ImdctPerGranule(benchmark::State& state, const DecoderKernels* set) {
    CreateDecoder();
    Kernels = set;
    ChannelGranule* granule = &ChannelGranules[0][0];
    std::memset(granule, 0, sizeof *granule);
    std::vector<int32_t> lines(576);
    std::mt19937 random(3);
    for (int32_t& v : lines) v = static_cast<int32_t>(random() % (1 << 20)) - (1 << 19);
    static int32_t slots[18][32], overlap[576];
    for (auto _ : state) {
        std::memcpy(granule->SpectralLines, lines.data(), sizeof granule->SpectralLines);
        ReduceAliasing(granule);
        HybridFilter(granule, slots, overlap);
        benchmark::DoNotOptimize(slots);
    }
    state.SetItemsProcessed(state.iterations());
}

// IMDCT of one short-block granule in coded order with all 32 subbands
// sounding (the reordering folded into the transform's reads).
void ShortImdctPerGranule(benchmark::State& state, const DecoderKernels* set) {
    Mp3Decoder* decoder = CreateDecoder();
    Kernels = set;
    decoder->sampleRateIndex = 0;
    ChannelGranule* granule = &ChannelGranules[0][0];
    std::memset(granule, 0, sizeof *granule);
    granule->block_type = 2;
    std::vector<int32_t> lines(576);
    std::mt19937 random(4);
    for (int32_t& v : lines) v = static_cast<int32_t>(random() % (1 << 20)) - (1 << 19);
    static int32_t slots[18][32], overlap[576];
    for (auto _ : state) {
        std::memcpy(granule->SpectralLines, lines.data(), sizeof granule->SpectralLines);
        HybridFilterCodedOrder(decoder, granule, slots, overlap);
        benchmark::DoNotOptimize(slots);
    }
    state.SetItemsProcessed(state.iterations());
}

// Appends the low n bits of value to bytes (most significant first) at *bits.
void Put(std::vector<uint8_t>* bytes, int32_t* bits, uint32_t value, int n) {
    for (int i = n - 1; i >= 0; i--) {
        if (*bits % 8 == 0) bytes->push_back(0);
        if ((value >> i) & 1) bytes->back() |= static_cast<uint8_t>(0x80 >> (*bits % 8));
        (*bits)++;
    }
}

// Huffman decoding of one granule: 200 pairs of table 24 with 4 linbits, then
// count1 quadruples, at one exponent.
void HuffmanPerGranule(benchmark::State& state, const DecoderKernels* set) {
    Mp3Decoder* decoder = CreateDecoder();
    Kernels = set;
    std::mt19937 random(4);
    std::vector<uint8_t> bytes;
    int32_t bits = 0;
    const HuffmanCodeTable& table = HuffmanCodeTables[15];
    for (int pair = 0; pair < 200; pair++) {
        // Mostly small values, as in music; now and then a large one.
        const int x = static_cast<int>(random() % 6) + (random() % 16 == 0 ? 10 : 0);
        const int y = static_cast<int>(random() % 4);
        Put(&bytes, &bits, table.code[x * 16 + y], table.length[x * 16 + y]);
        for (int v : {x, y}) {
            if (v == 15) Put(&bytes, &bits, random() & 15, 4);
            if (v) Put(&bytes, &bits, random() & 1, 1);
        }
    }
    for (int quad = 0; quad < 30; quad++) {
        const int v = static_cast<int>(random() % 16);
        Put(&bytes, &bits, Count1CodeWords[0][v], Count1CodeLengths[0][v]);
        for (int b = 0; b < 4; b++) {
            if (v & (8 >> b)) Put(&bytes, &bits, random() & 1, 1);
        }
    }
    const int32_t end = bits;
    bytes.resize(bytes.size() + 16, 0);
    ChannelGranule* granule = &ChannelGranules[0][0];
    std::memset(granule, 0, sizeof *granule);
    granule->regionPairs[0] = 200;
    granule->table_select[0] = 26; // directory entry 15, 4 linbits
    for (int i = 0; i < 576; i++) ExponentScratch[i] = 380;
    for (auto _ : state) {
        InitBitReader(&decoder->mainReader, bytes.data(), end, static_cast<int32_t>(bytes.size()));
        decoder->frameReader = BitReader{};
        if (DecodeSpectrum(decoder, granule, end) != 0) {
            state.SkipWithError("the granule did not decode");
            return;
        }
        benchmark::DoNotOptimize(granule->SpectralLines);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Registers every benchmark once per kernel set this processor runs (Huffman once).
int main(int argc, char** argv) {
    CreateDecoder();
    int32_t count = 0;
    const DecoderKernels* const* sets = AllKernelSets(&count);
    for (int32_t i = 0; i < count; i++) {
        const DecoderKernels* set = sets[i];
        if (!KernelSetRuns(set)) continue;
        const std::string name = set->name;
        benchmark::RegisterBenchmark(("DecodeStream/" + name).c_str(), DecodeStream, set)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("SynthesisPerSlot/" + name).c_str(), SynthesisPerSlot, set);
        benchmark::RegisterBenchmark(("DctPerSlot/" + name).c_str(), DctPerSlot, set);
        benchmark::RegisterBenchmark(("ImdctPerGranule/" + name).c_str(), ImdctPerGranule, set);
        benchmark::RegisterBenchmark(("ShortImdctPerGranule/" + name).c_str(), ShortImdctPerGranule,
                                     set);
    }
    // Huffman decoding has no vector form: the same in every set.
    benchmark::RegisterBenchmark("HuffmanPerGranule", HuffmanPerGranule, Kernels);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
