// no_sound_test.cpp - the real program where no sound can be played: no
// sound server answers, ALSA knows no device, no JACK server may be started.
// It shows the "Ouch!" box and ends with a failure status, and the terminal
// says in one line what was tried and what the disc needs, without the pages
// the sound libraries print about devices that are not there.
#include "tests/support/disc_process.h"

#include <algorithm>

namespace {

TEST(NoSound, OuchBoxAndOneLineOnTheTerminal) {
    std::string directory = MakeDirectory(200);
    std::string empty = directory + "/empty";
    ASSERT_EQ(system(("mkdir -p '" + empty + "' && : > '" + directory + "/alsa.conf'").c_str()), 0);
    DiscProcess disc = StartDisc(directory, 0,
                                 {
                                     "SDL_AUDIODRIVER=", // SDL's own choice of drivers
                                     "PULSE_SERVER=unix:" + empty + "/native",
                                     "XDG_RUNTIME_DIR=" + empty,
                                     "PIPEWIRE_RUNTIME_DIR=" + empty,
                                     "HOME=" + empty,
                                     "ALSA_CONFIG_PATH=" + directory + "/alsa.conf",
                                     "JACK_NO_START_SERVER=1",
                                 });
    std::string box = AwaitWindow("Ouch!");
    EXPECT_FALSE(box.empty()) << "no message box";
    if (!box.empty()) Output("timeout 5 xdotool key --window " + box + " Return");
    int status = AwaitExit(&disc);
    EXPECT_GT(status, 0);
    EXPECT_LT(status, 128); // an exit status, not a crash or a kill

    std::string log = Output("cat '" + directory + "/disc.log'");
    EXPECT_NE(log.find("Ouch! Cannot initialize sound device!"), std::string::npos) << log;
    EXPECT_NE(log.find("musicdisc: no sound output could be opened (tried SDL's audio drivers: "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("pulseaudio"), std::string::npos) << log;
    EXPECT_NE(log.find("alsa"), std::string::npos) << log;
    EXPECT_NE(log.find("the disc needs a sound device or a sound server"), std::string::npos)
        << log;
    // Those two lines and nothing of the libraries.
    EXPECT_EQ(log.find("ALSA lib"), std::string::npos) << log;
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EndDisc(&disc, HasFailure());
    RemoveDirectory(directory);
}

} // namespace
