// main.cpp - the program's entry point.
#include "platform/platform.h"
#include "shell/entry.h"

int main() {
    KeepStandardStreamsOpen();
    return RunMusicDisc();
}
