// player.h - the player state machine: commands become fades and restarts of
// the audio path; once per loop turn the shown position follows the sound.
#pragma once

#include <cstdint>

#include "common/shared_values.h"

// Commands; the on-screen controls carry the same numbers as their ids.
enum : int32_t {
    CMD_CLOSE = 1,
    CMD_MINIMISE = 2,
    CMD_PLAY = 3,
    CMD_PAUSE = 4,
    CMD_PREVIOUS = 5,
    CMD_NEXT = 6,
    CMD_STOP = 7,
    CMD_SEEK = 0x40000000, // + seek point 0..240
};

// The position shown on screen; main thread only.
struct PlayerPositionRecord {
    int32_t
        currentByteOffset;  // image offset of the shown position; where a resume or jump restarts
    int32_t currentFrame;   // frame of that position: progress bar, times, previous-section rule
    int32_t currentSection; // 0..11: the section that position lies in
    int32_t seekIndex;      // 0..240: seek point of the last seek command
};
extern PlayerPositionRecord PlayerPosition;

// Carries out one command.
void PlayerCommand(int32_t command);

// Advances the player state from the audio position; once per loop turn.
void UpdatePlayer();

// Cuts the sound and hands over a restart at byteOffset with the frame
// counter at frame and a fade-in of fadeInFrames; then PlayerState = newState.
void StartPlaybackAt(int32_t byteOffset, int32_t frame, int32_t fadeInFrames, int32_t newState);

// Fades out and jumps to section index (-1..12, wrapped once).
void JumpToSection(int32_t index);
