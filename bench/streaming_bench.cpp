// streaming_bench.cpp - the streaming thread's work for one block: decode one
// frame with the real decoder, analyse it, ramp it. The time of one iteration
// is the time of one block, to hold against its real-time budget: a block
// plays 1152 pairs at 44100 Hz, 26.1 ms (38.3 blocks a second), and 16 of
// them are buffered. The stream is a lame-made 128 kbit/s joint-stereo MP3.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/levels.h"
#include "audio/sound.h"
#include "mp3/decoder.h"

namespace {

// Zeroed bytes after the stream, as the track image keeps them.
constexpr size_t PADDING = 4096;

// The benchmark's stream followed by its padding; empty when it cannot be read.
std::vector<uint8_t> LoadStream() {
    std::ifstream in(STREAMING_BENCH_STREAM, std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    if (!bytes.empty()) bytes.resize(bytes.size() + PADDING, 0);
    return bytes;
}

// Starts the stream again, as a restart does, once playback has ended.
void Rewind(const std::vector<uint8_t>& stream) {
    if (PlaybackCursor.position.load(std::memory_order_relaxed)) return;
    std::memset((void*)AudioStream.decoder, 0, sizeof(Mp3Decoder));
    PlaybackCursor.remaining.store((int32_t)(stream.size() - PADDING));
    PlaybackCursor.position.store(stream.data());
}

// Fills one block per iteration; fading sets a ramp running in every block.
void FillOneBlock(benchmark::State& state, bool fading) {
    std::vector<uint8_t> stream = LoadStream();
    AudioStream.decoder = CreateDecoder();
    if (stream.empty() || !AudioStream.decoder) {
        state.SkipWithError("no stream or no decoder");
        return;
    }
    AudioStream.frameInfo.pcmBytes = SOUND_BLOCK_BYTES;
    BuildDecibelTable();
    PlaybackCursor.position.store(nullptr);
    FadeRamp.level.store(65536);
    FadeRamp.step.store(1);
    std::vector<uint8_t> block(SOUND_BLOCK_BYTES);
    for (auto _ : state) {
        Rewind(stream);
        if (fading) {
            FadeRamp.level.store(65536);
            FadeRamp.step.store(-6);
        }
        FillBlocks(block.data(), SOUND_BLOCK_BYTES);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations()); // blocks: 38.3 a second keep up
}

// A block at full volume: decode and analyse.
void BM_FillBlockFullVolume(benchmark::State& state) {
    FillOneBlock(state, false);
}
BENCHMARK(BM_FillBlockFullVolume);

// A block during a fade-out: decode, analyse and ramp every pair.
void BM_FillBlockFading(benchmark::State& state) {
    FillOneBlock(state, true);
}
BENCHMARK(BM_FillBlockFading);

// The analysis alone: 32 table look-ups and the 72-point waveform.
void BM_AnalyseFrame(benchmark::State& state) {
    BuildDecibelTable();
    std::vector<int16_t> samples(2304);
    for (size_t i = 0; i < samples.size(); i++) samples[i] = (int16_t)(i * 37);
    for (auto _ : state) {
        AnalyseFrame(samples.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AnalyseFrame);

} // namespace
