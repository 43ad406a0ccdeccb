// MP3 decoder, requantisation and stereo processing: per-line exponents of a
// granule (ComputeExponents), the power tables that turn a Huffman value and
// its exponent into a spectral line with 20 fraction bits, and joint-stereo
// processing (intensity and middle/side) in place on both channels.

#pragma once

#include <cstdint>

struct Mp3Decoder;
struct ChannelGranule;

// Exponent E = 400 + A per line of the granule being decoded (A: the power of
// 2^(1/4) in the requantisation formula); always within 0..511.
extern int16_t ExponentScratch[576];

// PowerTable[E][v] = v^(4/3) * 2^((E - 400) / 4 + 20), truncated, low 32 bits.
extern int32_t PowerTable[512][16];

// UnitPowerTable[E] = PowerTable[E][1], the requantised magnitude 1.
extern int32_t UnitPowerTable[512];

// Mantissa (31 fraction bits, rounded) and 111 - binary exponent of
// (q / 4)^(4/3) * 2^((q mod 4) / 4), for q = 1..32827; fresh allocations.
extern uint32_t* PowerMantissa;
extern int8_t* PowerExponent;

// Intensity-stereo ratios, Q15: [0] scales the left channel, [1] the right.
extern int32_t IntensityRatios[2][16];

// Lower sampling frequencies: [intensity scale][channel][position], Q15.
extern int32_t IntensityRatiosLsf[2][2][16];

// Pre-emphasis added to the long-band scale factors, by preflag.
extern const uint8_t PreEmphasis[2][22];

// Builds PowerMantissa, PowerExponent, PowerTable and UnitPowerTable; false when
// an allocation failed.
bool BuildPowerTables();

// Builds IntensityRatios and IntensityRatiosLsf.
void BuildIntensityRatios();

// Fills ExponentScratch for the granule from its gains and scale factors.
void ComputeExponents(const Mp3Decoder* decoder, const ChannelGranule* granule);

// Requantised magnitude of a value v (15..8206) at exponent e, rounded to nearest.
inline int32_t RequantiseLarge(int32_t v, int32_t e) {
    const int32_t q = 4 * v + (e & 3);
    const int32_t shift = PowerExponent[q] - (e >> 2);
    if (shift > 31) return 0;
    if (shift < 1) {
        // Beyond 2^11 x full scale: no valid stream gets here; keep the low 32
        // bits of the exact value, as the power table does.
        return static_cast<int32_t>(static_cast<uint32_t>(uint64_t{PowerMantissa[q]} << -shift));
    }
    return static_cast<int32_t>((PowerMantissa[q] + (1u << (shift - 1))) >> shift);
}

// Intensity and middle/side stereo of one granule, in place on both channels.
void ProcessStereo(const Mp3Decoder* decoder, ChannelGranule* left, ChannelGranule* right);
