// MP3 decoder, reordering, alias reduction and IMDCT: AVX2 forms of the alias
// reduction (the eight butterflies of one subband boundary in one register)
// and of the long- and short-block IMDCTs (eight subbands side by side, one
// per 32-bit lane, through exactly the scalar operations). The upper half of a 32 x 32
// -> 64-bit product comes from vpmuldq on the even and the odd lanes; sums,
// doublings and shifts wrap in 32 bits as the scalar code's do.

#include "mp3/imdct.h"
#include "mp3/imdct_constants.h"
#include "mp3/kernels.h"

#ifdef MP3_X86_KERNELS

#include "mp3/simd_avx2.h"

// >> alias reduction

// Butterflies of each boundary: lo lines reversed into lanes i = 0..7, hi lines as they are.
__attribute__((target("avx2"))) void ReduceAliasingAvx2(int32_t* lines, int32_t boundaries) {
    alignas(32) int32_t c0[8], c2[8], c3[8];
    for (int i = 0; i < 8; i++) {
        c0[i] = AliasCoefficients[i][0];
        c2[i] = AliasCoefficients[i][2];
        c3[i] = AliasCoefficients[i][3];
    }
    const __m256i a0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(c0));
    const __m256i a2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(c2));
    const __m256i a3 = _mm256_load_si256(reinterpret_cast<const __m256i*>(c3));
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    for (int32_t b = 1; b <= boundaries; b++) {
        __m256i* loAt = reinterpret_cast<__m256i*>(lines + 18 * b - 8);
        __m256i* hiAt = reinterpret_cast<__m256i*>(lines + 18 * b);
        const __m256i lo = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(loAt), reverse);
        const __m256i hi = _mm256_loadu_si256(hiAt);
        const __m256i t = MulhV(Add(lo, hi), a0);
        const __m256i newLo = _mm256_slli_epi32(Sub(t, MulhV(hi, a2)), 2);
        const __m256i newHi = _mm256_slli_epi32(Add(t, MulhV(lo, a3)), 2);
        _mm256_storeu_si256(loAt, _mm256_permutevar8x32_epi32(newLo, reverse));
        _mm256_storeu_si256(hiAt, newHi);
    }
}

// >> IMDCT

// One nine-point kernel on eight subbands at once (see NinePoint in imdct.cpp).
MP3_AVX2_INLINE void NinePointV(const __m256i* in, int j, __m256i* tmp) {
    const __m256i a0 = in[j], a1 = in[2 + j], a2 = in[4 + j], a3 = in[6 + j], a4 = in[8 + j];
    const __m256i a5 = in[10 + j], a6 = in[12 + j], a7 = in[14 + j], a8 = in[16 + j];

    __m256i t2 = Sub(Add(a4, a8), a2);
    __m256i t3 = Add(a0, Half(a6));
    __m256i t1 = Sub(a0, a6);
    tmp[j + 6] = Sub(t1, Half(t2));
    tmp[j + 16] = Add(t1, t2);

    __m256i t0 = MulhV(Twice(Add(a2, a4)), Splat(C2));
    t1 = MulhV(Sub(a4, a8), Splat(MinusTwoC8));
    t2 = MulhV(Twice(Add(a2, a8)), Splat(MinusC4));
    tmp[j + 10] = Sub(Sub(t3, t0), t2);
    tmp[j + 2] = Add(Add(t3, t0), t1);
    tmp[j + 14] = Sub(Add(t3, t2), t1);

    tmp[j + 4] = MulhV(Twice(Sub(Add(a5, a7), a1)), Splat(MinusC3));

    t2 = MulhV(Twice(Add(a1, a5)), Splat(C1));
    t3 = MulhV(Sub(a5, a7), Splat(MinusTwoC7));
    t0 = MulhV(Twice(a3), Splat(C3));
    t1 = MulhV(Twice(Add(a1, a7)), Splat(MinusC5));
    tmp[j] = Add(Add(t2, t3), t0);
    tmp[j + 12] = Sub(Add(t2, t1), t0);
    tmp[j + 8] = Sub(Sub(t3, t1), t0);
}

// Windowed output pair and new overlap pair of one butterfly (see EmitPair in imdct.cpp).
MP3_AVX2_INLINE void EmitPairV(__m256i t0, __m256i t1, int lowSlot, int highSlot, int lowTail,
                               int highTail, const __m256i* w, __m256i* v, int32_t (*slots)[32]) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(slots[highSlot]),
                        Add(MulhV(t1, w[highSlot]), v[highSlot]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(slots[lowSlot]),
                        Add(MulhV(t1, w[lowSlot]), v[lowSlot]));
    v[highSlot] = MulhV(t0, w[highTail]);
    v[lowSlot] = MulhV(t0, w[lowTail]);
}

