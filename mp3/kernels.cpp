// MP3 decoder kernels: the kernel sets and the run-time choice between them.

#include "mp3/kernels.h"

#include <cstdlib>
#include <cstring>

// The sets, each a row of kernels; the table lists them from narrow to wide.
// clang-format off
static const DecoderKernels ScalarKernels = {
    "scalar", WindowSumsScalar, RoundSumsScalar, DctSlotsScalar, ReduceAliasingScalar, ImdctLongScalar,
    ImdctShortScalar};
#ifdef MP3_X86_KERNELS
static const DecoderKernels Sse2Kernels = {
    "sse2", WindowSumsSse2, RoundSumsSse2, DctSlotsSse2, ReduceAliasingSse2, ImdctLongSse2,
    ImdctShortSse2};
static const DecoderKernels Avx2Kernels = {
    "avx2", WindowSumsAvx2, RoundSumsAvx2, DctSlotsAvx2, ReduceAliasingAvx2, ImdctLongAvx2,
    ImdctShortAvx2};
static const DecoderKernels* const KernelSets[] = {&ScalarKernels, &Sse2Kernels, &Avx2Kernels};
#else
static const DecoderKernels* const KernelSets[] = {&ScalarKernels};
#endif
// clang-format on

const DecoderKernels* Kernels = &ScalarKernels;

// The table of sets.
const DecoderKernels* const* AllKernelSets(int32_t* count) {
    *count = static_cast<int32_t>(sizeof KernelSets / sizeof KernelSets[0]);
    return KernelSets;
}

// Scalar runs everywhere; SSE2 on every x86-64; AVX2 when the processor and system offer it.
bool KernelSetRuns(const DecoderKernels* set) {
#ifdef MP3_X86_KERNELS
    __builtin_cpu_init();
    if (set == &Sse2Kernels) return __builtin_cpu_supports("sse2");
    if (set == &Avx2Kernels) return __builtin_cpu_supports("avx2");
#endif
    return set == &ScalarKernels;
}

// Selects the named set when it can run.
bool UseKernels(const char* name) {
    for (const DecoderKernels* set : KernelSets) {
        if (std::strcmp(set->name, name) == 0 && KernelSetRuns(set)) {
            Kernels = set;
            return true;
        }
    }
    return false;
}

// The forced set, else the last (widest) set that runs.
void ChooseKernels() {
    const char* forced = std::getenv("MUSICDISC_DECODER_KERNELS");
    if (forced && UseKernels(forced)) return;
    for (const DecoderKernels* set : KernelSets) {
        if (KernelSetRuns(set)) Kernels = set;
    }
}
