// Decoder throughput: whole frames of a reference stream through
// FindAndDecodeFrame, and the synthesis filterbank alone, in audio seconds
// decoded per second of work.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mp3/decoder.h"
#include "mp3/synthesis.h"

namespace {

// The stream to decode: BENCH_STREAM if set, else a joint-stereo reference stream.
std::vector<uint8_t> LoadStream() {
    const char* path = std::getenv("BENCH_STREAM");
    const std::string file = path ? path : std::string(BENCH_DATA_DIR) + "/vectors/l3-sin1k0db.bit";
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Decodes the whole stream once per iteration.
void BM_DecodeStream(benchmark::State& state) {
    const std::vector<uint8_t> data = LoadStream();
    Mp3Decoder* decoder = CreateDecoder();
    if (data.empty() || !decoder) {
        state.SkipWithError("no stream or no decoder");
        return;
    }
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
BENCHMARK(BM_DecodeStream)->Unit(benchmark::kMillisecond);

// One synthesis slot (DCT, windowing, error feedback) of one channel.
void BM_SynthesizeSlot(benchmark::State& state) {
    CreateDecoder();
    int16_t history[1024] = {};
    int32_t offset = 0, carry = 0;
    int16_t out[64];
    int32_t samples[32];
    int32_t step = 0;
    for (auto _ : state) {
        for (int k = 0; k < 32; k++) samples[k] = ((step + k * 37) & 4095) - 2048;
        step++;
        SynthesizeSlot(samples, history, &offset, &carry, out, 2);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SynthesizeSlot);

} // namespace

BENCHMARK_MAIN();
