// levels_test.cpp - the decibel table, the delayed band levels with their
// peak hold, the waveform ring and the band query.
#include "audio/levels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/sound.h"

namespace {

// One frame's samples: 1152 interleaved pairs.
using Samples = std::vector<int16_t>;
constexpr int VALUES = 2304;

class LevelsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        BuildDecibelTable();
        std::memset(PeakLevels, 0, sizeof PeakLevels);
        std::memset(&MagnitudeDelay, 0, sizeof MagnitudeDelay);
        for (auto& row : LevelHistory.rows)
            for (auto& level : row) level.store(0);
        LevelHistory.newestRow.store(0);
        for (auto& row : WaveformRing)
            for (auto& point : row) point.store(0);
        WaveformRow = 0;
        VisibleWaveform.store(&WaveformRing[0][0]);
    }
    // Analyses one frame whose bands all report magnitude (band 0 may differ).
    void Analyse(int32_t magnitude, int32_t band0 = -1, const Samples& samples = Samples(VALUES)) {
        for (int32_t& m : AudioStream.frameInfo.bandMagnitude) m = magnitude;
        if (band0 >= 0) AudioStream.frameInfo.bandMagnitude[0] = band0;
        AnalyseFrame(samples.data());
    }
    // Band level of the newest row.
    int32_t Newest(int band) {
        return LevelHistory.rows[LevelHistory.newestRow.load()][band].load();
    }
    // The published waveform point.
    int32_t Visible(int point) { return VisibleWaveform.load()[point].load(); }
};

TEST_F(LevelsTest, DecibelTableTellingEntries) {
    struct {
        int magnitude;
        int level;
    } const entries[] = {
        // clang-format off
        // magnitude  level
        {0,           0},
        {1,           0},
        {130,         0},
        {131,         26},
        {1000,        12078},
        {16384,       28658},
        {23170,       30713},
        {32758,       32766},
        {32759,       32767},
        {32767,       32767},
        // clang-format on
    };
    for (const auto& entry : entries)
        EXPECT_EQ(DecibelTable[entry.magnitude], entry.level) << entry.magnitude;
    for (int m = 1; m < 32768; m++) ASSERT_LE(DecibelTable[m - 1], DecibelTable[m]) << m;
}

TEST_F(LevelsTest, LevelsComeTwelveFramesLate) {
    // The delay line starts empty: the first 12 frames show level 0.
    for (int frame = 1; frame <= 12; frame++) {
        Analyse(frame == 1 ? 32767 : 0);
        for (int band = 0; band < LEVEL_BANDS; band++) ASSERT_EQ(Newest(band), 0) << frame;
    }
    Analyse(1000); // frame 13 shows frame 1
    for (int band = 0; band < LEVEL_BANDS; band++) EXPECT_EQ(Newest(band), 32767);
    for (int frame = 14; frame <= 24; frame++) Analyse(0);
    Analyse(0); // frame 25 shows frame 13
    EXPECT_EQ(Newest(5), 12078);
}

TEST_F(LevelsTest, PeakHoldFallsBy10000AFrame) {
    Analyse(32767);
    for (int frame = 2; frame <= 12; frame++) Analyse(0);
    const int32_t expected[] = {32767, 22767, 12767, 2767, 0, 0};
    for (int32_t level : expected) {
        Analyse(0);
        EXPECT_EQ(Newest(7), level);
        EXPECT_EQ(PeakLevels[7], level);
    }
}

TEST_F(LevelsTest, HistoryRowsAreWrittenGoingDown) {
    Analyse(0);
    EXPECT_EQ(LevelHistory.newestRow.load(), 63);
    Analyse(0);
    EXPECT_EQ(LevelHistory.newestRow.load(), 62);
}

