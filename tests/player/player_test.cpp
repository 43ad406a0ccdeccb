// player_test.cpp - the player state machine over the real request path of
// the sound unit; the streaming thread's side is played by the test, which
// sets the playback cursor (or runs the fill loop on a scratch block).
#include "player/player.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "audio/sound.h"
#include "common/shared_values.h"
#include "player/track.h"
#include "tests/support/doubles_scheduler.h"

namespace {

constexpr int32_t FULL = 65536;
// Marks of "no request made": RequestRestart overwrites them.
const uint8_t* const NO_START = (const uint8_t*)"untouched";
constexpr int32_t NO_STEP = 12345;

// The shown position every row starts from: 30 frames into section 5.
constexpr PlayerPositionRecord SHOWN = {5300, 530, 5, 7};

// What a row asks of the audio path.
enum RequestKind {
    REQ_NONE,     // nothing
    REQ_FADE_OUT, // a fade-out without a start
    REQ_CUT,      // a cut with a restart
};
// Where a cut restarts.
enum Target {
    AT_SECTION_1,  // the track's first section
    AT_SHOWN,      // the shown position
    AT_SEEK_POINT, // seek point 7
};
// What happens.
enum EventKind {
    EV_COMMAND,    // PlayerCommand(command)
    EV_SOUND_RUNS, // UpdatePlayer with the cursor in the image
    EV_SILENT,     // UpdatePlayer with a null cursor, the last request still pending
};

struct Row {
    const char* name;
    std::initializer_list<int32_t> from; // the states the row holds for
    EventKind event;
    int32_t command;
    RequestKind request;
    int32_t frames; // fade-out frames, or the cut's fade-in frames
    Target target;
    int32_t to; // -1: the state stays
};

const std::initializer_list<int32_t> ALL_BUT_STOPPED = {0, 1, 2, 3, 4, 5, 6};
const std::initializer_list<int32_t> ALL_BUT_PAUSED_STOPPED = {0, 1, 2, 4, 5, 6};
const std::initializer_list<int32_t> ALL = {0, 1, 2, 3, 4, 5, 6, 7};

// clang-format off
const Row Diagram[] = {
    // name                from                         event          command         request       frames target         to
    {"seek",               ALL_BUT_STOPPED,             EV_COMMAND,    CMD_SEEK + 7,   REQ_FADE_OUT, 1,     AT_SECTION_1,  PS_SEEKING},
    {"close",              ALL_BUT_STOPPED,             EV_COMMAND,    CMD_CLOSE,      REQ_FADE_OUT, 32,    AT_SECTION_1,  PS_QUITTING},
    {"play restarts",      ALL_BUT_PAUSED_STOPPED,      EV_COMMAND,    CMD_PLAY,       REQ_FADE_OUT, 10,    AT_SECTION_1,  PS_JUMPING},
    {"play resumes",       {PS_PAUSED},                 EV_COMMAND,    CMD_PLAY,       REQ_CUT,      10,    AT_SHOWN,      PS_RESUMING},
    {"pause resumes",      {PS_PAUSED},                 EV_COMMAND,    CMD_PAUSE,      REQ_CUT,      10,    AT_SHOWN,      PS_RESUMING},
    {"pause",              ALL_BUT_PAUSED_STOPPED,      EV_COMMAND,    CMD_PAUSE,      REQ_FADE_OUT, 10,    AT_SECTION_1,  PS_PAUSED},
    {"previous",           ALL_BUT_STOPPED,             EV_COMMAND,    CMD_PREVIOUS,   REQ_FADE_OUT, 10,    AT_SECTION_1,  PS_JUMPING},
    {"next",               ALL_BUT_STOPPED,             EV_COMMAND,    CMD_NEXT,       REQ_FADE_OUT, 10,    AT_SECTION_1,  PS_JUMPING},
    {"stop",               ALL_BUT_STOPPED,             EV_COMMAND,    CMD_STOP,       REQ_FADE_OUT, 20,    AT_SECTION_1,  PS_STOPPED},
    {"play when stopped",  {PS_STOPPED},                EV_COMMAND,    CMD_PLAY,       REQ_CUT,      0,     AT_SECTION_1,  PS_STARTING},
    {"close when stopped", {PS_STOPPED},                EV_COMMAND,    CMD_CLOSE,      REQ_NONE,     0,     AT_SECTION_1,  -1},
    {"sound runs",         {PS_STARTING, PS_RESUMING},  EV_SOUND_RUNS, 0,              REQ_NONE,     0,     AT_SECTION_1,  PS_PLAYING},
    {"end of track",       {PS_PLAYING},                EV_SILENT,     0,              REQ_CUT,      0,     AT_SECTION_1,  PS_STARTING},
    // During a jump the shown position is the target section's first frame.
    {"jump lands",         {PS_JUMPING},                EV_SILENT,     0,              REQ_CUT,      19,    AT_SHOWN,      PS_STARTING},
    {"seek lands",         {PS_SEEKING},                EV_SILENT,     0,              REQ_CUT,      1,     AT_SEEK_POINT, PS_STARTING},
    {"quit ends",          {PS_QUITTING},               EV_SILENT,     0,              REQ_NONE,     0,     AT_SECTION_1,  -1},
    {"stop ends",          {PS_STOPPED},                EV_SILENT,     0,              REQ_NONE,     0,     AT_SECTION_1,  -1},
    // What the diagram leaves alone.
    {"stopped ignores",    {PS_STOPPED},                EV_COMMAND,    CMD_SEEK + 3,   REQ_NONE,     0,     AT_SECTION_1,  -1},
    {"stopped ignores",    {PS_STOPPED},                EV_COMMAND,    CMD_PAUSE,      REQ_NONE,     0,     AT_SECTION_1,  -1},
    {"stopped ignores",    {PS_STOPPED},                EV_COMMAND,    CMD_PREVIOUS,   REQ_NONE,     0,     AT_SECTION_1,  -1},
    {"stopped ignores",    {PS_STOPPED},                EV_COMMAND,    CMD_NEXT,       REQ_NONE,     0,     AT_SECTION_1,  -1},
    {"stopped ignores",    {PS_STOPPED},                EV_COMMAND,    CMD_STOP,       REQ_NONE,     0,     AT_SECTION_1,  -1},
    {"unknown command",    ALL,                         EV_COMMAND,    0,              REQ_NONE,     0,     AT_SECTION_1,  -1},
    {"unknown command",    ALL,                         EV_COMMAND,    CMD_MINIMISE,   REQ_NONE,     0,     AT_SECTION_1,  -1},
    {"unknown command",    ALL,                         EV_COMMAND,    8,              REQ_NONE,     0,     AT_SECTION_1,  -1},
    {"seek off the table", ALL,                         EV_COMMAND,    CMD_SEEK + 241, REQ_NONE,     0,     AT_SECTION_1,  -1},
    {"still sounding",     {2, 3, 4, 5, 6, 7},          EV_SOUND_RUNS, 0,              REQ_NONE,     0,     AT_SECTION_1,  -1},
    {"still waiting",      {PS_STARTING, PS_RESUMING},  EV_SILENT,     0,              REQ_NONE,     0,     AT_SECTION_1,  -1},
    {"paused and silent",  {PS_PAUSED},                 EV_SILENT,     0,              REQ_NONE,     0,     AT_SECTION_1,  -1},
};
// clang-format on

// The fade-out step for a fade of frames.
int32_t FadeOutStep(int32_t frames) {
    return -1 - FULL / (frames * 1152);
}
// The fade-in step for a fade of frames; 0 frames is full volume at once.
int32_t FadeInStep(int32_t frames) {
    return frames ? FULL / (frames * 1152) + 1 : FULL;
}

class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        image.assign(20000, 0);
        TrackImage.data = image.data();
        TrackImage.length = (int32_t)image.size();
        TrackEnd = TrackImage.length;
        for (int k = 0; k < SECTION_COUNT; k++)
            SectionTable[k] = {100 * k, 19, "section", 1000 * k};
        for (int k = 0; k < SEEK_POINT_COUNT; k++) {
            SeekTable.frame[k] = 5 * k;
            SeekTable.byteOffset[k] = 50 * k;
        }
        KeepRunning.store(1);
        StandinSchedule = {};
        PlayerPosition = SHOWN;
        PlaybackCursor.position.store(nullptr);
        PlaybackCursor.frame.store(0);
        MarkNoRequest();
    }
    // Marks the request slot and the ramp so that any new request shows.
    void MarkNoRequest() {
        RestartRequest.start.store(NO_START);
        FadeRamp.level.store(FULL);
        FadeRamp.step.store(NO_STEP);
    }
    // The cursor somewhere in section 8.
    void SoundRuns() {
        PlaybackCursor.position.store(image.data() + 8000);
        PlaybackCursor.frame.store(830);
    }
    std::vector<uint8_t> image;
};

