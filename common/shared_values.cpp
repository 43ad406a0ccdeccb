// shared_values.cpp - the one definition of each process-wide value of
// shared_values.h, with its start value. The shell writes the run flag and
// the window values, the player its state; every program that links one of
// their readers gets them from here.
#include "common/shared_values.h"

std::atomic<int32_t> KeepRunning{1};
WindowHandle MainWindow = nullptr;
int32_t SizeFactor = 1;
int16_t WindowX = 0;
int16_t WindowY = 0;
int32_t PlayerState = PS_STARTING;