// The IMDCT windows by block type with the even subbands' row in even lanes
// and the odd subbands' row in odd lanes: [block type][i][lane].
alignas(32) static int32_t LaneWindows[4][36][8];

// Builds LaneWindows from ImdctWindows (after BuildImdctWindows).
void BuildImdctSimdTables() {
    for (int type = 0; type < 4; type++) {
        for (int i = 0; i < 36; i++) {
            for (int lane = 0; lane < 8; lane++) {
                LaneWindows[type][i][lane] = ImdctWindows[type + (lane & 1) * 4][i];
            }
        }
    }
}

// Values 0..15 of the 18 of eight subbands (rows 18 apart) into lanes, by two 8 x 8 transposes.
MP3_AVX2_INLINE void LoadLanes16(const int32_t* rows, __m256i* lanes) {
    for (int q = 0; q < 2; q++) {
        __m256i r[8];
        for (int j = 0; j < 8; j++) {
            r[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + 18 * j + 8 * q));
        }
        Transpose8x8(r, lanes + 8 * q);
    }
}

// Lanes 0..15 back into the eight subbands' rows, and values 16 and 17 from their lanes.
MP3_AVX2_INLINE void StoreLanes18(const __m256i* lanes, int32_t* rows) {
    for (int q = 0; q < 2; q++) {
        __m256i r[8];
        Transpose8x8(lanes + 8 * q, r);
        for (int j = 0; j < 8; j++) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows + 18 * j + 8 * q), r[j]);
        }
    }
    alignas(32) int32_t tail[2][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(tail[0]), lanes[16]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(tail[1]), lanes[17]);
    for (int j = 0; j < 8; j++) {
        rows[18 * j + 16] = tail[0][j];
        rows[18 * j + 17] = tail[1][j];
    }
}

// Long-block IMDCT of subbands in groups of eight, one subband per lane; the
// lines and overlap are turned into lanes and back by transposes.
__attribute__((target("avx2"))) int32_t ImdctLongAvx2(int32_t* lines, int32_t* overlap,
                                                      int32_t count, int32_t blockType,
                                                      int32_t (*slots)[32]) {
    const __m256i* w = reinterpret_cast<const __m256i*>(LaneWindows[blockType]);
    const int32_t groups = (count + 7) / 8;
    for (int32_t g = 0; g < groups; g++) {
        const int32_t first = 8 * g;
        // Lines and overlap values 0..15 of the eight subbands by transposes, 16 and 17 by gathers.
        __m256i in[18], v[18];
        const __m256i rowStarts =
            _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), Splat(18));
        int32_t* x = lines + 18 * first;
        int32_t* o = overlap + 18 * first;
        LoadLanes16(x, in);
        LoadLanes16(o, v);
        for (int i = 16; i < 18; i++) {
            in[i] = _mm256_i32gather_epi32(x + i, rowStarts, 4);
            v[i] = _mm256_i32gather_epi32(o + i, rowStarts, 4);
        }
        for (int i = 17; i >= 1; i--) in[i] = Add(in[i], in[i - 1]);
        for (int i = 17; i >= 3; i -= 2) in[i] = Add(in[i], in[i - 2]);

        __m256i tmp[18];
        NinePointV(in, 0, tmp);
        NinePointV(in, 1, tmp);

        int32_t(*out)[32] = reinterpret_cast<int32_t(*)[32]>(&slots[0][first]);
        for (int m = 0; m < 4; m++) {
            const int i = 4 * m;
            const __m256i s0 = Add(tmp[i + 2], tmp[i]);
            const __m256i s2 = Sub(tmp[i + 2], tmp[i]);
            const __m256i s1 = MulhV(Twice(Add(tmp[i + 3], tmp[i + 1])), Splat(H[m]));
            const __m256i s3 = MulQ15V(Sub(tmp[i + 3], tmp[i + 1]), Splat(K[8 - m]));
            EmitPairV(Add(s0, s1), Sub(s0, s1), 8 - m, 9 + m, 26 - m, 27 + m, w, v, out);
            EmitPairV(Add(s2, s3), Sub(s2, s3), m, 17 - m, 18 + m, 35 - m, w, v, out);
        }
        const __m256i s0 = tmp[16];
        const __m256i s1 = MulhV(Twice(tmp[17]), Splat(H[4]));
        EmitPairV(Add(s0, s1), Sub(s0, s1), 4, 13, 22, 31, w, v, out);

        StoreLanes18(v, o);
    }
    return 8 * groups;
}

