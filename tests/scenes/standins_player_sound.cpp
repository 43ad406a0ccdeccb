// standins_player_sound.cpp - the player state and the volume ramp the scene
// clock reads, for the scene tests until the player and sound units are in
// the library.
#include "audio/sound.h"
#include "player/player.h"

int32_t PlayerState = PS_PLAYING;
FadeRampRecord FadeRamp;