// The byte offset and frame a cut of the row restarts at.
void TargetOf(Target target, int32_t* offset, int32_t* frame) {
    switch (target) {
    case AT_SECTION_1:
        *offset = 0, *frame = 0;
        break;
    case AT_SHOWN:
        *offset = SHOWN.currentByteOffset, *frame = SHOWN.currentFrame;
        break;
    case AT_SEEK_POINT:
        *offset = 350, *frame = 35;
        break;
    }
}

TEST_F(PlayerTest, StateDiagram) {
    for (const Row& row : Diagram) {
        for (int32_t from : row.from) {
            SCOPED_TRACE(testing::Message() << row.name << " from " << from);
            SetUp();
            PlayerState = from;
            switch (row.event) {
            case EV_COMMAND:
                PlayerCommand(row.command);
                break;
            case EV_SOUND_RUNS:
                SoundRuns();
                UpdatePlayer();
                break;
            case EV_SILENT:
                RequestRestart(0, 0, image.data(), 1, 0); // a request the thread has not taken
                MarkNoRequest();
                UpdatePlayer();
                break;
            }
            EXPECT_EQ(PlayerState, row.to < 0 ? from : row.to);
            int32_t offset = 0, frame = 0;
            TargetOf(row.target, &offset, &frame);
            switch (row.request) {
            case REQ_NONE:
                EXPECT_EQ(RestartRequest.start.load(), NO_START);
                EXPECT_EQ(FadeRamp.step.load(), NO_STEP);
                break;
            case REQ_FADE_OUT:
                EXPECT_EQ(RestartRequest.start.load(), nullptr);
                EXPECT_EQ(FadeRamp.step.load(), FadeOutStep(row.frames));
                EXPECT_EQ(FadeRamp.level.load(), FULL);
                break;
            case REQ_CUT:
                EXPECT_EQ(RestartRequest.start.load(), image.data() + offset);
                EXPECT_EQ(RestartRequest.bytes.load(), (int32_t)image.size() - offset);
                EXPECT_EQ(RestartRequest.frame.load(), frame);
                EXPECT_EQ(FadeRamp.level.load(), 0);
                EXPECT_EQ(FadeRamp.step.load(), -FULL);
                EXPECT_EQ(FadeRamp.fadeInStep.load(), FadeInStep(row.frames));
                break;
            }
            // The program ends only by close when stopped and at the end of the quit fade.
            bool ends =
                (from == PS_STOPPED && row.command == CMD_CLOSE && row.event == EV_COMMAND) ||
                (from == PS_QUITTING && row.event == EV_SILENT);
            EXPECT_EQ(KeepRunning.load(), ends ? 0 : 1);
            // The scenes start with play when stopped and stop while stopped and silent.
            bool starts = from == PS_STOPPED && row.command == CMD_PLAY && row.event == EV_COMMAND;
            bool stops = from == PS_STOPPED && row.event == EV_SILENT;
            EXPECT_EQ(StandinSchedule.starts, starts ? 1 : 0);
            EXPECT_EQ(StandinSchedule.stops, stops ? 1 : 0);
            if (stops) {
                EXPECT_EQ(PlayerPosition.currentFrame, 0);
            }
        }
    }
}

