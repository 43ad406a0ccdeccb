// player.cpp - the player state machine. Commands become requests to the
// audio path: a fade-out (and silence), or a cut with a restart at a new
// position and a fade-in. Once per main-loop turn UpdatePlayer follows the
// position the streaming thread has reached and, when the sound has fallen
// silent, hands over the restart the state calls for.
#include "player/player.h"

#include "audio/sound.h"
#include "track/track_index.h"
// Upward, on purpose: the player turns the scene schedule on with playback
// and off once stopped; the schedule itself reads only the player's state.
#include "common/shared_values.h"
#include "scenes/scheduler.h"

PlayerPositionRecord PlayerPosition;

// Fade lengths in frames.
constexpr int32_t SEEK_FADE_OUT = 1;
constexpr int32_t SEEK_FADE_IN = 1;
constexpr int32_t QUIT_FADE_OUT = 32;
constexpr int32_t PAUSE_FADE_OUT = 10;
constexpr int32_t RESUME_FADE_IN = 10;
constexpr int32_t JUMP_FADE_OUT = 10;
constexpr int32_t STOP_FADE_OUT = 20;
// Within this many frames of a section's start, previous goes one section back.
constexpr int32_t PREVIOUS_GRACE_FRAMES = 64;

// >> transitions

// Cuts the sound and hands over a restart at byteOffset of the track image.
// Only indexed frames are played: from the first frame (a section or seek
// point the walk never reached plays from there, as frame 0) to the end of
// the last.
void StartPlaybackAt(int32_t byteOffset, int32_t frame, int32_t fadeInFrames, int32_t newState) {
    if (byteOffset < SectionTable[0].byteOffset) {
        byteOffset = SectionTable[0].byteOffset;
        frame = SectionTable[0].startFrame;
    }
    const uint8_t* start = TrackImage.data ? TrackImage.data + byteOffset : nullptr;
    int32_t bytes = TrackEnd - byteOffset;
    RequestRestart(0, fadeInFrames, start, bytes > 0 ? bytes : 0, frame);
    PlayerState = newState;
}

// Restarts the track from its first section at full volume.
static void RestartTrack() {
    StartPlaybackAt(SectionTable[0].byteOffset, SectionTable[0].startFrame, 0, PS_STARTING);
}

// Fades out towards section index (-1..12, wrapped once) and shows its start.
void JumpToSection(int32_t index) {
    if (index < 0) index += SECTION_COUNT;
    if (index > SECTION_COUNT - 1) index -= SECTION_COUNT;
    RequestRestart(JUMP_FADE_OUT, 0, nullptr, 0, 0);
    PlayerPosition.currentSection = index;
    PlayerPosition.currentByteOffset = SectionTable[index].byteOffset;
    PlayerPosition.currentFrame = SectionTable[index].startFrame;
    PlayerState = PS_JUMPING;
}

// Resumes at the frozen position with a 10-frame fade-in.
static void Resume() {
    StartPlaybackAt(PlayerPosition.currentByteOffset, PlayerPosition.currentFrame, RESUME_FADE_IN,
                    PS_RESUMING);
}

// Asks for a fade-out into silence and enters state.
static void FadeOutTo(int32_t fadeOutFrames, int32_t state) {
    RequestRestart(fadeOutFrames, 0, nullptr, 0, 0);
    PlayerState = state;
}

// >> commands

// Carries out one command; unknown values do nothing.
void PlayerCommand(int32_t command) {
    if (PlayerState == PS_STOPPED) {
        if (command == CMD_CLOSE) {
            KeepRunning.store(0);
        } else if (command == CMD_PLAY) {
            RestartTrack();
            StartSceneSchedule();
        }
        return;
    }
    if (command & CMD_SEEK) {
        int32_t point = command & ~CMD_SEEK;
        // A point outside the seek table is no command.
        if (point < 0 || point >= SEEK_POINT_COUNT) return;
        FadeOutTo(SEEK_FADE_OUT, PS_SEEKING);
        PlayerPosition.seekIndex = point;
        return;
    }
    switch (command) {
    case CMD_CLOSE:
        FadeOutTo(QUIT_FADE_OUT, PS_QUITTING);
        break;
    case CMD_PLAY:
        if (PlayerState == PS_PAUSED)
            Resume();
        else
            JumpToSection(PlayerPosition.currentSection); // play while playing: section again
        break;
    case CMD_PAUSE:
        if (PlayerState == PS_PAUSED)
            Resume();
        else
            FadeOutTo(PAUSE_FADE_OUT, PS_PAUSED);
        break;
    case CMD_PREVIOUS:
        if (PlayerPosition.currentFrame >=
            SectionTable[PlayerPosition.currentSection].startFrame + PREVIOUS_GRACE_FRAMES)
            JumpToSection(PlayerPosition.currentSection);
        else
            JumpToSection(PlayerPosition.currentSection - 1);
        break;
    case CMD_NEXT:
        JumpToSection(PlayerPosition.currentSection + 1);
        break;
    case CMD_STOP:
        FadeOutTo(STOP_FADE_OUT, PS_STOPPED);
        break;
    default:
        break;
    }
}

// >> following the sound

// Shows the position the streaming thread has reached.
static void FollowPosition(const uint8_t* position) {
    PlayerPosition.currentByteOffset = (int32_t)(position - TrackImage.data);
    PlayerPosition.currentFrame = PlayingFrame();
    int32_t section = 0;
    while (section + 1 < SECTION_COUNT &&
           SectionTable[section + 1].startFrame <= PlayerPosition.currentFrame)
        section++;
    PlayerPosition.currentSection = section;
}

// Follows the sound and hands over the restart that silence calls for.
void UpdatePlayer() {
    for (;;) {
        // Whether the last request is still pending is read first: once it is
        // taken, the position read after it is the taken one or a later one.
        bool pending = RestartPending();
        const uint8_t* position = PlayingPosition();
        if (position && PlayerState != PS_PAUSED && PlayerState != PS_JUMPING)
            FollowPosition(position);
        switch (PlayerState) {
        case PS_STARTING:
        case PS_RESUMING:
            if (position) {
                PlayerState = PS_PLAYING;
                continue;
            }
            // The restart was taken and the track ended at once (nothing
            // playable from there on): start again from the beginning.
            if (!pending) RestartTrack();
            return;
        case PS_PLAYING:
            if (position) return;
            RestartTrack(); // the track has run out
            continue;
        case PS_JUMPING:
            if (position) return;
            StartPlaybackAt(PlayerPosition.currentByteOffset, PlayerPosition.currentFrame,
                            SectionTable[PlayerPosition.currentSection].fadeInFrames, PS_STARTING);
            continue;
        case PS_SEEKING:
            if (position) return;
            StartPlaybackAt(SeekTable.byteOffset[PlayerPosition.seekIndex],
                            SeekTable.frame[PlayerPosition.seekIndex], SEEK_FADE_IN, PS_STARTING);
            continue;
        case PS_QUITTING:
            if (!position) KeepRunning.store(0);
            return;
        case PS_STOPPED:
            if (!position) {
                StopSceneSchedule();
                PlayerPosition.currentFrame = 0;
            }
            return;
        case PS_PAUSED:
        default:
            return;
        }
    }
}
