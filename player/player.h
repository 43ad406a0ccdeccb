// player.h - the player state machine: commands become fades and restarts of
// the audio path; once per loop turn the shown position follows the sound.
#pragma once

#include <cstdint>

// Player states.
enum : int32_t {
    PS_STARTING = 0, // a restart has been handed over; waiting for the sound to run
    PS_RESUMING = 1, // a resume with a 10-frame fade-in has been handed over
    PS_PLAYING = 2,  // the sound runs
    PS_PAUSED = 3,   // faded out; the shown position is frozen
    PS_JUMPING = 4,  // fading out before a restart at a section's first frame
    PS_SEEKING = 5,  // fading out before a restart at a seek point
    PS_QUITTING = 6, // fading out before the program ends
    PS_STOPPED = 7,  // faded out; scenes off; shown position at frame 0
};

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

// The state number; main thread only.
extern int32_t PlayerState;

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
