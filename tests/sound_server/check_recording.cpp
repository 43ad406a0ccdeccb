// check_recording.cpp - what a listener heard, checked against the track.
//
// The recording is raw signed 16-bit stereo at the track's rate (--rate,
// 44100 Hz unless said) taken from a sound
// server's monitor while the disc played a track; the server ran at the
// disc's own rate and format, so once aligned every recorded sample equals
// the decoder's output, scaled by the volume ramp the disc applies. The
// recording is read as a chain of stretches named on the command line:
//
//   play:FRAME[:FADE_IN]   the track from FRAME on (a fresh decoder, as the
//                          disc restarts), faded in over FADE_IN frames
//                          (none: full volume at once)
//   fade:FRAMES            a fade-out over FRAMES frames from a block's
//                          start, then silence
//   at:SECONDS             the track from its start, at full volume, heard
//                          from where it has come to meanwhile: its first
//                          sound is SECONDS of track after the track's first
//                          sound, less than RESUME_TOLERANCE_SECONDS either
//                          way (the sound coming back after the sound server
//                          was restarted; SECONDS is counted at the wall
//                          clock's start, --skip-bytes into the recording)
//
// Within a stretch every difference is a finding: a run of silence (a gap),
// a jump ahead (samples skipped) or back (samples repeated), or sound that is
// not the track at all. It prints each finding and a summary line
//
//   heard: S s of track in R s of recording (W s of wall time); N dropouts
//
// and exits 0 only when the recording holds the stretches in order with no
// finding, the first stretch lasts at least --min-seconds, and the recording
// and the wall time agree within 0.5 %.
//
// With --resampled the sound went through a resampler on its way (a
// PipeWire graph at 48 kHz, a mixer at another rate): no sample is the
// track's any more, so the recording is held to it in windows of 512 pairs
// instead. In each window the track is resampled to meet the recording (a
// cubic interpolation at the fractional offset that fits best, within two
// pairs of the last window's) and must match it within -20 dB of its
// energy, at a gain within 3 %; a window that does not is a difference as
// above (a gap, a jump, sound that is not the track), and a fade-out is
// found at the block whose ramp fits best. The offset may wander as a
// resampler's does, but the track heard must keep the recording's speed
// within 0.5 %.
//
// With --counter it reads instead the count that dsound_counter plays.
//
// usage: check_recording MP3DECODE TRACK.mp3 RECORDING.raw WALL_SECONDS
//                        [--min-seconds S] [--skip-bytes N] [--allow-dropouts]
//                        [--max-jump PAIRS] [--server-delays FILE] [--rate HZ]
//                        [--resampled] STRETCH...
//        check_recording --counter RECORDING.raw
// --skip-bytes: bytes recorded before the wall clock started.
// --allow-dropouts: findings are listed but do not fail the check, except a
// jump ahead or back of more than --max-jump pairs (a block of the disc's
// buffer played out of turn would jump by thousands).
// --server-delays: the times the sound server fell behind on its own, one a
// line: seconds from the wall clock's start, seconds it was behind, what it
// was (pipewire_delays.sh). A finding that begins near one (0.25 s before
// to 0.75 s after), with no more silence than the delay and a cycle
// besides, is the server's and is said to be; --allow-dropouts then allows
// those only.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/pcm_samples.h"

