// doubles_screenshot.cpp - the values and operations the screenshot frame
// reads from units it does not draw with: the player, the sound ramp, the
// window size, the track's section labels, a steady made-up spectrum in
// place of the level analysis, and the controls in their normal colours.
#include <cstdio>

#include "assets/section_titles.h"
#include "audio/levels.h"
#include "audio/sound.h"
#include "gfx/render_state.h"
#include "platform/gl.h"
#include "player/player.h"
#include "player/track.h"
#include "shell/entry.h"
#include "shell/input.h"

int32_t SizeFactor = 1;
int32_t PlayerState = PS_PLAYING;
PlayerPositionRecord PlayerPosition;
int32_t TotalFrames = 0;
FadeRampRecord FadeRamp;
char SectionLabel[68];

LevelHistoryRecord LevelHistory;
std::atomic<int32_t> WaveformRing[WAVEFORM_ROWS][WAVEFORM_POINTS];
std::atomic<const std::atomic<int32_t>*> VisibleWaveform{WaveformRing[0]};

// The weighted mean of the levels over the weighted rows and bands, 0 to
// just under 1.
float QueryBandLevel(const int32_t* timeWeights, int32_t rowOffset, const int32_t* bandWeights) {
    double sum = 0, weight = 0;
    int32_t newest = LevelHistory.newestRow.load(std::memory_order_relaxed);
    for (int32_t k = 0; timeWeights[k] != 0; k++) {
        int32_t row = (newest + rowOffset + k) & (LEVEL_ROWS - 1);
        for (int32_t band = 0; band < LEVEL_BANDS; band++) {
            double w = (double)timeWeights[k] * bandWeights[band];
            sum += w * LevelHistory.rows[row][band].load(std::memory_order_relaxed);
            weight += w;
        }
    }
    return weight > 0 ? (float)(sum / weight / 32768.0) : 0.0f;
}

// "NN. title" of a section, as the track unit builds it.
void BuildSectionLabel(int32_t index) {
    SectionLabel[0] = '\0';
    if (index >= 0 && index < 12)
        std::snprintf(SectionLabel, sizeof SectionLabel, "%02d. %s", index + 1,
                      SectionTitles[index]);
}

// The controls in their normal colours.
void DrawControls() {
    struct Control {
        int32_t x0, y0, x1, y1; // rectangle
        uint8_t r, g, b;        // normal colour
        bool split;             // right piece from x = 439 in red only
    };
    static const Control controls[] = {
        {472, 6, 494, 28, 128, 128, 128, false},    {442, 6, 464, 28, 128, 128, 128, false},
        {112, 464, 145, 492, 128, 128, 128, false}, {146, 464, 183, 492, 128, 128, 128, false},
        {69, 464, 111, 492, 128, 128, 128, false},  {223, 464, 265, 492, 128, 128, 128, false},
        {184, 464, 222, 492, 128, 128, 128, false}, {101, 440, 184, 451, 64, 0, 0, false},
        {456, 403, 494, 433, 64, 64, 64, false},    {423, 435, 497, 474, 64, 64, 64, false},
        {385, 474, 496, 489, 96, 96, 96, true},
    };
    SetRenderState(RF_2D);
    glBegin(GL_QUADS);
    for (const Control& c : controls) {
        glColor3ub(c.r, c.g, c.b);
        DrawTexturedRect(c.x0, c.y0, c.split ? 439 : c.x1, c.y1, 0, 0, 0, 1, 1);
        if (c.split) {
            glColor3ub(c.r, 0, 0);
            DrawTexturedRect(439, c.y0, c.x1, c.y1, 0, 0, 0, 1, 1);
        }
    }
    glEnd();
}
