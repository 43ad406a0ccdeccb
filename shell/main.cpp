// main.cpp - the program's entry point.
#include "shell/entry.h"

int main() {
    return RunMusicDisc();
}
