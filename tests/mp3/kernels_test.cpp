// The decoder's kernel sets against the scalar set, byte for byte: whole
// streams (every conformance stream and every made stream) decoded with each
// set this processor runs, and each kernel on edge inputs (saturated
// history and DCT values, wrapping sums, the largest carry, extreme lines).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mp3/decoder.h"
#include "mp3/imdct.h"
#include "mp3/kernels.h"
#include "mp3/synthesis.h"
#include "tests/support/mp3_test_util.h"

namespace {

// The sets this processor runs, other than scalar.
std::vector<const DecoderKernels*> VectorSets() {
    // The tables must exist before a test calls a kernel directly, and tests that never decode a
    // stream get them only through this call, so it comes first here.
    FreshDecoder(); // builds the tables
    int32_t count = 0;
    const DecoderKernels* const* sets = AllKernelSets(&count);
    std::vector<const DecoderKernels*> out;
    for (int32_t i = 0; i < count; i++) {
        // A set the processor cannot run must never reach the callers, because they call its
        // kernels without asking again. Where only the scalar set runs, the result is empty and
        // the comparison loops do nothing.
        if (std::strcmp(sets[i]->name, "scalar") != 0 && KernelSetRuns(sets[i])) {
            out.push_back(sets[i]);
        }
    }
    return out;
}

// The scalar set.
const DecoderKernels* ScalarSet() {
    int32_t count = 0;
    // Relies on the scalar set standing at index 0; ScalarRunsAndIsFirst checks that by name. The
    // count is required by the call but not needed here.
    return AllKernelSets(&count)[0];
}

// Restores the chosen set when a test ends.
struct KeepKernels {
    // Saved at construction, so the object has to be declared before the test first changes
    // Kernels.
    const DecoderKernels* saved = Kernels;
    // Runs on every way out of the test, including the early return of a failed ASSERT, so later
    // tests do not inherit a changed set.
    ~KeepKernels() { Kernels = saved; }
};

// Selection by name: a known name switches Kernels and reports true, while an unknown one reports
// false and must leave the current choice in place, which is why Kernels is compared again after
// the failed call.
TEST(KernelSets, ScalarRunsAndIsFirst) {
    FreshDecoder();
    EXPECT_STREQ(ScalarSet()->name, "scalar");
    EXPECT_TRUE(KernelSetRuns(ScalarSet()));
    KeepKernels keep;
    EXPECT_TRUE(UseKernels("scalar"));
    EXPECT_EQ(Kernels, ScalarSet());
    EXPECT_FALSE(UseKernels("no-such-set"));
    EXPECT_EQ(Kernels, ScalarSet());
#if defined(__x86_64__)
    EXPECT_GE(VectorSets().size(), 1u); // SSE2 is the x86-64 floor
#endif
}

TEST(KernelSets, EveryStreamDecodesAsTheScalarSetDoes) {
    KeepKernels keep;
    const char* streams[] = {
        "vectors/l3-si.bit",
        "vectors/l3-si_block.bit",
        "vectors/l3-si_huff.bit",
        "vectors/l3-compl.bit",
        "vectors/l3-sin1k0db.bit",
        "vectors/l3-hecommon.bit",
        "vectors/l3-he_32khz.bit",
        "vectors/l3-he_48khz.bit",
        "vectors/ILL2_layer3.bit",
        "vectors/M2L3_compl24.bit",
        "vectors/M2L3_bitrate_22_all.bit",
        "vectors/l3-test46.bit",
        "mp3/mpeg1-44100-joint.mp3",
        "mp3/mpeg1-44100-mono-quiet.mp3",
        "mp3/mpeg1-44100-loud.mp3",
        "mp3/mpeg1-48000-mono.mp3",
        "mp3/mpeg1-32000-stereo.mp3",
        "mp3/mpeg2-22050-ms.mp3",
        "mp3/mpeg2-24000-mono.mp3",
        "mp3/mpeg2-16000-joint.mp3",
        "mp3/mpeg25-11025-joint.mp3",
        "mp3/mpeg25-12000-mono.mp3",
        "mp3/mpeg25-8000-mono.mp3",
        "mp3/mpeg25-8000-ms.mp3",
    };
    const std::vector<const DecoderKernels*> sets = VectorSets();
    for (const char* name : streams) {
        const std::vector<uint8_t> data = LoadFile(std::string(TEST_DATA_DIR) + "/" + name);
        ASSERT_FALSE(data.empty()) << name;
        // Needed for each stream, since the loop below leaves Kernels at the last vector set and
        // the next reference would otherwise come from that set.
        Kernels = ScalarSet();
        const std::vector<int16_t> reference = DecodeWholeStream(data);
        for (const DecoderKernels* set : sets) {
            Kernels = set;
            // Compared as one truth value, so a mismatch reports the stream and the set instead of
            // printing two long sample vectors.
            EXPECT_TRUE(DecodeWholeStream(data) == reference) << name << " with " << set->name;
        }
    }
}

// The kernels are called through each set's own pointers, so the global Kernels is never changed
// and needs no restoring. The fixed seed gives the same histories on every run.
TEST(KernelSets, WindowSumsOnExtremeHistories) {
    const std::vector<const DecoderKernels*> sets = VectorSets();
    std::mt19937 random(10);
    // Fills: full negative scale, full positive scale, alternating, random extremes, random.
    for (int fill = 0; fill < 5; fill++) {
        int16_t history[1024];
        for (int i = 0; i < 1024; i++) {
            // Drawn even for the fills that ignore it, so every fill uses up 1024 numbers and the
            // later random fills do not depend on what the earlier ones hold.
            const uint32_t r = random();
            switch (fill) {
            case 0:
                history[i] = -32768;
                break;
            case 1:
                history[i] = 32767;
                break;
            case 2:
                history[i] = (i & 1) ? -32768 : 32767;
                break;
            case 3:
                history[i] = (r & 1) ? -32768 : 32767;
                break;
            default:
                history[i] = static_cast<int16_t>(r);
                break;
            }
        }
        // Visits the 16 offsets 0, 32, ... 480. The sums are unsigned, so overflow wraps modulo
        // 2^32, and the byte comparison requires the same wrapped bits from every set.
        for (int32_t offset = 0; offset < 512; offset += 32) {
            uint32_t expected[32], got[32];
            ScalarSet()->windowSums(history, offset, expected);
            for (const DecoderKernels* set : sets) {
                set->windowSums(history, offset, got);
                EXPECT_EQ(std::memcmp(got, expected, sizeof got), 0)
                    << set->name << " fill " << fill << " offset " << offset;
            }
        }
    }
}

TEST(KernelSets, DctOfSlotsSaturatesAsTheScalarDct) {
    const std::vector<const DecoderKernels*> sets = VectorSets();
    std::mt19937 random(11);
    int32_t samples[8][32];
    for (int round = 0; round < 40; round++) {
        for (auto& slot : samples) {
            for (int32_t& v : slot) {
                // The arithmetic shifts set the loudness: r >> 8 spans -2^23 to 2^23 - 1 and r >>
                // 20 spans -2048 to 2047. In the third kind a value is non-zero only when its low
                // five bits are zero, about one in 32, or one per slot on average.
                const int32_t r = static_cast<int32_t>(random());
                // Full 2^23 range (saturates the outputs), quiet, and single impulses.
                v = round % 3 == 0 ? r >> 8
                                   : (round % 3 == 1 ? r >> 20 : ((r & 31) == 0 ? r >> 9 : 0));
            }
        }
        // Every batch size from 1 to 8 is tried, so a set that works on several slots at once also
        // has to get its leftovers right. All sets read the same samples without a copy, so the
        // comparison depends on dctSlots leaving its input unchanged.
        for (int32_t count = 1; count <= 8; count++) {
            int16_t expected[8][32], got[8][32];
            ScalarSet()->dctSlots(samples, count, expected);
            for (const DecoderKernels* set : sets) {
                // The fill pattern makes a slot that was never written differ from the expected
                // one, rather than pass on results left by the previous set.
                std::memset(got, 0x5A, sizeof got);
                set->dctSlots(samples, count, got);
                // Only the first count slots are compared: for count 3 that is 192 of the 512
                // bytes. What a set leaves in the later slots is not checked.
                EXPECT_EQ(std::memcmp(got, expected, sizeof(int16_t) * 32 * count), 0)
                    << set->name << " round " << round << " count " << count;
            }
        }
    }
}

TEST(KernelSets, SlotsWithTheLargestCarryAndSaturatedOutput) {
    KeepKernels keep;
    const std::vector<const DecoderKernels*> sets = VectorSets();
    std::mt19937 random(12);
    int32_t samples[36][32];
    for (auto& slot : samples) {
        for (int32_t& v : slot) v = static_cast<int32_t>(random()) >> 9; // loud: outputs saturate
    }
    // The scalar one-slot path is the oracle of every set's batched path.
    int16_t history[1024] = {};
    int32_t offset = 0, carry = 16383;
    int16_t expected[36 * 64];
    // Offset, history and carry run on from slot to slot, so an error in one slot can spread to
    // those after it. The batched call below must end in the same state as these 36 single calls.
    for (int t = 0; t < 36; t++) {
        // The slot is handed over as a copy, so samples stays as generated for the batched runs.
        int32_t work[32];
        std::memcpy(work, samples[t], sizeof work);
        // SynthesizeSlot and SynthesizeSlots take no set argument; the set is chosen through the
        // global Kernels, hence the KeepKernels above.
        Kernels = ScalarSet();
        SynthesizeSlot(work, history, &offset, &carry, expected + 64 * t, 2);
    }
    for (const DecoderKernels* set : sets) {
        Kernels = set;
        int16_t h[1024] = {};
        int32_t o = 0, c = 16383;
        int16_t got[36 * 64];
        // With stride 2 the output belongs at even indexes. The odd elements start equal to those
        // of expected, so a stray write there shows up, and the even ones are then overwritten
        // with a pattern so that a missing write shows up too.
        std::memcpy(got, expected, sizeof got);
        for (int t = 0; t < 36 * 64; t += 2) got[t] = 0x5A5A;
        SynthesizeSlots(samples, 36, h, &o, &c, got, 2);
        EXPECT_EQ(std::memcmp(got, expected, sizeof got), 0) << set->name;
        // Carry and history feed the next call, so equal samples alone would not prove that a
        // following batch still agrees.
        EXPECT_EQ(c, carry) << set->name;
        EXPECT_EQ(std::memcmp(h, history, sizeof h), 0) << set->name;
    }
}

// Lines with extreme values at random places, the rest random or zero.
void ExtremeLines(std::mt19937* random, int32_t* lines, int32_t count, int32_t zeroFrom) {
    // The low four bits of r choose a shift of 0 to 15, which mixes magnitudes from the full
    // 32-bit range down to about 2^16. About one line in 64 becomes INT32_MIN and as many
    // INT32_MAX. A number is drawn for zeroed lines too, so zeroFrom does not shift the random
    // sequence; zeroFrom equal to count zeroes nothing.
    for (int32_t i = 0; i < count; i++) {
        const uint32_t r = (*random)();
        int32_t v = static_cast<int32_t>(r) >> (r & 15);
        if ((r & 63) == 0) v = INT32_MIN;
        if ((r & 63) == 1) v = INT32_MAX;
        lines[i] = i >= zeroFrom ? 0 : v;
    }
}

TEST(KernelSets, AliasReductionAndLongImdctOnExtremeLines) {
    const std::vector<const DecoderKernels*> sets = VectorSets();
    std::mt19937 random(13);
    for (int round = 0; round < 24; round++) {
        int32_t lines[576];
        ExtremeLines(&random, lines, 576, 576);
        // The 576 lines form 32 subbands of 18, so there are at most 31 boundaries between them.
        // The kernel works in place, so each set starts from a fresh copy, and comparing all 576
        // lines also catches changes beyond the requested boundaries.
        for (int32_t boundaries : {1, 31}) {
            int32_t expected[576], got[576];
            std::memcpy(expected, lines, sizeof lines);
            ScalarSet()->reduceAliasing(expected, boundaries);
            for (const DecoderKernels* set : sets) {
                std::memcpy(got, lines, sizeof lines);
                set->reduceAliasing(got, boundaries);
                EXPECT_EQ(std::memcmp(got, expected, sizeof got), 0) << set->name;
            }
        }
        // Subbands from count on are silent, as above the limit; a set may
        // transform them, and must then give what the silent path gives.
        const int32_t count = 1 + round % 32;
        // Rounds 0 to 7 use type 0 with counts 1 to 8, rounds 8 to 15 type 1 with counts 9 to 16,
        // and rounds 16 to 23 type 3 with counts 17 to 24. Type 2 is the short block, which has
        // its own kernel and test.
        const int32_t blockType = (round / 8) == 0 ? 0 : ((round / 8) == 1 ? 1 : 3);
        ExtremeLines(&random, lines, 576, 18 * count);
        int32_t overlap[576];
        ExtremeLines(&random, overlap, 576, 576);
        int32_t expectedLines[576], expectedOverlap[576], expectedSlots[18][32];
        std::memcpy(expectedLines, lines, sizeof lines);
        std::memcpy(expectedOverlap, overlap, sizeof overlap);
        const int32_t done =
            ScalarSet()->imdctLong(expectedLines, expectedOverlap, count, blockType, expectedSlots);
        // The silent path for subbands the kernel did not handle: zero lines add nothing, so the
        // output is the stored overlap and the next overlap is zero. Sample 3 of subband 20, for
        // example, is expectedOverlap[363] and goes to expectedSlots[3][20]. This also fills every
        // remaining column before the whole arrays are compared.
        for (int32_t j = done; j < 32; j++) {
            for (int t = 0; t < 18; t++) {
                expectedSlots[t][j] = expectedOverlap[18 * j + t];
                expectedOverlap[18 * j + t] = 0;
            }
        }
        for (const DecoderKernels* set : sets) {
            int32_t l[576], o[576], slots[18][32];
            std::memcpy(l, lines, sizeof l);
            std::memcpy(o, overlap, sizeof o);
            const int32_t did = set->imdctLong(l, o, count, blockType, slots);
            // A set may round count up to suit its vector width, so 8 is a valid answer for count
            // 5. Fewer than count would leave audible subbands to the silent path, and more than
            // 32 would lie outside the arrays.
            ASSERT_GE(did, count);
            ASSERT_LE(did, 32);
            for (int32_t j = did; j < 32; j++) {
                for (int t = 0; t < 18; t++) {
                    slots[t][j] = o[18 * j + t];
                    o[18 * j + t] = 0;
                }
            }
            EXPECT_EQ(std::memcmp(slots, expectedSlots, sizeof slots), 0)
                << set->name << " count " << count << " type " << blockType;
            // The overlap is half of the result, since the next granule is built on it. The lines
            // in l are a working copy whose final content is not compared.
            EXPECT_EQ(std::memcmp(o, expectedOverlap, sizeof o), 0) << set->name;
        }
    }
}

TEST(KernelSets, RoundingOfExtremeSumsAndCarries) {
    const std::vector<const DecoderKernels*> sets = VectorSets();
    std::mt19937 random(14);
    // Carries: none, the largest, and values no slot leaves (the kernel takes any).
    const int32_t carries[] = {0, 1, 16383, 16384, -1, INT32_MIN, INT32_MAX};
    for (int round = 0; round < 40; round++) {
        uint32_t acc[32];
        for (uint32_t& v : acc) {
            const uint32_t r = random();
            v = round % 4 == 0   ? r                                   // any bits: saturates, wraps
                : round % 4 == 1 ? (r & 1 ? 0x80000000u : 0x7FFFFFFFu) // the extremes
                : round % 4 == 2 ? static_cast<uint32_t>(static_cast<int32_t>(r) >> 9)
                                 : (r & 16383); // only low bits: every sample lives on the carry
        }
        // Each carry goes in with the same sums and in both strides. The kernel updates the carry
        // through the pointer, so every call gets its own copy.
        for (int32_t carry : carries) {
            for (int32_t stride : {1, 2}) {
                int16_t expected[64], got[64];
                // Stride 1 fills elements 0 to 31 and stride 2 the even ones, so half of the 64
                // stay untouched. Both buffers start with the same pattern, and comparing them
                // whole exposes a write outside the stride.
                std::memset(expected, 0x5A, sizeof expected);
                int32_t expectedCarry = carry;
                ScalarSet()->roundSums(acc, &expectedCarry, expected, stride);
                for (const DecoderKernels* set : sets) {
                    std::memset(got, 0x5A, sizeof got);
                    int32_t c = carry;
                    set->roundSums(acc, &c, got, stride);
                    EXPECT_EQ(std::memcmp(got, expected, sizeof got), 0)
                        << set->name << " round " << round << " carry " << carry << " stride "
                        << stride;
                    EXPECT_EQ(c, expectedCarry) << set->name << " round " << round;
                }
            }
        }
    }
}

TEST(KernelSets, ShortImdctThroughEveryLineOrder) {
    const std::vector<const DecoderKernels*> sets = VectorSets();
    std::mt19937 random(15);
    for (int32_t rate = 0; rate < 9; rate++) {
        for (int mixed = 0; mixed < 2; mixed++) {
            // order->line[p] is the index in lines that position p is read from. Silencing the
            // subbands from count on therefore clears lines through this map, for p from 18 *
            // count, and not lines[p] itself.
            const ShortLineOrder* order = &CodedLineOrders[rate][mixed];
            // In a mixed block the two lowest subbands use the long transform, so the short one
            // starts at subband 2.
            const int32_t first = mixed ? 2 : 0;
            // Counts: one subband, inside the first group, a group's end, all.
            for (int32_t count : {first + 1, 7, 8, 9, 17, 24, 31, 32}) {
                int32_t lines[576], overlap[576];
                ExtremeLines(&random, lines, 576, 576);
                ExtremeLines(&random, overlap, 576, 576);
                // Subbands from count on read only silent lines, as above the limit.
                for (int32_t p = 18 * count; p < 576; p++) lines[order->line[p]] = 0;
                int32_t expectedOverlap[576], expectedSlots[18][32];
                std::memcpy(expectedOverlap, overlap, sizeof overlap);
                // With mixed set, neither the kernel nor the silent loop fills columns 0 and 1.
                // Zeroing both slot arrays gives those columns a known value, so the whole arrays
                // can be compared and a write below first is noticed.
                std::memset(expectedSlots, 0, sizeof expectedSlots);
                const int32_t done = ScalarSet()->imdctShort(lines, order, expectedOverlap, first,
                                                             count, expectedSlots);
                // The scalar set must stop exactly at count, whereas the other sets may go further
                // into the silent subbands.
                ASSERT_EQ(done, count);
                for (int32_t j = done; j < 32; j++) {
                    for (int t = 0; t < 18; t++) {
                        expectedSlots[t][j] = expectedOverlap[18 * j + t];
                        expectedOverlap[18 * j + t] = 0;
                    }
                }
                for (const DecoderKernels* set : sets) {
                    int32_t o[576], slots[18][32];
                    std::memcpy(o, overlap, sizeof o);
                    std::memset(slots, 0, sizeof slots);
                    // lines is shared by all sets without a copy, so imdctShort has to leave it
                    // unchanged; only the overlap is updated in place.
                    const int32_t did = set->imdctShort(lines, order, o, first, count, slots);
                    ASSERT_GE(did, count);
                    ASSERT_LE(did, 32);
                    for (int32_t j = did; j < 32; j++) {
                        for (int t = 0; t < 18; t++) {
                            slots[t][j] = o[18 * j + t];
                            o[18 * j + t] = 0;
                        }
                    }
                    EXPECT_EQ(std::memcmp(slots, expectedSlots, sizeof slots), 0)
                        << set->name << " rate " << rate << " mixed " << mixed << " count "
                        << count;
                    // Covers all 32 subbands, so for a mixed block it also checks that the first
                    // 36 overlap values, which belong to the long transform, were left alone.
                    EXPECT_EQ(std::memcmp(o, expectedOverlap, sizeof o), 0)
                        << set->name << " rate " << rate << " mixed " << mixed << " count "
                        << count;
                }
            }
        }
    }
}

} // namespace