namespace {

// Samples of one block: one decoded frame of 1152 stereo pairs.
constexpr int64_t BLOCK_SAMPLES = 2 * 1152;
double Rate = 44100.0; // of the track and the recording: --rate
// Full volume in 16.16.
constexpr int32_t FULL_VOLUME = 65536;
// A resynchronisation looks this far (in samples) either way for the sound
// that follows a difference, and matches this many samples of it.
constexpr int64_t SEARCH_SAMPLES = 4 * 44100 * 2;
constexpr int64_t PROBE_SAMPLES = 256;
// How far a finding may lie from a delay of the server's that explains it:
// the recording runs behind the monitor (through PipeWire, a loaded machine,
// 0.2 to 0.25 s), and the wall clock's start is taken within 0.05 s.
constexpr double SERVER_DELAY_BEFORE_SECONDS = 0.25;
constexpr double SERVER_DELAY_AFTER_SECONDS = 0.75;
// The longest cycle of a server's graph, added to a delay's length: the
// silence it leaves is counted in whole quanta.
constexpr double SERVER_CYCLE_SECONDS = 0.05;
// How far past a difference (in samples) the way back into the track is looked for.
constexpr int64_t LOST_SAMPLES = 44100 * 2;
// Silence after a fade-out must last this long to count as the fade's end.
constexpr int64_t SILENCE_SAMPLES = BLOCK_SAMPLES;
// A fade-out is recognised by this many samples of it past the difference.
constexpr int64_t FADE_PROBE_SAMPLES = 512;
// How far the sound that came back may lie from where the track should be
// by the wall clock: the latencies of the disc's buffer and of the servers.
constexpr double RESUME_TOLERANCE_SECONDS = 1.0;

// The bytes of a file; empty when it cannot be read.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// mp3decode of the track from frame `from` on, without the silent blocks of
// first frames that give no audio (the disc plays those as silence too);
// empty when it fails.
Samples DecodeFrom(const std::string& mp3decode, const std::vector<uint8_t>& file, int from,
                   const std::string& scratch) {
    size_t p = 0;
    for (int frame = 0; frame < from; frame++) {
        int64_t n = FrameBytes(file, p);
        if (n == 0) return {};
        p += (size_t)n;
    }
    std::string input = scratch + ".mp3", output = scratch + ".raw";
    std::ofstream(input, std::ios::binary)
        .write((const char*)file.data() + p, (std::streamsize)(file.size() - p));
    std::string command = "'" + mp3decode + "' '" + input + "' '" + output + "' 2>/dev/null";
    if (system(command.c_str()) != 0) return {};
    Samples decoded = SamplesOf(ReadFile(output));
    remove(input.c_str());
    remove(output.c_str());
    size_t silent = 0;
    while (silent + BLOCK_SAMPLES <= decoded.size() &&
           std::all_of(decoded.begin() + (int64_t)silent,
                       decoded.begin() + (int64_t)(silent + BLOCK_SAMPLES),
                       [](int16_t v) { return v == 0; }))
        silent += BLOCK_SAMPLES;
    decoded.erase(decoded.begin(), decoded.begin() + (int64_t)silent);
    return decoded;
}

// source scaled pair by pair as the disc ramps it: both samples of a pair by
// (sample x level) >> 16, then level moves by step, held within 0..65536.
Samples Ramped(const Samples& source, int64_t from, int32_t level, int32_t step, int64_t pairs) {
    Samples out;
    for (int64_t i = from; i + 1 < (int64_t)source.size() && (i - from) / 2 < pairs; i += 2) {
        out.push_back((int16_t)((source[(size_t)i] * level) >> 16));
        out.push_back((int16_t)((source[(size_t)i + 1] * level) >> 16));
        level += step;
        if (level > FULL_VOLUME - 1) level = FULL_VOLUME;
        if (level < 0) level = 0;
    }
    return out;
}

// The ramp step of a fade-in or fade-out over the given frames.
int32_t FadeInStep(int frames) {
    return frames ? FULL_VOLUME / (frames * 1152) + 1 : FULL_VOLUME;
}
int32_t FadeOutStep(int frames) {
    return -1 - FULL_VOLUME / (frames * 1152);
}

// Seconds of recording at sample index i.
double Seconds(int64_t i) {
    return (double)i / 2 / Rate;
}

// One thing heard that the track does not hold.
struct Finding {
    int64_t at;      // recording sample where it begins
    int64_t silence; // pairs of silence inserted
    int64_t jump;    // pairs the track jumped: > 0 skipped, < 0 repeated
    bool lost;       // sound that is not the track: no way back within LOST_SAMPLES
    int64_t until;   // lost: the sample where the track was heard again; 0 when never, -1
                     // when not looked for
    bool shifted;    // lost: what followed was the track a sample out of place (the
                     // channels swapped: a byte stream that lost half a pair)
};

// A time the sound server fell behind on its own (--server-delays).
struct ServerDelay {
    double at;        // seconds from the wall clock's start
    double seconds;   // how long it was behind
    std::string what; // what it was, as the server's log says it
    bool used;        // a finding has been put down to it already
};

// Reads --server-delays; false when the file cannot be read.
bool ReadServerDelays(const std::string& path, std::vector<ServerDelay>* delays) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        double at = 0, seconds = 0;
        int used = 0;
        if (sscanf(line.c_str(), "%lf %lf %n", &at, &seconds, &used) < 2) continue;
        delays->push_back({at, seconds, line.substr((size_t)used), false});
    }
    std::stable_sort(delays->begin(), delays->end(),
                     [](const ServerDelay& a, const ServerDelay& b) { return a.at < b.at; });
    return true;
}

// The server's delay that explains a finding at `at` seconds from the wall
// clock's start: the earliest one near it not yet put down to an earlier
// finding (the recording runs behind the monitor by about the same all
// through a run, so the findings follow the delays in turn), with no more
// silence and no longer a jump than the delay lasted and a cycle besides
// (sound that is not the track, as a fade broken by the delay is heard, is
// held to its silence). Null when there is none; the one found is marked
// used. The delays are in order of time.
ServerDelay* ServerDelayOf(std::vector<ServerDelay>* delays, const Finding& f, double at) {
    const double longest = std::max(Seconds(2 * f.silence), Seconds(2 * std::llabs(f.jump)));
    for (ServerDelay& d : *delays)
        if (!d.used && at >= d.at - SERVER_DELAY_BEFORE_SECONDS &&
            at <= d.at + SERVER_DELAY_AFTER_SECONDS &&
            longest <= d.seconds + SERVER_CYCLE_SECONDS) {
            d.used = true;
            return &d;
        }
    return nullptr;
}

// Where the recording stands while it is read.
struct Reader {
    const Samples* recording;      // all of it
    int64_t at;                    // the next sample to read
    std::vector<Finding> findings; // everything found so far
    double trackSeconds;           // track heard, in seconds of the stretches
    double fraction;               // --resampled: the offset's part of a pair, past `at`
    double rate;                   // --resampled: the track's pairs per recorded pair, less 1
    double drift;                  // --resampled: pairs of track heard beyond those recorded
    const Samples* smoothed;       // --resampled: the recording, Smoothed
};

// --resampled: the recording passed through a resampler.
bool Resampled = false;
// Samples this close to 0 are silence after a resampler (its rounding and
// dither, below -72 dB).
constexpr int QUIET_RESAMPLED = 8;

// The first index from `from` on where the samples are not silence, or the end.
int64_t FirstSound(const Samples& s, int64_t from) {
    const int quiet = Resampled ? QUIET_RESAMPLED : 0;
    while (from < (int64_t)s.size() && std::abs(s[(size_t)from]) <= quiet) from++;
    return from;
}

// Pairs of a and b from the given starts that are equal, up to the shorter end.
int64_t EqualRun(const Samples& a, int64_t i, const Samples& b, int64_t j) {
    int64_t n = std::min((int64_t)a.size() - i, (int64_t)b.size() - j);
    return std::mismatch(a.begin() + i, a.begin() + i + n, b.begin() + j).first - (a.begin() + i);
}

