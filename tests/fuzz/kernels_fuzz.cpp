// kernels_fuzz.cpp - libFuzzer target over the decoder's vector kernels: the
// input chooses a kernel and its parameters and fills its inputs (repeated
// to the arrays' length), and every kernel set this processor runs must give
// what the scalar set gives, to the bit. The kernels are built into this
// target with coverage (the disc library's copies have none), so the fuzzer
// is steered through the vector code's branches: counts, offsets, block
// types, saturation.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mp3/decoder.h"
#include "mp3/imdct.h"
#include "mp3/kernels.h"

namespace {

// Fills bytes of out from the input, repeated; zeros when the input is empty.
void Fill(void* out, size_t bytes, const uint8_t* data, size_t size) {
    uint8_t* p = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < bytes; i++) p[i] = size ? data[i % size] : 0;
}

} // namespace

// Runs the chosen kernel of every set on the same input; traps on a difference.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = CreateDecoder() != nullptr; // builds the tables the kernels read
    if (!ready || size < 2 || size > 8192) return 0;
    const uint8_t op = data[0], param = data[1];
    data += 2, size -= 2;
    int32_t count = 0;
    const DecoderKernels* const* sets = AllKernelSets(&count);
    const DecoderKernels* scalar = sets[0];
    // Kernels 0..5; 6 and 7 pick one of the first four.
    const int kernel = (op & 7) < 6 ? (op & 7) : (op & 3);
    switch (kernel) {
    case 0: { // windowed sums of one slot, at any of the 16 ring offsets
        static int16_t history[1024];
        Fill(history, sizeof history, data, size);
        const int32_t offset = (param & 15) * 32;
        uint32_t expected[32], got[32];
        scalar->windowSums(history, offset, expected);
        for (int32_t s = 1; s < count; s++) {
            if (!KernelSetRuns(sets[s])) continue;
            sets[s]->windowSums(history, offset, got);
            if (std::memcmp(got, expected, sizeof got) != 0) __builtin_trap();
        }
        break;
    }
    case 1: { // the DCT of 1 to 8 slots; subband samples within the decoder's 24 bits
        static int32_t samples[8][32];
        Fill(samples, sizeof samples, data, size);
        for (auto& slot : samples) {
            for (int32_t& v : slot) v >>= 8;
        }
        const int32_t slots = 1 + (param & 7);
        int16_t expected[8][32], got[8][32];
        scalar->dctSlots(samples, slots, expected);
        for (int32_t s = 1; s < count; s++) {
            if (!KernelSetRuns(sets[s])) continue;
            std::memset(got, 0x5A, sizeof got);
            sets[s]->dctSlots(samples, slots, got);
            if (std::memcmp(got, expected, sizeof(int16_t) * 32 * slots) != 0) __builtin_trap();
        }
        break;
    }
    case 2: { // alias reduction over 1 to 31 boundaries, any line values
        static int32_t lines[576], expected[576], got[576];
        Fill(lines, sizeof lines, data, size);
        const int32_t boundaries = 1 + param % 31;
        std::memcpy(expected, lines, sizeof lines);
        scalar->reduceAliasing(expected, boundaries);
        for (int32_t s = 1; s < count; s++) {
            if (!KernelSetRuns(sets[s])) continue;
            std::memcpy(got, lines, sizeof lines);
            sets[s]->reduceAliasing(got, boundaries);
            if (std::memcmp(got, expected, sizeof got) != 0) __builtin_trap();
        }
        break;
    }
    case 4: { // error-feedback rounding of any sums from any carry, stride 1 or 2
        static uint32_t acc[32];
        int32_t carryIn = 0;
        Fill(acc, sizeof acc, data, size);
        Fill(&carryIn, sizeof carryIn, data + (size > 4 ? 4 : 0), size > 4 ? size - 4 : size);
        const int32_t stride = 1 + (param & 1);
        int16_t expected[64], got[64];
        std::memset(expected, 0x5A, sizeof expected);
        int32_t expectedCarry = carryIn;
        scalar->roundSums(acc, &expectedCarry, expected, stride);
        for (int32_t s = 1; s < count; s++) {
            if (!KernelSetRuns(sets[s])) continue;
            std::memset(got, 0x5A, sizeof got);
            int32_t c = carryIn;
            sets[s]->roundSums(acc, &c, got, stride);
            if (std::memcmp(got, expected, sizeof got) != 0 || c != expectedCarry) __builtin_trap();
        }
        break;
    }
    case 5: { // short-block IMDCT of subbands first..count-1 through any line order
        static int32_t input[576 * 2];
        Fill(input, sizeof input, data, size);
        const int32_t rate = (param >> 5) % 9;
        const int32_t mixed = (param >> 4) & 1;
        const int32_t first = mixed ? 2 : 0;
        const int32_t subbands = first + 1 + (param & 15) * (31 - first) / 15;
        const ShortLineOrder* order = &CodedLineOrders[rate][mixed];
        static int32_t lines[576], overlap[576];
        std::memcpy(lines, input, sizeof lines);
        std::memcpy(overlap, input + 576, sizeof overlap);
        // The subbands from count on read silent lines, as above the decoder's limit.
        for (int32_t p = 18 * subbands; p < 576; p++) lines[order->line[p]] = 0;
        static int32_t eo[576], es[18][32];
        std::memcpy(eo, overlap, sizeof eo);
        std::memset(es, 0, sizeof es);
        const int32_t done = scalar->imdctShort(lines, order, eo, first, subbands, es);
        for (int32_t j = done; j < 32; j++) {
            for (int t = 0; t < 18; t++) {
                es[t][j] = eo[18 * j + t];
                eo[18 * j + t] = 0;
            }
        }
        for (int32_t s = 1; s < count; s++) {
            if (!KernelSetRuns(sets[s])) continue;
            static int32_t o[576], slots[18][32];
            std::memcpy(o, overlap, sizeof o);
            std::memset(slots, 0, sizeof slots);
            const int32_t did = sets[s]->imdctShort(lines, order, o, first, subbands, slots);
            if (did < subbands || did > 32) __builtin_trap();
            for (int32_t j = did; j < 32; j++) {
                for (int t = 0; t < 18; t++) {
                    slots[t][j] = o[18 * j + t];
                    o[18 * j + t] = 0;
                }
            }
            if (std::memcmp(slots, es, sizeof slots) != 0) __builtin_trap();
            if (std::memcmp(o, eo, sizeof o) != 0) __builtin_trap();
        }
        break;
    }
    default: { // long-block IMDCT of 1 to 32 subbands, block types 0, 1 and 3
        static int32_t input[576 * 2];
        Fill(input, sizeof input, data, size);
        const int32_t subbands = 1 + (param & 31);
        const int32_t blockType = (param >> 5) % 3 == 0 ? 0 : ((param >> 5) % 3 == 1 ? 1 : 3);
        int32_t lines[576], overlap[576];
        std::memcpy(lines, input, sizeof lines);
        std::memcpy(overlap, input + 576, sizeof overlap);
        // The subbands from count on are silent, as above the decoder's limit.
        for (int32_t i = 18 * subbands; i < 576; i++) lines[i] = 0;
        // A set may transform silent subbands too; they must then come out
        // as the silent path gives them: the overlap, and a zeroed overlap.
        static int32_t el[576], eo[576], es[18][32];
        std::memcpy(el, lines, sizeof el);
        std::memcpy(eo, overlap, sizeof eo);
        const int32_t done = scalar->imdctLong(el, eo, subbands, blockType, es);
        for (int32_t j = done; j < 32; j++) {
            for (int t = 0; t < 18; t++) {
                es[t][j] = eo[18 * j + t];
                eo[18 * j + t] = 0;
            }
        }
        for (int32_t s = 1; s < count; s++) {
            if (!KernelSetRuns(sets[s])) continue;
            static int32_t l[576], o[576], slots[18][32];
            std::memcpy(l, lines, sizeof l);
            std::memcpy(o, overlap, sizeof o);
            const int32_t did = sets[s]->imdctLong(l, o, subbands, blockType, slots);
            if (did < subbands || did > 32) __builtin_trap();
            for (int32_t j = did; j < 32; j++) {
                for (int t = 0; t < 18; t++) {
                    slots[t][j] = o[18 * j + t];
                    o[18 * j + t] = 0;
                }
            }
            if (std::memcmp(slots, es, sizeof slots) != 0) __builtin_trap();
            if (std::memcmp(o, eo, sizeof o) != 0) __builtin_trap();
        }
        break;
    }
    }
    return 0;
}
