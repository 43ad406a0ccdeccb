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
#include "mp3/simd_sse2.h"
#include "mp3/synthesis.h"

// The lane transforms for each width (lane_transforms.h).
namespace avx2 {
using Lanes = __m256i;
MP3_AVX2_INLINE Lanes Broadcast(int32_t v) {
    return _mm256_set1_epi32(v);
}
#define MP3_LANES_INLINE MP3_AVX2_INLINE
#include "mp3/lane_transforms.h"
#undef MP3_LANES_INLINE
} // namespace avx2
namespace sse2 {
using Lanes = __m128i;
MP3_SSE2_INLINE Lanes Broadcast(int32_t v) {
    return _mm_set1_epi32(v);
}
#define MP3_LANES_INLINE MP3_SSE2_INLINE
#include "mp3/lane_transforms.h"
#undef MP3_LANES_INLINE
} // namespace sse2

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
        __m256i tmp[18];
        avx2::Imdct36Kernels(in, tmp);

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
        const __m256i silent =
            _mm256_cmpgt_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), Splat(count - end - 1));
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
                x[i] = _mm256_i32gather_epi32(lines, _mm256_loadu_si256(at + window + 3 * i), 4);
            }
            avx2::Imdct12V(x, y);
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

// >> SSE2: four lanes, the products from pmuludq (simd_sse2.h)

// Butterflies of each boundary, as ReduceAliasingAvx2 with two registers of four lanes.
__attribute__((target("sse2"))) void ReduceAliasingSse2(int32_t* lines, int32_t boundaries) {
    alignas(16) int32_t c0[8], c2[8], c3[8];
    for (int i = 0; i < 8; i++) {
        c0[i] = AliasCoefficients[i][0];
        c2[i] = AliasCoefficients[i][2];
        c3[i] = AliasCoefficients[i][3];
    }
    for (int32_t b = 1; b <= boundaries; b++) {
        for (int h = 0; h < 2; h++) {
            // Lanes i = 4 h .. 4 h + 3: lo lines 18 b - 1 - i (reversed), hi lines 18 b + i.
            __m128i* loAt = reinterpret_cast<__m128i*>(lines + 18 * b - 4 - 4 * h);
            __m128i* hiAt = reinterpret_cast<__m128i*>(lines + 18 * b + 4 * h);
            const __m128i lo = _mm_shuffle_epi32(_mm_loadu_si128(loAt), 0x1B);
            const __m128i hi = _mm_loadu_si128(hiAt);
            const __m128i a0 = _mm_load_si128(reinterpret_cast<const __m128i*>(c0 + 4 * h));
            const __m128i a2 = _mm_load_si128(reinterpret_cast<const __m128i*>(c2 + 4 * h));
            const __m128i a3 = _mm_load_si128(reinterpret_cast<const __m128i*>(c3 + 4 * h));
            const __m128i t = MulhV(Add(lo, hi), a0);
            const __m128i newLo = FourTimes(Sub(t, MulhV(hi, a2)));
            const __m128i newHi = FourTimes(Add(t, MulhV(lo, a3)));
            _mm_storeu_si128(loAt, _mm_shuffle_epi32(newLo, 0x1B));
            _mm_storeu_si128(hiAt, newHi);
        }
    }
}

// Values 0..15 of the 18 of four subbands (rows 18 apart) into lanes, by four 4 x 4 transposes.
MP3_SSE2_INLINE void LoadLanes16(const int32_t* rows, __m128i* lanes) {
    for (int q = 0; q < 4; q++) {
        __m128i r[4];
        for (int j = 0; j < 4; j++) {
            r[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + 18 * j + 4 * q));
        }
        Transpose4x4(r, lanes + 4 * q);
    }
}

// Values 16 and 17 of four subbands into lanes.
MP3_SSE2_INLINE void LoadLanesTail(const int32_t* rows, __m128i* lanes) {
    lanes[0] = _mm_setr_epi32(rows[16], rows[18 + 16], rows[36 + 16], rows[54 + 16]);
    lanes[1] = _mm_setr_epi32(rows[17], rows[18 + 17], rows[36 + 17], rows[54 + 17]);
}

// Lanes 0..17 back into the four subbands' rows.
MP3_SSE2_INLINE void StoreLanes18(const __m128i* lanes, int32_t* rows) {
    for (int q = 0; q < 4; q++) {
        __m128i r[4];
        Transpose4x4(lanes + 4 * q, r);
        for (int j = 0; j < 4; j++) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rows + 18 * j + 4 * q), r[j]);
        }
    }
    alignas(16) int32_t tail[2][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(tail[0]), lanes[16]);
    _mm_store_si128(reinterpret_cast<__m128i*>(tail[1]), lanes[17]);
    for (int j = 0; j < 4; j++) {
        rows[18 * j + 16] = tail[0][j];
        rows[18 * j + 17] = tail[1][j];
    }
}

// Windowed output pair and new overlap pair of one butterfly, four subbands.
MP3_SSE2_INLINE void EmitPairV(__m128i t0, __m128i t1, int lowSlot, int highSlot, int lowTail,
                               int highTail, const __m128i* w, __m128i* v, int32_t (*slots)[32]) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(slots[highSlot]),
                     Add(MulhV(t1, w[highSlot]), v[highSlot]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(slots[lowSlot]),
                     Add(MulhV(t1, w[lowSlot]), v[lowSlot]));
    v[highSlot] = MulhV(t0, w[highTail]);
    v[lowSlot] = MulhV(t0, w[lowTail]);
}