// Looks for the recording's sound from `r` on in expected near `e`; the
// index there, or -1.
int64_t Resynchronise(const Samples& recording, int64_t r, const Samples& expected, int64_t e) {
    if (r + PROBE_SAMPLES > (int64_t)recording.size()) return -1;
    int64_t from = std::max<int64_t>(0, e - SEARCH_SAMPLES) & ~1;
    int64_t to = std::min<int64_t>((int64_t)expected.size() - PROBE_SAMPLES, e + SEARCH_SAMPLES);
    int64_t best = -1;
    for (int64_t j = from; j <= to; j += 2) {
        if (expected[(size_t)j] != recording[(size_t)r]) continue;
        if (EqualRun(recording, r, expected, j) >= PROBE_SAMPLES &&
            (best < 0 || std::llabs(j - e) < std::llabs(best - e)))
            best = j;
    }
    return best;
}

// Reads the recording against expected from e on until it ends, until
// expected ends, or until stop(r, e) says the next stretch begins at a
// difference. Each other difference is a finding; reading goes on where the
// track is found again. Returns the index in expected where reading ended.
template <typename Stop>
int64_t Follow(Reader* reader, const Samples& expected, int64_t e, Stop stop) {
    const Samples& recording = *reader->recording;
    int64_t& r = reader->at;
    for (;;) {
        int64_t run = EqualRun(recording, r, expected, e);
        r += run, e += run;
        reader->trackSeconds += Seconds(run);
        if (r >= (int64_t)recording.size() || e >= (int64_t)expected.size()) return e;
        if (stop(r, e)) return e;
        r &= ~1, e &= ~1;
        int64_t resumed = FirstSound(recording, r);
        int64_t silence = (resumed - r) / 2;
        int64_t found = Resynchronise(recording, resumed, expected, e);
        // Sound that is not the track (a stretch of wrong samples): the
        // track is looked for a little further on.
        for (int64_t later = resumed + PROBE_SAMPLES; found < 0 && later < resumed + LOST_SAMPLES;
             later += PROBE_SAMPLES) {
            found = Resynchronise(recording, later, expected, e + (later - r));
            if (found >= 0) resumed = later;
        }
        if (found < 0) {
            if (resumed + PROBE_SAMPLES > (int64_t)recording.size()) {
                r = (int64_t)recording.size(); // silence or a few stray samples to the end
                return e;
            }
            // What it was, for the report: the track a sample out of place,
            // or the track again further on (looked for every tenth of a
            // second), from where reading goes on, so that what follows is
            // said too. The finding fails the check either way.
            Finding lost = {r, silence, 0, true, 0, false};
            int64_t back = -1;
            for (int64_t later = resumed + LOST_SAMPLES;
                 back < 0 && later + PROBE_SAMPLES <= (int64_t)recording.size();
                 later += LOST_SAMPLES / 10) {
                back = Resynchronise(recording, later, expected, e + (later - r));
                if (back >= 0) lost.until = later;
            }
            // A sample out of place only when it holds for a tenth of a
            // second: in a quiet passage of zeros and ones a probe's worth
            // matches out of place by chance.
            const int64_t odd = back < 0 ? Resynchronise(recording, resumed + 1, expected, e) : -1;
            lost.shifted =
                odd >= 0 && EqualRun(recording, resumed + 1, expected, odd) >= LOST_SAMPLES / 10;
            reader->findings.push_back(lost);
            if (back < 0) return -1;
            r = lost.until, e = back;
            continue;
        }
        reader->findings.push_back({r, silence, (found - e) / 2, false, 0, false});
        r = resumed, e = found;
    }
}

// The fade-out over the given frames from the block's start at `block` of
// source, then silence, as the disc plays it.
Samples FadeOut(const Samples& source, int64_t block, int frames) {
    int32_t step = FadeOutStep(frames);
    Samples fade = Ramped(source, block, FULL_VOLUME, step, (FULL_VOLUME + -step - 1) / -step);
    fade.resize(fade.size() + SILENCE_SAMPLES, 0);
    return fade;
}

// Where a fade-out over the given frames begins, when the recording at r
// (where it stopped being expected[e], that is source[e]) shows one: the
// block of source it starts at (at or before e), or -1. Its start is matched
// for FADE_PROBE_SAMPLES; a dropout later in the fade is a finding of its own.
int64_t FadeOutAt(const Samples& recording, int64_t r, const Samples& source, int64_t e,
                  int frames) {
    for (int64_t back = 0; back < 2; back++) {
        int64_t block = (e / BLOCK_SAMPLES - back) * BLOCK_SAMPLES;
        int64_t start = r - (e - block);
        if (block < 0 || start < 0) continue;
        Samples fade = FadeOut(source, block, frames);
        int64_t n = std::min<int64_t>({(int64_t)fade.size(), (int64_t)recording.size() - start,
                                       (e - block) + FADE_PROBE_SAMPLES});
        if (n > e - block && EqualRun(recording, start, fade, 0) >= n) return block;
    }
    return -1;
}

// >> Through a resampler (--resampled)

