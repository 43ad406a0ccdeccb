// null_sound.h - test hooks of the null sound device: no audio hardware; the
// test is the listener. It moves the play cursor itself (or lets
// NullSoundPlay consume the ring as a device would) and reads the ring, and it
// can make the device, the buffer or the locks fail.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Makes CreateSoundDevice fail (true) or succeed (false, the default).
void NullSoundFailDevice(bool fail);

// Makes CreateSoundBuffer fail (true) or succeed (false, the default).
void NullSoundFailBuffer(bool fail);

// Makes LockSoundBuffer fail (true) or succeed (false, the default).
void NullSoundFailLock(bool fail);

// The ring of the buffer created last and its size in bytes; null before one exists.
const uint8_t* NullSoundRing(uint32_t* bytes);

// samplesPerSec of the format the device was opened for last; 0 before.
uint32_t NullSoundDeviceRate();

// Starts the wrapping counts of bytes played and unlocked of the buffer
// created last at start (before it is filled or played), so a test can run
// them across their wrap at 2^32.
void NullSoundStartByteCounts(uint32_t start);

// Puts the play cursor of the buffer created last at offset (taken modulo its size).
void NullSoundSetPlayCursor(uint32_t offset);

// Plays up to bytes bytes of the buffer created last as a device would:
// copies them from the play cursor into destination (null: passes over them)
// and moves the cursor past them, but never into bytes the filler has not
// written since they were last played, nor onto the last sample frame it has
// written (so the cursor never comes round to the write position). Nothing is
// played while the buffer is stopped. Returns the bytes played.
uint32_t NullSoundPlay(uint8_t* destination, uint32_t bytes);

// Consumes the ring as a real device does when nobody refills it in time:
// it plays on whatever the ring holds, written or not.
uint32_t NullSoundPlayOn(uint8_t* destination, uint32_t bytes);

// True while the buffer created last is playing.
bool NullSoundPlaying();

// True once the buffer created last was released with its device.
bool NullSoundClosed();

// Unlock calls on the buffer created last.
uint32_t NullSoundUnlockCount();