// The first entries of a block type's windows for four lanes (even lanes the even subbands' row).
MP3_SSE2_INLINE void LoadWindows(int32_t blockType, int entries, __m128i* w) {
    for (int i = 0; i < entries; i++) {
        w[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(LaneWindows[blockType][i]));
    }
}

// Long-block IMDCT of subbands in groups of four, one subband per lane.
__attribute__((target("sse2"))) int32_t ImdctLongSse2(int32_t* lines, int32_t* overlap,
                                                      int32_t count, int32_t blockType,
                                                      int32_t (*slots)[32]) {
    __m128i w[36];
    LoadWindows(blockType, 36, w);
    const int32_t groups = (count + 3) / 4;
    for (int32_t g = 0; g < groups; g++) {
        const int32_t first = 4 * g;
        __m128i in[18], v[18];
        int32_t* x = lines + 18 * first;
        int32_t* o = overlap + 18 * first;
        LoadLanes16(x, in);
        LoadLanes16(o, v);
        LoadLanesTail(x, in + 16);
        LoadLanesTail(o, v + 16);
        __m128i tmp[18];
        sse2::Imdct36Kernels(in, tmp);

        int32_t(*out)[32] = reinterpret_cast<int32_t(*)[32]>(&slots[0][first]);
        for (int m = 0; m < 4; m++) {
            const int i = 4 * m;
            const __m128i s0 = Add(tmp[i + 2], tmp[i]);
            const __m128i s2 = Sub(tmp[i + 2], tmp[i]);
            const __m128i s1 = MulhV(Twice(Add(tmp[i + 3], tmp[i + 1])), _mm_set1_epi32(H[m]));
            const __m128i s3 = MulQ15V(Sub(tmp[i + 3], tmp[i + 1]), _mm_set1_epi32(K[8 - m]));
            EmitPairV(Add(s0, s1), Sub(s0, s1), 8 - m, 9 + m, 26 - m, 27 + m, w, v, out);
            EmitPairV(Add(s2, s3), Sub(s2, s3), m, 17 - m, 18 + m, 35 - m, w, v, out);
        }
        const __m128i s0 = tmp[16];
        const __m128i s1 = MulhV(Twice(tmp[17]), _mm_set1_epi32(H[4]));
        EmitPairV(Add(s0, s1), Sub(s0, s1), 4, 13, 22, 31, w, v, out);

        StoreLanes18(v, o);
    }
    return 4 * groups;
}

// Short-block IMDCT of groups of four subbands, as ImdctShortAvx2 with the
// lines of each lane loaded one by one (SSE2 has no gather).
__attribute__((target("sse2"))) int32_t ImdctShortSse2(const int32_t* lines,
                                                       const ShortLineOrder* order,
                                                       int32_t* overlap, int32_t first,
                                                       int32_t count, int32_t (*slots)[32]) {
    int32_t start = (first + 3) & ~3;
    if (start > count) start = count;
    ImdctShortScalar(lines, order, overlap, first, start, slots);
    __m128i w[12];
    LoadWindows(2, 12, w);
    int32_t end = start;
    for (; end < count; end += 4) {
        const int32_t(*at)[8] = order->lanes[end / 8];
        const int32_t lane = end & 4;
        int32_t* o = overlap + 18 * end;
        __m128i v[18];
        LoadLanes16(o, v);
        const bool partial = count - end < 4;
        const __m128i silent =
            _mm_cmpgt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(count - end - 1));
        if (partial) LoadLanesTail(o, v + 16);
        int32_t(*out)[32] = reinterpret_cast<int32_t(*)[32]>(&slots[0][end]);
        __m128i tail[6], x[6], y[12];
        for (int i = 0; i < 6; i++) _mm_storeu_si128(reinterpret_cast<__m128i*>(out[i]), v[i]);
        for (int window = 0; window < 3; window++) {
            for (int i = 0; i < 6; i++) {
                const int32_t* k = at[window + 3 * i] + lane;
                x[i] = _mm_setr_epi32(lines[k[0]], lines[k[1]], lines[k[2]], lines[k[3]]);
            }
            sse2::Imdct12V(x, y);
            for (int i = 0; i < 6; i++) {
                const __m128i head = MulhV(y[i], w[i]);
                const __m128i next = MulhV(y[6 + i], w[6 + i]);
                if (window == 0) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[6 + i]), Add(head, v[6 + i]));
                    tail[i] = next;
                } else if (window == 1) {
                    __m128i slot = Add(head, tail[i]);
                    if (partial) {
                        slot = _mm_or_si128(_mm_andnot_si128(silent, slot),
                                            _mm_and_si128(silent, v[12 + i]));
                    }
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[12 + i]), slot);
                    tail[i] = next;
                } else {
                    v[i] = Add(tail[i], head);
                    v[6 + i] = next;
                }
            }
        }
        for (int i = 12; i < 18; i++) v[i] = _mm_setzero_si128();
        StoreLanes18(v, o);
    }
    return end;
}

#else

// No vector kernels on this processor.
void BuildImdctSimdTables() {}

#endif