// Pairs of one window of the comparison.
constexpr int64_t WINDOW_PAIRS = 512;
constexpr int64_t WINDOW_SAMPLES = 2 * WINDOW_PAIRS;
// How far (in pairs) the offset may move from one window to the next, and
// the finest step it is fitted in.
constexpr double WANDER_PAIRS = 2.0;
constexpr double FIT_STEP = 0.125;
// A window matches when what is left once the track is taken away holds at
// most this share of the track's energy (-20 dB), plus a floor of 4 (of
// 32768) per sample for a quiet passage's rounding.
constexpr double RESIDUAL_SHARE = 0.01;
constexpr double FLOOR = 16.0 * WINDOW_SAMPLES;
// The path's gain may differ from 1 by this much (a fade's ramp may not).
constexpr double GAIN_SPREAD = 0.03;
// A way back into the track is looked for this far either way (in pairs):
// farther than one turn of the disc's ring.
constexpr int64_t RELOCK_PAIRS = 20000;
// Past the first loud window, within a quantum or two of the sound's place.
constexpr int64_t NEAR_PAIRS = 4096;
// A window is loud enough to lock onto with this much energy (40 per sample).
constexpr double LOCK_ENERGY = 1600.0 * WINDOW_SAMPLES;
// Blocks before the difference where a fade-out's start is looked for: the
// ramp's first frames still pass as the track at a gain within the spread.
constexpr int64_t FADE_BACK_BLOCKS = 10;
// Windows of a fade-out's start that must fit (a dropout later in the fade
// is a finding of its own).
constexpr int64_t FADE_PROBE_WINDOWS = 4;
// Windows of a fade-out over which the fits of the blocks are compared.
constexpr int64_t FADE_SCORE_WINDOWS = 64;
// The track's speed is followed up to this far from the recording's (1 %);
// the check holds it within 0.5 %.
constexpr double LARGEST_RATE = 0.01;
constexpr double RATE_STEP = 0.0005;

// x with what lies above a quarter of the rate damped (a binomial filter
// over five pairs, twice): there a resampler's and the comparison's own
// interpolation differ most, while gaps, jumps and ramps are all still heard.
Samples Smoothed(const Samples& x) {
    Samples in = x, out(x.size());
    for (int pass = 0; pass < 2; pass++) {
        const int64_t n = (int64_t)in.size();
        for (int64_t i = 0; i < n; i++) {
            auto at = [&](int64_t j) { return j >= 0 && j < n ? (int32_t)in[(size_t)j] : 0; };
            out[(size_t)i] =
                (int16_t)((at(i - 4) + 4 * at(i - 2) + 6 * at(i) + 4 * at(i + 2) + at(i + 4) + 8) >>
                          4);
        }
        std::swap(in, out);
    }
    return in;
}

// Sample c of pair i, 0 outside.
double PairSample(const Samples& x, int64_t i, int c) {
    return i >= 0 && 2 * i + 1 < (int64_t)x.size() ? x[(size_t)(2 * i + c)] : 0.0;
}

// x resampled at the fractional pair position t, channel c (a cubic through
// the four pairs around it).
double Interpolated(const Samples& x, double t, int c) {
    const double whole = std::floor(t);
    const int64_t i = (int64_t)whole;
    const double f = t - whole;
    const double b = PairSample(x, i, c);
    if (f == 0) return b;
    const double a = PairSample(x, i - 1, c), d = PairSample(x, i + 1, c),
                 e = PairSample(x, i + 2, c);
    return b + 0.5 * f * (d - a + f * (2 * a - 5 * b + 4 * d - e + f * (3 * (b - d) + e - a)));
}

// How the recording's window at r fits expected resampled from pair t on,
// moving 1 + rate pairs of it a recorded pair: what is left once the track
// (at the best gain within the spread) is taken away, and the track's energy.
struct WindowFit {
    double residual;
    double energy;
};

WindowFit FitWindow(const Samples& recording, int64_t r, const Samples& expected, double t,
                    double rate) {
    double xx = 0, xy = 0, yy = 0;
    for (int64_t k = 0; k < WINDOW_PAIRS; k++) {
        const double at = t + (double)k * (1.0 + rate);
        for (int c = 0; c < 2; c++) {
            const double x = Interpolated(expected, at, c);
            const double y = recording[(size_t)(r + 2 * k + c)];
            xx += x * x, xy += x * y, yy += y * y;
        }
    }
    double gain = xx > 0 ? xy / xx : 1.0;
    gain = std::clamp(gain, 1.0 - GAIN_SPREAD, 1.0 + GAIN_SPREAD);
    return {yy - 2 * gain * xy + gain * gain * xx, xx};
}

bool Fits(const WindowFit& fit) {
    return fit.residual <= RESIDUAL_SHARE * fit.energy + FLOOR;
}

// The offset within WANDER_PAIRS of t where the recording's window at r fits
// expected best, in whole pairs and then in FIT_STEP; true when it fits there.
bool MatchWindow(const Samples& recording, int64_t r, const Samples& expected, double t,
                 double rate, double* fitted, double* score = nullptr) {
    double best = t, bestResidual = -1;
    WindowFit bestFit = {0, 0};
    auto consider = [&](double at) {
        WindowFit fit = FitWindow(recording, r, expected, at, rate);
        if (bestResidual < 0 || fit.residual < bestResidual)
            best = at, bestResidual = fit.residual, bestFit = fit;
    };
    // The last offset first: a silent window fits everywhere alike and
    // keeps it.
    consider(t);
    for (double at = t - WANDER_PAIRS; at <= t + WANDER_PAIRS; at += 1.0)
        if (at != t) consider(at);
    const double whole = best;
    for (double at = whole - 0.5 + FIT_STEP; at < whole + 0.5; at += FIT_STEP)
        if (at != whole && std::fabs(at - t) <= WANDER_PAIRS) consider(at);
    *fitted = best;
    if (score) *score = bestFit.residual / (bestFit.energy + FLOOR);
    return Fits(bestFit);
}

// MatchWindow at the rate followed so far or, when the window does not fit
// there, at the rate within LARGEST_RATE that fits it (the track at another
// speed, or a resampler's own); true with that rate.
bool MatchWindowAtSomeRate(const Samples& recording, int64_t r, const Samples& expected, double t,
                           double* rate, double* fitted) {
    if (MatchWindow(recording, r, expected, t, *rate, fitted)) return true;
    double bestScore = -1, bestFitted = t, bestRate = *rate;
    for (double other = -LARGEST_RATE; other <= LARGEST_RATE + 1e-9; other += RATE_STEP) {
        double at, score;
        if (MatchWindow(recording, r, expected, t, other, &at, &score) &&
            (bestScore < 0 || score < bestScore))
            bestScore = score, bestFitted = at, bestRate = other;
    }
    if (bestScore < 0) return false;
    *rate = bestRate, *fitted = bestFitted;
    return true;
}