// The 12-point IMDCT of eight subbands at once, x[i] the i-th line of the window (see Imdct12).
MP3_AVX2_INLINE void Imdct12V(const __m256i* x, __m256i* y) {
    __m256i i0 = x[0];
    __m256i i1 = Add(x[1], x[0]);
    __m256i i2 = Add(x[2], x[1]);
    __m256i i3 = Add(x[3], x[2]);
    __m256i i4 = Add(x[4], x[3]);
    __m256i i5 = Add(x[5], x[4]);
    i5 = Add(i5, i3);
    i3 = Add(i3, i1);
    i2 = MulhV(Twice(i2), Splat(C3));
    i3 = MulhV(_mm256_slli_epi32(i3, 2), Splat(C3));

    const __m256i t1 = Sub(i0, i4);
    const __m256i t2 = MulhV(Twice(Sub(i1, i5)), Splat(H[4]));
    y[7] = y[10] = Add(t1, t2);
    y[1] = y[4] = Sub(t1, t2);

    i0 = Add(i0, Half(i4));
    i4 = Add(i0, i2);
    i5 = Add(i5, Twice(i1));
    i1 = MulhV(Add(i5, i3), Splat(H[1]));
    y[8] = y[9] = Add(i4, i1);
    y[2] = y[3] = Sub(i4, i1);

    i0 = Sub(i0, i2);
    i5 = MulhV(Twice(Sub(i5, i3)), Splat(H[7]));
    y[0] = y[5] = Sub(i0, i5);
    y[6] = y[11] = Add(i0, i5);
}

// Short-block IMDCT of the subbands below a multiple of eight one at a time,
// then of groups of eight side by side: each window's lines gathered through
// the order's lane indices (the interleaving costs no pass of its own), the
// three short transforms windowed and overlapped in registers, the slots
// stored a row of eight subbands at a time. The transform reads overlap
// values 0..11 only (the first window's tail replaces 12..17); lanes from
// count on, which the last group may hold, take the silent path instead:
// their slots are the overlap (their lines are silent, so only slots 12..17
// differ from the transform's), and the overlap is zeroed.
__attribute__((target("avx2"))) int32_t ImdctShortAvx2(const int32_t* lines,
                                                       const ShortLineOrder* order,
                                                       int32_t* overlap, int32_t first,
                                                       int32_t count, int32_t (*slots)[32]) {
    int32_t start = (first + 7) & ~7;
    if (start > count) start = count;
    ImdctShortScalar(lines, order, overlap, first, start, slots);
    const __m256i* w = reinterpret_cast<const __m256i*>(LaneWindows[2]);
    int32_t end = start;
    for (; end < count; end += 8) {
        const __m256i* at = reinterpret_cast<const __m256i*>(order->lanes[end / 8]);
        int32_t* o = overlap + 18 * end;
        __m256i v[18];
        LoadLanes16(o, v);
        const __m256i silent = _mm256_cmpgt_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                                  Splat(count - end - 1));
        if (count - end < 8) {
            const __m256i rowStarts =
                _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), Splat(18));
            v[16] = _mm256_i32gather_epi32(o + 16, rowStarts, 4);
            v[17] = _mm256_i32gather_epi32(o + 17, rowStarts, 4);
        }
        int32_t(*out)[32] = reinterpret_cast<int32_t(*)[32]>(&slots[0][end]);
        __m256i tail[6], x[6], y[12];
        for (int i = 0; i < 6; i++) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[i]), v[i]);
        }
        for (int window = 0; window < 3; window++) {
            for (int i = 0; i < 6; i++) {
                x[i] = _mm256_i32gather_epi32(lines, _mm256_load_si256(at + window + 3 * i), 4);
            }
            Imdct12V(x, y);
            for (int i = 0; i < 6; i++) {
                const __m256i head = MulhV(y[i], w[i]);
                const __m256i next = MulhV(y[6 + i], w[6 + i]);
                if (window == 0) {
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[6 + i]),
                                        Add(head, v[6 + i]));
                    tail[i] = next; // overlap 12 + i for the second window
                } else if (window == 1) {
                    const __m256i sum = Add(head, tail[i]);
                    const __m256i slot =
                        count - end < 8 ? _mm256_blendv_epi8(sum, v[12 + i], silent) : sum;
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[12 + i]), slot);
                    tail[i] = next; // overlap i for the third window
                } else {
                    v[i] = Add(tail[i], head);
                    v[6 + i] = next;
                }
            }
        }
        __m256i stored[18];
        for (int i = 0; i < 12; i++) stored[i] = v[i];
        for (int i = 12; i < 18; i++) stored[i] = _mm256_setzero_si256();
        StoreLanes18(stored, o);
    }
    return end;
}

#else

// No vector kernels on this processor.
void BuildImdctSimdTables() {}

#endif
