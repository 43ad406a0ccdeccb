// main.cpp - the program's entry point. The disc takes no options: --help
// and --version are answered on standard output without starting it, and
// any other argument is refused with the usage (status 2).
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "shell/entry.h"
#include "version.h"

static const char Usage[] =
    "usage: musicdisc\n"
    "       musicdisc --help | --version\n"
    "Plays \"[velmar_038]_brindlex_[jx]_-_droneclerk_mix.mp3\" from the working\n"
    "directory, beside the program, the user's data directory\n"
    "(~/.local/share/musicdisc/) or the installed disc's (/usr/share/musicdisc/),\n"
    "the first that holds it. Space pauses, Q quits; see musicdisc(1) for the keys.\n";

int main(int argc, char** argv) {
    // A closed standard stream gets /dev/null in its place before anything
    // opens a descriptor that would take its number.
    KeepStandardStreamsOpen();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("musicdisc " MUSICDISC_VERSION_TEXT "\n", stdout);
        return 0;
    }
    if (argc > 1) {
        std::fputs(Usage, stderr);
        return 2;
    }
    return RunMusicDisc();
}
