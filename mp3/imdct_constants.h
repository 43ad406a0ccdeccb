// MP3 decoder, IMDCT: the fixed constants of the 36- and 12-point IMDCTs,
// shared by the scalar code (imdct.cpp) and its vector form (imdct_simd.cpp).

#pragma once

#include <cstdint>

// cos(k pi / 18) / 2 as MULH factors, and the negated or doubled forms formed in 32 bits.
static constexpr int32_t C1 = 0x7E0E2E32;
static constexpr int32_t C2 = 0x7847D909;
static constexpr int32_t C3 = 0x6ED9EBA1;
static constexpr int32_t C5 = 0x5246DD49;
static constexpr int32_t MinusTwoC8 = static_cast<int32_t>(0xD38BCB04u);
static constexpr int32_t MinusC4 = static_cast<int32_t>(0x9DF24175u);
static constexpr int32_t MinusC3 = static_cast<int32_t>(0x9126145Fu);
static constexpr int32_t MinusTwoC7 = static_cast<int32_t>(0xA8715E2Eu);
static constexpr int32_t MinusC5 = -C5;

// 0.5 / cos(pi (2 i + 1) / 36) in Q15, i = 0..8.
static constexpr int32_t K[9] = {16447, 16962, 18078, 20001, 23170, 28565, 38768, 63303, 187985};

// The same as MULH factors, halved (i = 0..5) or quartered (i = 6, 7).
static constexpr int32_t H[8] = {1077843343, 1111619334, 1184743019, 1310796734,
                                 1518500250, 1872011742, 1270344802, 2074309917};