TEST_F(PlayerTest, CommandsSetTheShownPosition) {
    struct {
        const char* name;
        int32_t command;
        PlayerPositionRecord shown;
    } const cases[] = {
        {"seek keeps the point", CMD_SEEK + 240, {5300, 530, 5, 240}},
        {"play restarts the section", CMD_PLAY, {5000, 500, 5, 7}},
        {"previous after 30 frames", CMD_PREVIOUS, {4000, 400, 4, 7}},
        {"next", CMD_NEXT, {6000, 600, 6, 7}},
        {"pause freezes", CMD_PAUSE, SHOWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        PlayerState = PS_PLAYING;
        PlayerCommand(c.command);
        EXPECT_EQ(PlayerPosition.currentByteOffset, c.shown.currentByteOffset);
        EXPECT_EQ(PlayerPosition.currentFrame, c.shown.currentFrame);
        EXPECT_EQ(PlayerPosition.currentSection, c.shown.currentSection);
        EXPECT_EQ(PlayerPosition.seekIndex, c.shown.seekIndex);
    }
}

TEST_F(PlayerTest, PreviousGoesBackWithinTheFirst64FramesAndWraps) {
    struct {
        int32_t section;
        int32_t frame;
        int32_t command;
        int32_t target;
    } const cases[] = {
        {5, 563, CMD_PREVIOUS, 4},                          // 63 frames in
        {5, 564, CMD_PREVIOUS, 5},                          // 64 frames in: the section again
        {0, 10, CMD_PREVIOUS, 11},                          // from the first section to the last
        {0, 64, CMD_PREVIOUS, 0},  {11, 1150, CMD_NEXT, 0}, // from the last section to the first
        {10, 1000, CMD_NEXT, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.section << " " << c.frame);
        SetUp();
        PlayerState = PS_PLAYING;
        PlayerPosition.currentSection = c.section;
        PlayerPosition.currentFrame = c.frame;
        PlayerCommand(c.command);
        EXPECT_EQ(PlayerPosition.currentSection, c.target);
        EXPECT_EQ(PlayerPosition.currentFrame, 100 * c.target);
        EXPECT_EQ(PlayerPosition.currentByteOffset, 1000 * c.target);
    }
}

TEST_F(PlayerTest, RepeatedPreviousDuringAJumpStepsBackOneSectionEach) {
    PlayerState = PS_PLAYING;
    for (int32_t expected : {4, 3, 2, 1, 0, 11}) {
        PlayerCommand(CMD_PREVIOUS);
        EXPECT_EQ(PlayerState, PS_JUMPING);
        EXPECT_EQ(PlayerPosition.currentSection, expected);
        SoundRuns(); // the fade-out still runs: the shown position stays the target
        UpdatePlayer();
        EXPECT_EQ(PlayerPosition.currentSection, expected);
    }
}

TEST_F(PlayerTest, ShownPositionFollowsTheSound) {
    struct {
        int32_t frame;
        int32_t section;
    } const cases[] = {{0, 0}, {99, 0}, {100, 1}, {550, 5}, {1099, 10}, {1100, 11}, {90000, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        PlayerState = PS_PLAYING;
        PlaybackCursor.position.store(image.data() + 1234);
        PlaybackCursor.frame.store(c.frame);
        UpdatePlayer();
        EXPECT_EQ(PlayerPosition.currentByteOffset, 1234);
        EXPECT_EQ(PlayerPosition.currentFrame, c.frame);
        EXPECT_EQ(PlayerPosition.currentSection, c.section);
    }
    // Paused, the shown position does not move.
    PlayerState = PS_PAUSED;
    PlaybackCursor.frame.store(5);
    UpdatePlayer();
    EXPECT_EQ(PlayerPosition.currentFrame, 90000);
}

TEST_F(PlayerTest, StartPlaybackAtCutsAndHandsOverTheRestart) {
    StartPlaybackAt(4000, 400, 19, PS_RESUMING);
    EXPECT_EQ(PlayerState, PS_RESUMING);
    EXPECT_EQ(RestartRequest.start.load(), image.data() + 4000);
    EXPECT_EQ(RestartRequest.bytes.load(), 16000);
    EXPECT_EQ(RestartRequest.frame.load(), 400);
    EXPECT_EQ(FadeRamp.level.load(), 0);
    EXPECT_EQ(FadeRamp.step.load(), -FULL);
    EXPECT_EQ(FadeRamp.fadeInStep.load(), 3);
    EXPECT_TRUE(RestartPending());
}

TEST_F(PlayerTest, OnlyTheIndexedFramesAreHandedOver) {
    // The frames end at 15000, past them lie bytes the frame walk rejected;
    // the first frame lies at 500, after bytes that are no frame.
    TrackEnd = 15000;
    SectionTable[0].byteOffset = 500;
    StartPlaybackAt(4000, 400, 0, PS_STARTING);
    EXPECT_EQ(RestartRequest.bytes.load(), 11000);
    // A section the walk never reached keeps offset 0: it plays from the first frame.
    StartPlaybackAt(0, 1100, 0, PS_STARTING);
    EXPECT_EQ(RestartRequest.start.load(), image.data() + 500);
    EXPECT_EQ(RestartRequest.bytes.load(), 14500);
    EXPECT_EQ(RestartRequest.frame.load(), 0);
    // Nothing indexed past the offset: nothing to play.
    StartPlaybackAt(16000, 0, 0, PS_STARTING);
    EXPECT_EQ(RestartRequest.bytes.load(), 0);
}

TEST_F(PlayerTest, RestartTakenIntoATrackEndStartsTheTrackAgain) {
    // Restarting where nothing playable follows: the thread takes the request
    // and playback ends in the same block. Without a start at the beginning
    // the player would wait for sound for ever.
    for (int32_t state : {PS_STARTING, PS_RESUMING}) {
        SCOPED_TRACE(state);
        SetUp();
        StartPlaybackAt(19000, 1900, 1, state); // the image holds zeros: no frame
        std::vector<uint8_t> block(SOUND_BLOCK_BYTES);
        FillBlocks(block.data(), SOUND_BLOCK_BYTES);
        EXPECT_FALSE(RestartPending());
        EXPECT_EQ(PlayingPosition(), nullptr);
        UpdatePlayer();
        EXPECT_EQ(PlayerState, PS_STARTING);
        EXPECT_EQ(RestartRequest.start.load(), image.data());
        EXPECT_EQ(FadeRamp.fadeInStep.load(), FULL);
        EXPECT_TRUE(RestartPending());
    }
}

TEST_F(PlayerTest, TakenRestartMovesStartingToPlayingInOneTurn) {
    for (int32_t state : {PS_STARTING, PS_RESUMING}) {
        SCOPED_TRACE(state);
        SetUp();
        StartPlaybackAt(3000, 300, 0, state);
        TakeRestartRequest(); // as the thread does at the next block
        UpdatePlayer();
        EXPECT_EQ(PlayerState, PS_PLAYING);
        EXPECT_EQ(PlayerPosition.currentByteOffset, 3000);
        EXPECT_EQ(PlayerPosition.currentFrame, 300);
        EXPECT_EQ(PlayerPosition.currentSection, 3);
    }
}

} // namespace