// Energy of the recording's window at r.
double WindowEnergy(const Samples& recording, int64_t r) {
    double yy = 0;
    for (int64_t i = 0; i < WINDOW_SAMPLES; i++)
        yy += (double)recording[(size_t)(r + i)] * recording[(size_t)(r + i)];
    return yy;
}

// Where the recording, from the sample `from` on, is the track again near
// pair `guess` of expected (which moves on with the recording): the first
// loud window within LOST_SAMPLES whose best correlation within
// RELOCK_PAIRS fits. True with its recording sample and pair position.
bool Relock(const Samples& recording, int64_t from, const Samples& expected, double guess,
            double* rate, int64_t* at, double* t) {
    const int64_t pairs = (int64_t)expected.size() / 2;
    // The first loud windows (past the one that holds the difference) are
    // looked for far, the later ones near: where
    // the track stands if the silence since `from` took its place, or if it
    // was only put in.
    int wide = 3;
    int64_t quiet = 0, counted = from & ~1;
    for (int64_t p = from & ~1; p < from + LOST_SAMPLES; p += WINDOW_SAMPLES / 2) {
        if (p + WINDOW_SAMPLES > (int64_t)recording.size()) return false;
        for (; counted < p; counted += 2)
            quiet += std::abs(recording[(size_t)counted]) <= QUIET_RESAMPLED &&
                     std::abs(recording[(size_t)counted + 1]) <= QUIET_RESAMPLED;
        if (WindowEnergy(recording, p) < LOCK_ENERGY) continue;
        const int64_t centre = (int64_t)std::llround(guess) + (p - from) / 2 - quiet / 2;
        const int64_t reach = wide > 0 ? RELOCK_PAIRS : NEAR_PAIRS + quiet / 2;
        wide--;
        const int64_t lo = std::max<int64_t>(0, centre - reach);
        const int64_t hi = std::min<int64_t>(pairs - WINDOW_PAIRS, centre + reach);
        // The offsets where the window's correlation peaks at 0.9 or more (a
        // track's repeated bars as well as the place itself), the nearest
        // first: the first that fits at the rate followed is taken, else the
        // best correlated at the rate that fits it.
        const double yy = WindowEnergy(recording, p);
        std::vector<double> correlation((size_t)std::max<int64_t>(0, hi - lo + 1), 0.0);
        for (int64_t j = lo; j <= hi; j++) {
            int64_t xy = 0, xx = 0;
            for (int64_t i = 0; i < WINDOW_SAMPLES; i++) {
                const int64_t x = expected[(size_t)(2 * j + i)];
                xy += x * recording[(size_t)(p + i)];
                xx += x * x;
            }
            if (xy > 0 && xx > 0)
                correlation[(size_t)(j - lo)] = (double)xy * (double)xy / ((double)xx * yy);
        }
        std::vector<int64_t> peaks;
        int64_t best = -1;
        for (int64_t j = lo; j <= hi; j++) {
            const double c = correlation[(size_t)(j - lo)];
            if (c < 0.81) continue;
            if (j > lo && correlation[(size_t)(j - lo - 1)] > c) continue;
            if (j < hi && correlation[(size_t)(j - lo + 1)] >= c) continue;
            peaks.push_back(j);
            if (best < 0 || c > correlation[(size_t)(best - lo)]) best = j;
        }
        std::stable_sort(peaks.begin(), peaks.end(), [&](int64_t a, int64_t b) {
            return std::llabs(a - centre) < std::llabs(b - centre);
        });
        double fitted;
        for (int64_t j : peaks) {
            if (MatchWindow(recording, p, expected, (double)j, *rate, &fitted)) {
                *at = p, *t = fitted;
                return true;
            }
        }
        if (best >= 0 &&
            MatchWindowAtSomeRate(recording, p, expected, (double)best, rate, &fitted)) {
            *at = p, *t = fitted;
            return true;
        }
    }
    return false;
}

// Follow through a resampler: the recording window by window against
// expected, the offset carried from one to the next; as Follow otherwise.
template <typename Stop>
int64_t FollowResampled(Reader* reader, const Samples& track, int64_t e, Stop stop) {
    // Compared Smoothed; silence is told from the recording itself.
    const Samples& raw = *reader->recording;
    const Samples& recording = *reader->smoothed;
    const Samples expected = Smoothed(track);
    int64_t& r = reader->at;
    r &= ~1;
    double t = (double)(e / 2) + reader->fraction;
    auto end = [&]() {
        const int64_t whole = std::llround(t);
        reader->fraction = t - (double)whole;
        return 2 * whole;
    };
    for (;;) {
        for (;;) {
            if (r + WINDOW_SAMPLES > (int64_t)recording.size()) {
                r = (int64_t)recording.size();
                return end();
            }
            if (2 * ((int64_t)t + WINDOW_PAIRS + 3) > (int64_t)expected.size()) return end();
            double fitted;
            const double previousRate = reader->rate;
            if (!MatchWindowAtSomeRate(recording, r, expected, t, &reader->rate, &fitted)) break;
            // The track moved on by the window and the offset's wander; a
            // wander kept one way is followed as a rate.
            const double advance = (double)WINDOW_PAIRS * (1.0 + reader->rate);
            reader->drift += fitted - t + advance - (double)WINDOW_PAIRS;
            if (reader->rate == previousRate)
                reader->rate = std::clamp(reader->rate + 0.5 * (fitted - t) / (double)WINDOW_PAIRS,
                                          -LARGEST_RATE, LARGEST_RATE);
            t = fitted + advance;
            r += WINDOW_SAMPLES;
            reader->trackSeconds += Seconds(WINDOW_SAMPLES);
        }
        if (stop(r, 2 * std::llround(t))) return end();
        const int64_t resumed = FirstSound(raw, r);
        int64_t p = 0;
        double found = 0;
        if (!Relock(recording, std::max(resumed, r + WINDOW_SAMPLES / 4), expected, t,
                    &reader->rate, &p, &found)) {
            if (FirstSound(raw, std::max(resumed, r + WINDOW_SAMPLES)) + WINDOW_SAMPLES >
                (int64_t)recording.size()) {
                r = (int64_t)recording.size(); // silence or a few stray samples to the end
                return end();
            }
            reader->findings.push_back({r, (resumed - r) / 2, 0, true, -1, false});
            return -1;
        }
        int64_t silence = 0;
        for (int64_t i = r; i < p; i += 2)
            silence += std::abs(raw[(size_t)i]) <= QUIET_RESAMPLED &&
                       std::abs(raw[(size_t)i + 1]) <= QUIET_RESAMPLED;
        // As sample for sample: the pairs of track skipped (or repeated),
        // silence that took the track's place counted as skipped.
        const int64_t jump = std::llround(found - t - (double)(p - r) / 2) + silence;
        reader->findings.push_back({r, silence, std::llabs(jump) <= 2 ? 0 : jump, false, 0, false});
        reader->trackSeconds += Seconds(p - r);
        r = p, t = found;
    }
}

