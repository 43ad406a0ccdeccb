// standins_track.cpp - stand-ins for the section table and label of the track
// unit, used until that unit is part of the build.
#include <cstdio>
#include <cstring>

#include "assets/section_titles.h"
#include "player/track.h"

TrackSection SectionTable[SECTION_COUNT];
char SectionLabel[68];

namespace {
// Fills the titles before the tests run, as the track unit's table does.
struct SectionTitleFill {
    SectionTitleFill() {
        for (int i = 0; i < SECTION_COUNT; ++i)
            std::memcpy(SectionTable[i].title, SectionTitles[i], sizeof SectionTable[i].title);
    }
} SectionTitleFillAtStart;
} // namespace

// "NN. title" of section index, empty outside 0..11.
void BuildSectionLabel(int32_t index) {
    SectionLabel[0] = 0;
    if (index < 0 || index >= SECTION_COUNT) return;
    std::snprintf(SectionLabel, sizeof SectionLabel, "%02d. %s", index + 1,
                  SectionTable[index].title);
}
