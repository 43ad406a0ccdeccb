// standins_track.cpp - the track's process-wide records, left for each test
// to fill with an image and tables of its own.
#include "player/track.h"

TrackImageRecord TrackImage;
int32_t TotalFrames;
TrackSection SectionTable[SECTION_COUNT];
SeekTableRecord SeekTable;