// FadeOutAt through a resampler: of the blocks up to FADE_BACK_BLOCKS
// before e, the one whose fade-out fits the recording best over its first
// FADE_PROBE_WINDOWS windows, every one of them fitting; or -1.
int64_t FadeOutAtResampled(const Samples& recording, int64_t r, const Samples& source, int64_t e,
                           int frames, double fraction, double rate) {
    int64_t bestBlock = -1;
    double bestScore = 0;
    for (int64_t back = 0; back <= FADE_BACK_BLOCKS; back++) {
        const int64_t block = (e / BLOCK_SAMPLES - back) * BLOCK_SAMPLES;
        // The recording took (e - block) / (1 + rate) samples for the track's (e - block).
        const int64_t start = r - 2 * std::llround((double)(e - block) / 2 / (1.0 + rate));
        if (block < 0 || start < 0) continue;
        const Samples fade = Smoothed(FadeOut(source, block, frames));
        // A fade-out ends in silence: the recording must fall quiet by the
        // time the ramp has ended, or within as long again when dropouts
        // stretched it (a dropout next to the track is no fade).
        const int64_t ended =
            start + 2 * std::llround((double)(fade.size() - SILENCE_SAMPLES) / 2 / (1.0 + rate));
        bool quiet = ended + WINDOW_SAMPLES > (int64_t)recording.size();
        for (int64_t q = ended; !quiet && q < ended + (int64_t)fade.size() &&
                                q + WINDOW_SAMPLES <= (int64_t)recording.size();
             q += WINDOW_SAMPLES / 2)
            quiet = WindowEnergy(recording, q) < LOCK_ENERGY;
        if (!quiet) continue;
        double total = 0, t = fraction;
        bool fits = true;
        // The first windows must fit; the block is told by how well the
        // ramp fits on, where a block's difference in its start grows with
        // the fall of its level (a window that does not fit, a dropout's,
        // counts as a whole misfit).
        for (int64_t k = 0; k < FADE_SCORE_WINDOWS && fits; k++) {
            const int64_t at = start + k * WINDOW_SAMPLES;
            if (at + WINDOW_SAMPLES > (int64_t)recording.size() ||
                2 * ((int64_t)t + WINDOW_PAIRS + 3) > (int64_t)fade.size())
                break;
            double fitted, score;
            const bool fitsHere = MatchWindow(recording, at, fade, t, rate, &fitted, &score);
            if (k < FADE_PROBE_WINDOWS) fits = fitsHere;
            total += fitsHere ? score : 1.0;
            t = (fitsHere ? fitted : t) + (double)WINDOW_PAIRS * (1.0 + rate);
        }
        if (fits && (bestBlock < 0 || total < bestScore)) bestBlock = block, bestScore = total;
    }
    return bestBlock;
}

// One stretch from the command line.
struct Stretch {
    bool play;      // play (true) or fade (false)
    int frame;      // play: the track frame it starts at
    int frames;     // play: fade-in frames (0: full volume); fade: fade-out frames
    double seconds; // at: the track's time at the wall clock's start; -1 for the others
};

// Prints the findings of the reader.
void Report(const Reader& reader) {
    for (const Finding& f : reader.findings) {
        if (f.lost) {
            printf("at %.3f s: sound that is not the track (after %lld pairs of silence)",
                   Seconds(f.at), (long long)f.silence);
            if (f.shifted)
                printf(": the track a sample out of place, its channels swapped\n");
            else if (f.until > 0)
                printf(", the track again %.1f s later\n", Seconds(f.until - f.at));
            else if (f.until == 0)
                printf(", never the track again\n");
            else
                printf("\n");
            continue;
        }
        printf("at %.3f s: ", Seconds(f.at));
        if (f.silence) printf("%lld pairs of silence%s", (long long)f.silence, f.jump ? ", " : "");
        if (f.jump > 0) printf("%lld pairs skipped", (long long)f.jump);
        if (f.jump < 0) printf("%lld pairs repeated", (long long)-f.jump);
        if (!f.silence && !f.jump) printf("a stretch of wrong samples");
        printf("\n");
    }
}

