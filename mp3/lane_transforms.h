// MP3 decoder: the transforms the vector kernels run on lanes, one subband
// or slot per 32-bit lane, through exactly the scalar operations: the
// synthesis DCT (LeeDct in synthesis.cpp), the nine-point kernels of the
// 36-point IMDCT (NinePoint in imdct.cpp) and the 12-point IMDCT (Imdct12).
// Written once for both register widths: the including unit defines, inside
// a namespace of its own for each width, the type Lanes, Broadcast(int32_t)
// and MP3_LANES_INLINE (the width's target attribute), and includes this file
// there; the lane operations (Add, MulhV, ...) come from simd_avx2.h and
// simd_sse2.h. Hence no include guard.

// Lee's DCT of length N (see LeeDct in synthesis.cpp).
template <int N> MP3_LANES_INLINE void LeeDctV(const Lanes* x, Lanes* X) {
    if constexpr (N == 1) {
        X[0] = x[0];
    } else {
        constexpr int Half = N / 2;
        const DctFactor* factors = DctFactors + (32 - N);
        Lanes g[Half], h[Half], G[Half], Hs[Half];
        for (int n = 0; n < Half; n++) {
            g[n] = Add(x[n], x[N - 1 - n]);
            h[n] = MulhV(ShiftUp(Sub(x[n], x[N - 1 - n]), factors[n].shift),
                         Broadcast(factors[n].factor));
        }
        LeeDctV<Half>(g, G);
        LeeDctV<Half>(h, Hs);
        for (int k = 0; k < Half; k++) X[2 * k] = G[k];
        for (int k = 0; k < Half - 1; k++) X[2 * k + 1] = Add(Hs[k], Hs[k + 1]);
        X[N - 1] = Hs[Half - 1];
    }
}

// One nine-point kernel, the even (j = 0) or odd (j = 1) half (see NinePoint in imdct.cpp).
MP3_LANES_INLINE void NinePointV(const Lanes* in, int j, Lanes* tmp) {
    const Lanes a0 = in[j], a1 = in[2 + j], a2 = in[4 + j], a3 = in[6 + j], a4 = in[8 + j];
    const Lanes a5 = in[10 + j], a6 = in[12 + j], a7 = in[14 + j], a8 = in[16 + j];

    Lanes t2 = Sub(Add(a4, a8), a2);
    Lanes t3 = Add(a0, Half(a6));
    Lanes t1 = Sub(a0, a6);
    tmp[j + 6] = Sub(t1, Half(t2));
    tmp[j + 16] = Add(t1, t2);

    Lanes t0 = MulhV(Twice(Add(a2, a4)), Broadcast(C2));
    t1 = MulhV(Sub(a4, a8), Broadcast(MinusTwoC8));
    t2 = MulhV(Twice(Add(a2, a8)), Broadcast(MinusC4));
    tmp[j + 10] = Sub(Sub(t3, t0), t2);
    tmp[j + 2] = Add(Add(t3, t0), t1);
    tmp[j + 14] = Sub(Add(t3, t2), t1);

    tmp[j + 4] = MulhV(Twice(Sub(Add(a5, a7), a1)), Broadcast(MinusC3));

    t2 = MulhV(Twice(Add(a1, a5)), Broadcast(C1));
    t3 = MulhV(Sub(a5, a7), Broadcast(MinusTwoC7));
    t0 = MulhV(Twice(a3), Broadcast(C3));
    t1 = MulhV(Twice(Add(a1, a7)), Broadcast(MinusC5));
    tmp[j] = Add(Add(t2, t3), t0);
    tmp[j + 12] = Sub(Add(t2, t1), t0);
    tmp[j + 8] = Sub(Sub(t3, t1), t0);
}

// The prefix sums and both nine-point kernels of the 36-point IMDCT (in is changed).
MP3_LANES_INLINE void Imdct36Kernels(Lanes* in, Lanes* tmp) {
    for (int i = 17; i >= 1; i--) in[i] = Add(in[i], in[i - 1]);
    for (int i = 17; i >= 3; i -= 2) in[i] = Add(in[i], in[i - 2]);
    NinePointV(in, 0, tmp);
    NinePointV(in, 1, tmp);
}

// The 12-point IMDCT, x[i] the i-th line of the window (see Imdct12 in imdct.cpp).
MP3_LANES_INLINE void Imdct12V(const Lanes* x, Lanes* y) {
    Lanes i0 = x[0];
    Lanes i1 = Add(x[1], x[0]);
    Lanes i2 = Add(x[2], x[1]);
    Lanes i3 = Add(x[3], x[2]);
    Lanes i4 = Add(x[4], x[3]);
    Lanes i5 = Add(x[5], x[4]);
    i5 = Add(i5, i3);
    i3 = Add(i3, i1);
    i2 = MulhV(Twice(i2), Broadcast(C3));
    i3 = MulhV(FourTimes(i3), Broadcast(C3));

    const Lanes t1 = Sub(i0, i4);
    const Lanes t2 = MulhV(Twice(Sub(i1, i5)), Broadcast(H[4]));
    y[7] = y[10] = Add(t1, t2);
    y[1] = y[4] = Sub(t1, t2);

    i0 = Add(i0, Half(i4));
    i4 = Add(i0, i2);
    i5 = Add(i5, Twice(i1));
    i1 = MulhV(Add(i5, i3), Broadcast(H[1]));
    y[8] = y[9] = Add(i4, i1);
    y[2] = y[3] = Sub(i4, i1);

    i0 = Sub(i0, i2);
    i5 = MulhV(Twice(Sub(i5, i3)), Broadcast(H[7]));
    y[0] = y[5] = Sub(i0, i5);
    y[6] = y[11] = Add(i0, i5);
}
