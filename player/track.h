// track.h - the track's loading: the file read whole into memory with the
// loading bar and the messages about a missing or unreadable file. The
// image and its indexes are in track/track_index.h.
#pragma once

#include <cstdint>

#include "track/track_index.h"

// The file the disc plays, in the working directory.
extern const char TrackFileName[];

// Reads and indexes the track with the loading bar; ends with a start
// request, or with a message and KeepRunning cleared when the file is
// missing, too large to hold (over 2 GiB less 4097 bytes), cannot be held in
// memory or holds no playable frame.
void LoadTrack();

// Draws one frame of the loading bar and swaps buffers, at most once per
// display refresh (16 ms by the tick): a state asked for sooner waits, and
// the loading shows the newest one before it ends.
void DrawLoadingBar(int32_t done, int32_t faded);

// Frees the image and forgets the indexes, as before loading. The program
// never calls it (the image lives until the process ends); it lets one test
// process load many tracks.
void ReleaseTrackImage();