// The count dsound_counter plays, read back: every pair that went missing
// or came twice, and every gap of silence. Returns the exit status.
int CheckCounter(const Samples& recording) {
    int64_t previous = -1, silence = 0, findings = 0, pairs = 0;
    for (size_t i = 0; i + 1 < recording.size(); i += 2) {
        int16_t left = recording[i], right = recording[i + 1];
        if (left == 0 && right == 0) {
            if (previous >= 0) silence++;
            continue;
        }
        int64_t n = (int64_t)(right - 1) * 32767 + (left - 1);
        pairs++;
        if (previous >= 0 && (n != previous + 1 || silence)) {
            printf("at %.3f s: %lld pairs of silence, %lld pairs %s\n", Seconds((int64_t)i),
                   (long long)silence, (long long)std::llabs(n - previous - 1),
                   n > previous ? "skipped" : "repeated");
            findings++;
        }
        previous = n, silence = 0;
    }
    printf("counted: %lld pairs heard (%.3f s); %lld dropouts\n", (long long)pairs,
           Seconds(2 * pairs), (long long)findings);
    return findings ? 1 : 0;
}

} // namespace

// Reads the arguments, the track and the recording, and follows the stretches.
int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--counter")
        return CheckCounter(SamplesOf(ReadFile(argv[2])));
    if (argc < 6) {
        fprintf(stderr, "usage: check_recording MP3DECODE TRACK.mp3 RECORDING.raw WALL_SECONDS "
                        "[--min-seconds S] [--skip-bytes N] [--allow-dropouts] [--max-jump PAIRS] "
                        "[--server-delays FILE] [--rate HZ] [--resampled] "
                        "play:FRAME[:FADE_IN] fade:FRAMES "
                        "...\n");
        return 2;
    }
    std::string mp3decode = argv[1], trackPath = argv[2], recordingPath = argv[3];
    double wall = atof(argv[4]), minSeconds = 0;
    bool allowDropouts = false;
    int64_t skipBytes = 0; // recorded before the wall clock started
    int64_t maxJump = -1;  // with --allow-dropouts: the largest jump allowed, in pairs
    bool serverDelaysGiven = false;
    std::vector<ServerDelay> serverDelays; // --server-delays
    std::vector<Stretch> stretches;
    for (int i = 5; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--min-seconds" && i + 1 < argc) {
            minSeconds = atof(argv[++i]);
        } else if (arg == "--skip-bytes" && i + 1 < argc) {
            skipBytes = atoll(argv[++i]);
        } else if (arg == "--max-jump" && i + 1 < argc) {
            maxJump = atoll(argv[++i]);
        } else if (arg == "--server-delays" && i + 1 < argc) {
            serverDelaysGiven = true;
            if (!ReadServerDelays(argv[++i], &serverDelays)) {
                fprintf(stderr, "check_recording: cannot read %s\n", argv[i]);
                return 2;
            }
        } else if (arg == "--rate" && i + 1 < argc) {
            Rate = atof(argv[++i]);
        } else if (arg == "--resampled") {
            Resampled = true;
        } else if (arg == "--allow-dropouts") {
            allowDropouts = true;
        } else if (arg.rfind("play:", 0) == 0) {
            int frame = 0, fadeIn = 0;
            sscanf(arg.c_str() + 5, "%d:%d", &frame, &fadeIn);
            stretches.push_back({true, frame, fadeIn, -1});
        } else if (arg.rfind("fade:", 0) == 0) {
            stretches.push_back({false, 0, atoi(arg.c_str() + 5), -1});
        } else if (arg.rfind("at:", 0) == 0) {
            stretches.push_back({true, 0, 0, atof(arg.c_str() + 3)});
        } else {
            fprintf(stderr, "check_recording: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    std::vector<uint8_t> file = ReadFile(trackPath);
    Samples recording = SamplesOf(ReadFile(recordingPath));
    if (file.empty() || recording.empty()) {
        fprintf(stderr, "check_recording: no track or no recording\n");
        return 2;
    }

    const Samples smoothed = Resampled ? Smoothed(recording) : Samples();
    Reader reader = {&recording, 0, {}, 0, 0, 0, 0, &smoothed};
    // The recording followed against x from index `from` on, sample for
    // sample or through a resampler.
    auto follow = [&](const Samples& x, int64_t from, auto stop) {
        return Resampled ? FollowResampled(&reader, x, from, stop) : Follow(&reader, x, from, stop);
    };
    bool ok = true;
    double firstStretchSeconds = 0;
    Samples source;   // the decoded track of the current play stretch
    Samples expected; // the same as the disc plays it (its fade-in applied)
    int64_t e = 0;    // index in expected where the recording stands
    for (size_t k = 0; k < stretches.size() && ok; k++) {
        const Stretch& s = stretches[k];
        if (s.play) {
            source = DecodeFrom(mp3decode, file, s.frame, recordingPath + ".from");
            if (source.empty()) {
                printf("the track could not be decoded from frame %d\n", s.frame);
                return 2;
            }
            expected = Ramped(source, 0, s.frames ? 0 : FULL_VOLUME, FadeInStep(s.frames),
                              (int64_t)source.size());
            int64_t heard = FirstSound(recording, reader.at);
            int64_t sounds = FirstSound(expected, 0);
            if (heard >= (int64_t)recording.size()) {
                printf("stretch %zu (play from frame %d): nothing heard after %.3f s\n", k + 1,
                       s.frame, Seconds(reader.at));
                ok = false;
                break;
            }
            reader.at = heard;
            int64_t begin = heard;
            if (s.seconds >= 0) {
                // Where the track should be by the wall clock when this sound is heard.
                int64_t want = sounds + 2 * (int64_t)(s.seconds * Rate) + (heard - skipBytes / 2);
                int64_t found = Resynchronise(recording, heard, expected, want & ~1);
                if (found < 0 || std::fabs(Seconds(found - want)) > RESUME_TOLERANCE_SECONDS) {
                    printf("stretch %zu: the sound heard at %.3f s is not the track within %.1f s "
                           "of %.3f s, where it should be%s\n",
                           k + 1, Seconds(heard), RESUME_TOLERANCE_SECONDS, Seconds(want - sounds),
                           found < 0
                               ? ""
                               : (" (it is " + std::to_string(Seconds(found - sounds)) + " s)")
                                     .c_str());
                    ok = false;
                    break;
                }
                printf("stretch %zu: the track at %.3f s, %.3f s from where the wall clock has "
                       "it\n",
                       k + 1, Seconds(found - sounds), Seconds(found - want));
                sounds = found;
            }
            if (Resampled) {
                // The first loud window is locked onto: a resampler's delay
                // and ringing move the first sound by a few pairs.
                int64_t at = 0;
                double t = 0;
                if (!Relock(smoothed, heard, Smoothed(expected), (double)(sounds / 2), &reader.rate,
                            &at, &t)) {
                    printf("stretch %zu (play from frame %d): the track not found after %.3f s\n",
                           k + 1, s.frame, Seconds(heard));
                    ok = false;
                    break;
                }
                reader.at = at;
                sounds = 2 * std::llround(t);
                reader.fraction = t - std::llround(t);
                reader.trackSeconds += Seconds(at - heard);
            }
            bool fadeNext = k + 1 < stretches.size() && !stretches[k + 1].play;
            int fadeFrames = fadeNext ? stretches[k + 1].frames : 0;
            int64_t fadeBlock = -1;
            e = follow(expected, sounds, [&](int64_t r, int64_t at) {
                if (!fadeNext) return false;
                fadeBlock = Resampled ? FadeOutAtResampled(smoothed, r, source, at, fadeFrames,
                                                           reader.fraction, reader.rate)
                                      : FadeOutAt(recording, r, source, at, fadeFrames);
                return fadeBlock >= 0;
            });
            double seconds = Seconds(reader.at - begin);
            printf("stretch %zu: from frame %d%s, heard from %.3f s for %.3f s\n", k + 1, s.frame,
                   s.frames ? " with its fade-in" : "", Seconds(begin), seconds);
            if (k == 0) firstStretchSeconds = seconds;
            if (e < 0) {
                ok = false;
            } else if (fadeNext) {
                if (fadeBlock < 0) {
                    printf("stretch %zu: no fade-out over %d frames found\n", k + 2, fadeFrames);
                    ok = false;
                } else {
                    reader.at -=
                        Resampled
                            ? 2 * std::llround((double)(e - fadeBlock) / 2 / (1.0 + reader.rate))
                            : e - fadeBlock;
                    printf("stretch %zu: fade-out over %d frames at %.3f s, then silence\n", k + 2,
                           fadeFrames, Seconds(reader.at));
                    if (follow(FadeOut(source, fadeBlock, fadeFrames), 0,
                               [](int64_t, int64_t) { return false; }) < 0)
                        ok = false;
                }
                k++;
            }
        }
    }
    // Whatever follows the last stretch must be silence.
    if (ok && stretches.back().play == false) {
        int64_t after = FirstSound(recording, reader.at);
        if (after < (int64_t)recording.size()) {
            printf("sound at %.3f s after the last fade-out\n", Seconds(after));
            ok = false;
        }
    }
    Report(reader);
    for (const Finding& f : reader.findings)
        if (f.lost) ok = false;
    double recorded = Seconds((int64_t)recording.size() - skipBytes / 2);
    size_t dropouts = reader.findings.size();
    printf("heard: %.3f s of track in %.3f s of recording (%.3f s of wall time); %zu dropouts\n",
           reader.trackSeconds, recorded, wall, dropouts);
    // Through a resampler the offset wanders; a steady wander one way is the
    // track played at another speed.
    if (Resampled) {
        const double speed =
            reader.trackSeconds > 0 ? 1.0 + reader.drift / (reader.trackSeconds * Rate) : 1.0;
        printf("through a resampler: the offset wandered %.1f pairs in all (speed %.5f)\n",
               reader.drift, speed);
        if (std::fabs(speed - 1.0) > 0.005) {
            printf("the track was heard at another speed (more than 0.5 %% off)\n");
            ok = false;
        }
    }
    if (firstStretchSeconds < minSeconds) {
        printf("the first stretch lasted %.3f s, less than %.1f s\n", firstStretchSeconds,
               minSeconds);
        ok = false;
    }
    if (wall > 0 && std::fabs(recorded - wall) > 0.005 * wall) {
        printf("the recording's length and the wall time differ by more than 0.5 %%\n");
        ok = false;
    }
    size_t serversDropouts = 0;
    for (const Finding& f : reader.findings) {
        const double at = Seconds(f.at) - Seconds(skipBytes / 2);
        const ServerDelay* delay = ServerDelayOf(&serverDelays, f, at);
        if (delay) {
            serversDropouts++;
            printf("at %.3f s: the server's own, %+.3f s from its delay: %s\n", Seconds(f.at),
                   at - delay->at, delay->what.c_str());
        } else if (serverDelaysGiven) {
            printf("at %.3f s: a dropout the server did not cause\n", Seconds(f.at));
        }
    }
    if (serverDelaysGiven)
        printf("the server fell behind on its own %zu times; %zu dropouts were its own, %zu "
               "not\n",
               serverDelays.size(), serversDropouts, dropouts - serversDropouts);
    const size_t disc = dropouts - serversDropouts;
    if (dropouts && !allowDropouts) ok = false;
    if (serverDelaysGiven && disc) ok = false;
    for (const Finding& f : reader.findings) {
        if (maxJump >= 0 && std::llabs(f.jump) > maxJump) {
            printf("at %.3f s: a jump of %lld pairs, more than the %lld allowed\n", Seconds(f.at),
                   (long long)f.jump, (long long)maxJump);
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
