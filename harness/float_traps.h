// float_traps.h - the C library's switches for floating-point traps
// (feenableexcept, fedisableexcept), which the scene tests use to make a NaN
// or an infinity stop the test; Windows' C runtime has none, so they are
// given here over the SSE control register, where the program's float and
// double arithmetic runs. Included ahead of every test source and of the
// scene fixture in the Windows build (tests/CMakeLists.txt, harness/).
#pragma once

#include <cfenv>
#include <xmmintrin.h>

// Unmasks the given FE_ exceptions; returns the ones unmasked before.
inline int feenableexcept(int excepts) {
    unsigned int csr = _mm_getcsr();
    int before = (int)(~csr >> 7) & FE_ALL_EXCEPT;
    _mm_setcsr(csr & ~((unsigned int)(excepts & FE_ALL_EXCEPT) << 7));
    return before;
}

// Masks the given FE_ exceptions again; returns the ones unmasked before.
inline int fedisableexcept(int excepts) {
    unsigned int csr = _mm_getcsr();
    int before = (int)(~csr >> 7) & FE_ALL_EXCEPT;
    _mm_setcsr(csr | ((unsigned int)(excepts & FE_ALL_EXCEPT) << 7));
    return before;
}