TEST_F(LevelsTest, BandZeroGainAndTheTableLimit) {
    // The magnitude reaches the level 12 frames later; band 1 shows the same
    // magnitude without the gain.
    struct {
        int32_t magnitude;
        int32_t band0;
        int32_t band1;
    } const cases[] = {
        {0, 0, 0},
        {100, 462, DecibelTable[100]},
        {23164, 32766, 30712},
        {23165, 32767, 30712},
        {32767, 32767, 32767},
        // Values outside 0..32767 are held to the table's ends.
        {-5, 0, 0},
        {40000, 32767, 32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.magnitude);
        SetUp();
        Analyse(c.magnitude);
        for (int frame = 2; frame <= 13; frame++) Analyse(0);
        EXPECT_EQ(Newest(0), c.band0);
        EXPECT_EQ(Newest(1), c.band1);
    }
}

TEST_F(LevelsTest, WaveformPointsAreWindowMeansTruncatedTowardZero) {
    Samples rising(VALUES), falling(VALUES);
    for (int i = 0; i < VALUES; i++) {
        rising[i] = (int16_t)i;
        falling[i] = (int16_t)-i;
    }
    Analyse(0, -1, rising);
    Analyse(0, -1, falling);
    // Point k averages values 30k .. 30k + 143: 30k + 71.5.
    for (int point = 0; point < WAVEFORM_POINTS; point++) {
        EXPECT_EQ(WaveformRing[0][point].load(), 30 * point + 71);
        EXPECT_EQ(WaveformRing[1][point].load(), -(30 * point + 71));
    }
}

TEST_F(LevelsTest, PublishedWaveformIsElevenFramesOld) {
    for (int frame = 0; frame < 30; frame++) {
        Analyse(0, -1, Samples(VALUES, (int16_t)(frame * 10)));
        int32_t expected = frame >= 11 ? (frame - 11) * 10 : 0;
        ASSERT_EQ(Visible(0), expected) << frame;
        ASSERT_EQ(Visible(71), expected) << frame;
        // The published row is never the one written next.
        ASSERT_NE(VisibleWaveform.load(), &WaveformRing[WaveformRow][0]);
    }
}

// Fills row k frames older than the newest with one level in every band.
void SetRow(int k, int32_t level) {
    for (auto& value : LevelHistory.rows[(LevelHistory.newestRow.load() + k) % LEVEL_ROWS])
        value.store(level);
}

TEST_F(LevelsTest, BandQuery) {
    std::vector<int32_t> ones(LEVEL_BANDS, 1);
    std::vector<int32_t> bandZero(LEVEL_BANDS, 0);
    bandZero[0] = 1;
    const int32_t decaying[] = {4, 2, 1, 0};
    const int32_t two[] = {1, 1, 0};
    const int32_t none[] = {0};

    LevelHistory.newestRow.store(10);
    for (int k = 0; k < LEVEL_ROWS; k++) SetRow(k, 32767);
    EXPECT_EQ(QueryBandLevel(decaying, 0, ones.data()), 1023.0f / 1024.0f);

    for (int k = 0; k < LEVEL_ROWS; k++) SetRow(k, 0);
    SetRow(0, 3200); // >> 5: 100
    SetRow(1, 6400); // >> 5: 200
    SetRow(63, 320); // >> 5: 10
    // (100 + 200) / (2 x 1024)
    EXPECT_EQ(QueryBandLevel(two, 0, bandZero.data()), 300.0f / 2048.0f);
    EXPECT_EQ(QueryBandLevel(two, 0, ones.data()), 300.0f / 2048.0f);
    // An offset counts frames back from the newest, modulo 64.
    EXPECT_EQ(QueryBandLevel(two, 1, bandZero.data()), 200.0f / 2048.0f);
    EXPECT_EQ(QueryBandLevel(two, 64, bandZero.data()), QueryBandLevel(two, 0, bandZero.data()));
    EXPECT_EQ(QueryBandLevel(two, -1, bandZero.data()), 110.0f / 2048.0f);
    // Time weights weigh the rows: (4 x 100 + 2 x 200 + 1 x 0) / (7 x 1024).
    EXPECT_FLOAT_EQ(QueryBandLevel(decaying, 0, bandZero.data()), 800.0f / 7168.0f);
    // Weights that sum to 0 give 0.
    EXPECT_EQ(QueryBandLevel(none, 0, ones.data()), 0.0f);
    EXPECT_EQ(QueryBandLevel(two, 0, std::vector<int32_t>(LEVEL_BANDS, 0).data()), 0.0f);
}

} // namespace
