// make_track.cpp - makes the disc's default track: a deterministic synthesised
// piece of 44100 Hz stereo whose twelve sections begin exactly on the section
// table's start frames (SectionStartFrames), streamed as WAV into the `lame`
// encoder (MPEG-1 Layer III, joint stereo, 192 kbit/s CBR, no Xing/Info frame,
// ID3v1 tag).
//
//   make_track OUT.mp3                  the whole track: 77,073 frames
//   make_track --frames N OUT.mp3       only its first N frames (N >= 2), for tests
//   make_track --from-frame F [--frames N] OUT.mp3
//                                       N frames (to the track's end when not given)
//                                       that sound as its frames F to F + N - 1; the
//                                       first begins with the encoder's silence
//   make_track --wav OUT.wav            the synthesised piece itself, not encoded
//
// Every section has its own tempo, key and voices: a kick and a bass line with
// a plucked filter in the low bands; an FM voice with a saw edge, its echo and
// a bright pad in the middle; hats, shakers, noise washes and a bed of air on
// top. So every scene, whether it follows the low, the middle or the high
// bands, has something to move to in every section. Each section starts from
// a fresh synthesiser state, so a stretch rendered on its own (--from-frame)
// is the same sound as in the whole track.
//
// Frame arithmetic: lame writes ceil((samples + 576) / 1152) frames, and a
// decoder's output lags the input by 576 + 529 samples. So (F - 1) x 1152
// input samples give F frames, a section meant to begin at frame s starts at
// input sample s x 1152 - 1105, and a file made from input sample f x 1152 on
// decodes, from its second frame on, as the track's frames f + 1, f + 2, ...
// The result is written under OUT.part, counted, and renamed only when it has
// exactly the frames asked for.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "track/track_index.h"

constexpr int SAMPLE_RATE = 44100;
constexpr int FRAME_SAMPLES = 1152;
constexpr int TRACK_FRAMES = 77073;
constexpr int CODER_DELAY = 576 + 529; // encoder delay plus decoder delay, in samples
constexpr int CONTROL_SAMPLES = 32;    // samples between updates of filters and slow modulation
constexpr float PI = 3.14159265358979f;

// >> Sections

// How one section sounds. Patterns have 16 steps of a sixteenth note each.
struct SectionSound {
    float bpm;             // tempo in beats per minute
    int root;              // MIDI note of the bass root
    const char* bass;      // '.' rest, '-' hold, '0'-'9','a'-'c': semitones above the root
    const char* kick;      // 'x' hit
    const char* snare;     // 'x' hit, 'g' ghost hit
    const char* hats;      // 'x' closed, 'o' open
    const char* shaker;    // '1'-'9' level of a shaker hit, '.' none
    int progression[4];    // transposition of the bass, pad and voice in each bar of four
    float fmRatio;         // modulator to carrier frequency of the voice
    float fmIndex;         // sustained modulation index of the voice: its brightness
    float voiceDensity;    // chance that an eighth note of the voice sounds
    int voiceOctave;       // octaves of the voice above the bass root
    float voiceLevel;      // mix levels ...
    float padLevel;        //
    float padCutoff;       // Hz: middle of the pad's slowly sweeping low-pass
    float hatDecay;        // seconds of a closed hat; an open one rings four times as long
    float shakerTone;      // Hz: middle of the shaker's band; 0 for no shaker
    float airLevel;        // steady bed of high noise
    float noiseLevel;      // gated noise wash
    const char* noiseGate; // 16 steps: '1'-'9' gate level of the noise wash, '.' closed
};

// clang-format off
static const SectionSound Sections[12] = {
// bpm  root bass                kick                snare               hats                shaker              progression     fm    idx   dens  oct voice  pad   cutoff   hat    shaker   air    noise gate
    {100, 33, "0--.0-7.0--.5-3.", "x.......x.......", "................", "..o...o...o...o.", "5252525252525252", {0, 0, 5, 3}, 1.0f, 2.5f, 0.35f, 2, 0.22f, 0.20f, 2500.0f, 0.08f, 5000.0f, 0.14f, 0.00f, "1111111111111111"}, // 1
    {118, 38, "..0...0...0...0.", "x...x...x...x...", "................", "xxoxxxoxxxoxxxox", "................", {0, 3, 5, 3}, 2.0f, 3.0f, 0.45f, 2, 0.20f, 0.12f, 4000.0f, 0.08f,    0.0f, 0.12f, 0.50f, "9535953595359535"}, // 2
    {124, 29, "0000c0000c007755", "x..x..x...x..x..", "....x.......x..g", "x.x.x.x.x.x.x.xo", "..6...6...6...6.", {0, 0, 3, 5}, 2.0f, 4.0f, 0.45f, 3, 0.20f, 0.00f, 2000.0f, 0.07f, 7000.0f, 0.14f, 0.00f, "1111111111111111"}, // 3
    { 96, 36, "0---....7---....", "x.........x.....", "........x.......", "..x.......x.....", "4343434343434343", {0, 4, 7, 5}, 3.0f, 2.0f, 0.85f, 3, 0.24f, 0.15f, 3000.0f, 0.08f, 4000.0f, 0.14f, 0.00f, "1111111111111111"}, // 4
    {132, 40, "0.0.0.0.0.0.0.0.", "x...x...x...x...", "..x...x...x...x.", "xxxxxxxxxxxxxxxx", "................", {0, 0, 0, 2}, 1.5f, 3.0f, 0.45f, 2, 0.20f, 0.14f, 4000.0f, 0.06f,    0.0f, 0.12f, 0.50f, "9.9.9.9.9.9.9.9."}, // 5
    { 84, 31, "0-------5-------", "x...............", "................", "..o...o...o...o.", "2.3.2.3.2.3.2.3.", {0, 5, 3, 7}, 1.0f, 2.0f, 0.25f, 3, 0.22f, 0.30f, 3500.0f, 0.10f, 3000.0f, 0.16f, 0.12f, "1234567898765432"}, // 6
    {128, 35, "0..0..0.3..3..5.", "x...x...x...x...", "....x.......x...", "..o...o...o...o.", "................", {0, 0, 5, 5}, 3.5f, 2.5f, 0.35f, 2, 0.18f, 0.00f, 2000.0f, 0.08f,    0.0f, 0.12f, 0.55f, "9.69.69.9.69.69."}, // 7
    {110, 28, "0-.0-.3-.0-.7-5.", "x.....x...x.....", "....x.......x...", "x.xox.x.x.xox.x.", "3.3.3.3.3.3.3.3.", {0, 3, 0, 5}, 2.0f, 3.5f, 0.50f, 3, 0.22f, 0.05f, 2000.0f, 0.08f, 6000.0f, 0.14f, 0.00f, "1111111111111111"}, // 8
    {140, 33, "0.......0..3....", "x.....x.........", "....x..g.g..x...", "xxxxxxxoxxxxxxxo", "................", {0, 0, 3, 3}, 1.0f, 5.0f, 0.45f, 2, 0.20f, 0.00f, 2000.0f, 0.06f,    0.0f, 0.12f, 0.45f, "9595959595959595"}, // 9
    {120, 31, "0.0c0.0a0.07050.", "x...x...x...x...", "....x.......x...", "x.x.x.x.x.x.x.xo", "4444444444444444", {0, 5, 3, 2}, 2.0f, 3.0f, 0.55f, 3, 0.22f, 0.10f, 2500.0f, 0.07f, 5000.0f, 0.14f, 0.04f, "1111111111111111"}, // 10
    { 90, 26, "0-------3-------", "x.......x.......", "................", "o...o...o...o...", "3.2.3.2.3.2.3.2.", {0, 3, 7, 5}, 1.0f, 2.0f, 0.15f, 3, 0.20f, 0.35f, 3000.0f, 0.10f, 3500.0f, 0.16f, 0.12f, "1234567898765432"}, // 11
    { 70, 33, "0---------------", "x...............", "................", "o...o...o...o...", "3333333333333333", {0, 0, 0, 0}, 1.0f, 2.0f, 0.30f, 3, 0.16f, 0.40f, 4000.0f, 0.08f, 5500.0f, 0.20f, 0.25f, "1234567898765432"}, // 12
};
// clang-format on

// The scale degrees the voice picks from, in semitones above its root.
static const int VoiceScale[7] = {0, 2, 3, 5, 7, 8, 10};

// The pad's chord above the root: an octave, a fifth above it, two octaves.
static const float PadNotes[3] = {12.0f, 19.0f, 24.07f};

// >> Small helpers

// The frequency of a MIDI note.
static float NoteFrequency(float note) {
    return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f);
}

// The factor per sample of a decay by e in the given seconds.
static float DecayFactor(float seconds) {
    return std::exp(-1.0f / (seconds * SAMPLE_RATE));
}

// A 32-bit xorshift generator: the same piece on every run.
struct Random {
    uint32_t state; // never 0
};
static uint32_t NextRandom(Random* random) {
    uint32_t x = random->state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    random->state = x;
    return x;
}
// A uniform value in -1..1.
static float RandomSigned(Random* random) {
    return (float)(NextRandom(random) >> 8) * (2.0f / 16777216.0f) - 1.0f;
}
// A uniform value in 0..1.
static float RandomUnit(Random* random) {
    return (float)(NextRandom(random) >> 8) / 16777216.0f;
}

// The semitone offset of a bass pattern step; -1 for a rest, -2 to hold.
static int BassStep(char c) {
    if (c == '.') return -1;
    if (c == '-') return -2;
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'c') return 10 + (c - 'a');
    return -1;
}

// The level 0..1 of a pattern digit '1'-'9'; 0 for anything else.
static float StepLevel(char c) {
    return (c >= '1' && c <= '9') ? (float)(c - '0') / 9.0f : 0.0f;
}

// A sine of a phase in turns (0..1 and beyond).
static float SineTurns(float phase) {
    return std::sin(2.0f * PI * (phase - std::floor(phase)));
}

// A saw of phase 0..1 advancing by step per sample, its jump smoothed (polyBLEP)
// so that its high harmonics do not fold back into the audible range.
static float SmoothSaw(float phase, float step) {
    float saw = 2.0f * phase - 1.0f;
    if (phase < step) {
        float x = phase / step;
        saw -= x + x - x * x - 1.0f;
    } else if (phase > 1.0f - step) {
        float x = (phase - 1.0f) / step;
        saw -= x * x + x + x + 1.0f;
    }
    return saw;
}

// >> Filters

// A two-pole state-variable filter (trapezoidal): its two integrator states.
struct Filter {
    float s1; // band-pass integrator
    float s2; // low-pass integrator
};

// The coefficients of a state-variable filter for a cutoff and a resonance q.
struct FilterShape {
    float a1; // 1 / (1 + g (g + k))
    float a2; // g a1
    float a3; // g a2
    float k;  // 1 / q
};

// The shape of a filter at cutoff Hz (limited below the Nyquist frequency) and resonance q.
static FilterShape ShapeFilter(float cutoff, float q) {
    float g = std::tan(PI * std::min(cutoff, 0.45f * SAMPLE_RATE) / SAMPLE_RATE);
    FilterShape shape;
    shape.k = 1.0f / q;
    shape.a1 = 1.0f / (1.0f + g * (g + shape.k));
    shape.a2 = g * shape.a1;
    shape.a3 = g * shape.a2;
    return shape;
}

// The three outputs of a state-variable filter for one sample.
struct FilterOutput {
    float low;  // low-pass
    float band; // band-pass, unity gain at the cutoff
    float high; // high-pass
};

// Runs one sample x through the filter.
static FilterOutput RunFilter(Filter* f, const FilterShape& shape, float x) {
    float v3 = x - f->s2;
    float v1 = shape.a1 * f->s1 + shape.a2 * v3;
    float v2 = f->s2 + shape.a2 * f->s1 + shape.a3 * v3;
    f->s1 = 2.0f * v1 - f->s1;
    f->s2 = 2.0f * v2 - f->s2;
    return FilterOutput{v2, shape.k * v1, x - shape.k * v1 - v2};
}

// >> Voices

// Everything the synthesiser carries from one sample to the next.
struct SynthState {
    Random random;           // noise and melody choices
    float kickPhase;         // turns
    float kickSweep;         // 0..1: how far the kick's pitch is above its floor
    float kickLevel;         // 0..1, decays
    float bassPhase;         // turns
    float bassStep;          // turns per sample
    float bassEnvelope;      // 0..1, decays
    float bassPluck;         // 0..1: the filter's opening after a note, decays
    Filter bassFilter;       // resonant low-pass of the bass saw
    FilterShape bassShape;   // its shape, updated with the pluck
    float snareTime;         // seconds since the last snare
    float snareLevel;        // 1 for a hit, less for a ghost
    float snareBand;         // band-pass state of the snare noise
    float snareLow;          // low-pass state of the snare noise
    float hatLevel;          // 0..1, decays
    float hatFactor;         // decay per sample: short closed, long open
    Filter hatFilter;        // high-pass of the hat noise
    float shakerLevel;       // decaying level of the shaker hit
    float shakerAttack;      // 0..1, rises fast at each hit
    Filter shakerFilter;     // band-pass of the shaker noise
    FilterShape shakerShape; // its shape, fixed per section
    float voicePhase;        // carrier phase in turns
    float voiceModPhase;     // modulator phase in turns
    float voiceSawPhase;     // the saw edge's phase in turns
    float voiceStep;         // carrier turns per sample
    float voiceTime;         // seconds since the voice's note began
    float voiceLevel;        // 0..1 decay of the note
    float voiceBright;       // extra modulation at a note's start, decays
    bool voiceOn;            // a note sounds
    float vibrato;           // frequency factor of the vibrato, at control rate
    float padPhase[3];       // three detuned saws
    float padStep[3];        // their turns per sample
    Filter padFilter;        // low-pass of the pad
    FilterShape padShape;    // its shape, slowly sweeping
    Filter washFilter;       // band-pass of the noise wash
    FilterShape washShape;   // its shape, sweeping through the middle bands
    float noiseGate;         // smoothed gate level
    Filter airFilter[2];     // per channel, high-pass of the air
    float airSwell;          // slow swell of the air, at control rate
    float echo[2][16384];    // the voice's echo, per channel
    int echoPosition;        // write index in echo
};

// Sets up the state at the start of section k: silence, and seeds of its own.
static void ResetSynth(SynthState* st, int k) {
    *st = SynthState{};
    st->random.state = 0x2545F491u ^ (uint32_t)(k * 0x9E3779B9u);
    if (st->random.state == 0) st->random.state = 1;
    st->hatFactor = DecayFactor(0.05f);
    st->bassStep = NoteFrequency((float)Sections[k].root) / SAMPLE_RATE;
    st->vibrato = 1.0f;
    st->bassShape = ShapeFilter(200.0f, 1.0f);
    st->padShape = ShapeFilter(Sections[k].padCutoff, 0.8f);
    st->shakerShape = ShapeFilter(std::max(Sections[k].shakerTone, 100.0f), 0.8f);
}

// Starts a new sixteenth-note step of section s: triggers its hits and notes.
static void TriggerStep(SynthState* st, const SectionSound& s, int step, int bar) {
    int transpose = s.progression[bar % 4];
    if (s.kick[step] == 'x') {
        st->kickSweep = 1.0f;
        st->kickLevel = 1.0f;
        st->kickPhase = 0.0f;
    }
    int bassStep = BassStep(s.bass[step]);
    if (bassStep >= 0) {
        st->bassStep = NoteFrequency((float)(s.root + transpose + bassStep)) / SAMPLE_RATE;
        st->bassEnvelope = 1.0f;
        st->bassPluck = 1.0f;
    } else if (bassStep == -1) {
        st->bassEnvelope *= 0.3f;
    }
    if (s.snare[step] == 'x' || s.snare[step] == 'g') {
        st->snareTime = 0.0f;
        st->snareLevel = s.snare[step] == 'x' ? 1.0f : 0.35f;
    }
    if (s.hats[step] == 'x' || s.hats[step] == 'o') {
        st->hatLevel = 1.0f;
        st->hatFactor = DecayFactor(s.hats[step] == 'x' ? s.hatDecay : 4.0f * s.hatDecay);
    }
    float shake = StepLevel(s.shaker[step]);
    if (shake > 0.0f) {
        st->shakerLevel = shake;
        st->shakerAttack = 0.0f;
    }
    if (step == 0) {
        // The pad takes the bar's chord.
        for (int i = 0; i < 3; i++)
            st->padStep[i] = NoteFrequency((float)(s.root + transpose) + PadNotes[i]) / SAMPLE_RATE;
    }
    if (step % 2 == 0 && s.voiceLevel > 0.0f) {
        if (RandomUnit(&st->random) < s.voiceDensity) {
            int degree = (int)(NextRandom(&st->random) % 7);
            int octave = (int)(NextRandom(&st->random) % 2);
            float note =
                (float)(s.root + transpose + 12 * (s.voiceOctave + octave) + VoiceScale[degree]);
            st->voiceStep = NoteFrequency(note) / SAMPLE_RATE;
            st->voiceTime = 0.0f;
            st->voiceLevel = 1.0f;
            st->voiceBright = 1.0f;
            st->voiceOn = true;
        }
    }
}

// Updates what changes slowly: filter shapes and modulation; t is seconds into the section.
static void UpdateControls(SynthState* st, const SectionSound& s, float t) {
    st->vibrato = 1.0f + 0.004f * SineTurns(5.5f * t);
    st->airSwell = 0.8f + 0.2f * SineTurns(t / 6.0f);
    float bassCutoff = 120.0f + 1400.0f * st->bassPluck * st->bassPluck;
    st->bassShape = ShapeFilter(bassCutoff, 1.6f);
    float padCutoff = s.padCutoff * (1.0f + 0.5f * SineTurns(t / 8.0f));
    st->padShape = ShapeFilter(padCutoff, 0.9f);
    // The wash sweeps between 1.2 and 4.8 kHz over four bars.
    float bars = t * s.bpm / 240.0f;
    st->washShape = ShapeFilter(2400.0f * std::exp2(SineTurns(bars / 4.0f)), 0.6f);
}

// Per-sample decay factors and filter shapes, the same in every section.
struct SynthConstants {
    float kickSweep;      // decay of the kick's pitch drop
    float kickLevel;      // decay of the kick's level
    float bass;           // decay of the bass note's level
    float bassPluck;      // decay of the bass filter's opening
    float shaker;         // decay of the shaker's hit
    float voice;          // decay of the voice note's level
    float voiceBright;    // decay of the voice's extra brightness
    FilterShape hatShape; // high-pass of the hats
    FilterShape airShape; // high-pass of the air
};
static SynthConstants Fixed;

// Fills Fixed.
static void SetUpConstants() {
    Fixed.kickSweep = DecayFactor(1.0f / 30.0f);
    Fixed.kickLevel = DecayFactor(1.0f / 7.0f);
    Fixed.bass = 0.99993f;
    Fixed.bassPluck = DecayFactor(0.12f);
    Fixed.shaker = DecayFactor(0.07f);
    Fixed.voice = DecayFactor(1.0f / 2.2f);
    Fixed.voiceBright = DecayFactor(0.25f);
    Fixed.hatShape = ShapeFilter(7000.0f, 1.2f);
    Fixed.airShape = ShapeFilter(6000.0f, 0.7f);
}

// One stereo sample of section s.
static void RenderSample(SynthState* st, const SectionSound& s, float* left, float* right) {
    const float dt = 1.0f / SAMPLE_RATE;

    // Kick: a sine falling from 150 Hz to 48 Hz with a fast decay.
    float kick = 0.0f;
    if (st->kickLevel > 1e-4f) {
        float pitch = 48.0f + 102.0f * st->kickSweep;
        st->kickPhase += pitch * dt;
        st->kickPhase -= std::floor(st->kickPhase);
        kick = SineTurns(st->kickPhase) * st->kickLevel;
        st->kickSweep *= Fixed.kickSweep;
        st->kickLevel *= Fixed.kickLevel;
    }

    // Bass: a saw through a resonant low-pass that opens at each note and closes again.
    st->bassPhase += st->bassStep;
    st->bassPhase -= std::floor(st->bassPhase);
    float saw = SmoothSaw(st->bassPhase, st->bassStep);
    float bass = RunFilter(&st->bassFilter, st->bassShape, saw).low * st->bassEnvelope;
    st->bassEnvelope *= Fixed.bass;
    st->bassPluck *= Fixed.bassPluck;

    // Snare: band-passed noise and a 185 Hz body.
    float snare = 0.0f;
    if (st->snareTime < 0.4f) {
        float noise = RandomSigned(&st->random);
        st->snareLow += 0.45f * (noise - st->snareLow);
        st->snareBand += 0.08f * (st->snareLow - st->snareBand);
        float body = SineTurns(185.0f * st->snareTime) * std::exp(-st->snareTime * 30.0f);
        snare = ((st->snareLow - st->snareBand) * 1.6f + body * 0.6f) *
                std::exp(-st->snareTime * 14.0f) * st->snareLevel;
        st->snareTime += dt;
    }

    // Hats: noise through a slightly resonant high-pass at 7 kHz, closed or open.
    float hat = 0.0f;
    {
        float noise = RandomSigned(&st->random);
        hat = RunFilter(&st->hatFilter, Fixed.hatShape, noise).high * st->hatLevel;
        st->hatLevel *= st->hatFactor;
    }

    // Shaker: band-passed noise that never quite stops, each hit a short swell and
    // a decay back to its steady rustle.
    float shaker = 0.0f;
    if (s.shakerTone > 0.0f) {
        float band = RunFilter(&st->shakerFilter, st->shakerShape, RandomSigned(&st->random)).band;
        st->shakerAttack += 0.06f * (1.0f - st->shakerAttack);
        shaker = band * (0.35f + st->shakerAttack * st->shakerLevel);
        st->shakerLevel *= Fixed.shaker;
    }

    // Voice: two-operator FM with vibrato, brighter at a note's start, and a saw edge.
    float voice = 0.0f;
    if (st->voiceOn) {
        float step = st->voiceStep * st->vibrato;
        st->voiceModPhase += step * s.fmRatio;
        st->voiceModPhase -= std::floor(st->voiceModPhase);
        st->voicePhase += step;
        st->voicePhase -= std::floor(st->voicePhase);
        st->voiceSawPhase += step * 1.003f;
        st->voiceSawPhase -= std::floor(st->voiceSawPhase);
        float index = s.fmIndex * (0.6f + 0.8f * st->voiceBright);
        float fm = SineTurns(st->voicePhase + index * SineTurns(st->voiceModPhase) / (2.0f * PI));
        float edge = SmoothSaw(st->voiceSawPhase, step * 1.003f);
        float envelope = std::min(st->voiceTime * 200.0f, 1.0f) * st->voiceLevel;
        voice = (0.7f * fm + 0.3f * edge) * envelope;
        st->voiceTime += dt;
        st->voiceLevel *= Fixed.voice;
        st->voiceBright *= Fixed.voiceBright;
        if (st->voiceTime > 3.0f) st->voiceOn = false;
    }

    // Pad: three detuned saws of the bar's chord through a slowly sweeping low-pass.
    float pad = 0.0f;
    if (s.padLevel > 0.0f) {
        float sum = 0.0f;
        for (int i = 0; i < 3; i++) {
            st->padPhase[i] += st->padStep[i];
            st->padPhase[i] -= std::floor(st->padPhase[i]);
            sum += SmoothSaw(st->padPhase[i], st->padStep[i]);
        }
        pad = RunFilter(&st->padFilter, st->padShape, sum).low * 0.4f;
    }

    // Noise wash: white noise through a broad band-pass that sweeps up and down.
    float noise = 0.0f;
    if (s.noiseLevel > 0.0f) {
        noise = RunFilter(&st->washFilter, st->washShape, RandomSigned(&st->random)).band;
    }

    // Air: a steady bed of noise above about 6 kHz, different in each channel. It
    // ducks under each kick and swells back, so it breathes with the beat.
    float air[2];
    float airLevel = s.airLevel * st->airSwell * (1.0f - 0.5f * st->kickLevel);
    for (int c = 0; c < 2; c++) {
        float white = RandomSigned(&st->random);
        air[c] = RunFilter(&st->airFilter[c], Fixed.airShape, white).high * airLevel;
    }

    float mono = kick * 0.85f + bass * 0.45f + snare * 0.35f + pad * s.padLevel;
    float gated = noise * s.noiseLevel * st->noiseGate;
    float voiceMix = voice * s.voiceLevel;
    int delay = (int)(SAMPLE_RATE * 60.0f / s.bpm * 0.75f) & 16383;
    float echoLeft = st->echo[0][(st->echoPosition - delay) & 16383];
    float echoRight = st->echo[1][(st->echoPosition - delay) & 16383];
    st->echo[0][st->echoPosition] = voiceMix + echoRight * 0.35f;
    st->echo[1][st->echoPosition] = echoLeft * 0.35f;
    st->echoPosition = (st->echoPosition + 1) & 16383;

    float highs = hat * 0.3f + shaker * 0.9f;
    *left = mono + highs * 1.1f + air[0] + gated * 1.1f + voiceMix * 0.9f + echoLeft * 0.5f;
    *right = mono + highs * 0.9f + air[1] + gated * 0.9f + voiceMix * 0.7f + echoRight * 0.5f;
}

// A soft limit to -1..1.
static float SoftClip(float x) {
    if (x > 3.0f) return 1.0f;
    if (x < -3.0f) return -1.0f;
    return x * (27.0f + x * x) / (27.0f + 9.0f * x * x);
}

// >> Output

// The input sample at which section k begins, so that it is heard from its frame on.
static int64_t SectionStartSample(int k) {
    int64_t start = (int64_t)SectionStartFrames[k] * FRAME_SAMPLES - CODER_DELAY;
    return start < 0 ? 0 : start;
}

// Writes a little-endian value of the given byte count.
static void WriteLittle(FILE* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) fputc((int)((value >> (8 * i)) & 0xFF), out);
}

// Writes the 44-byte WAV header of sampleCount stereo 16-bit samples.
static void WriteWavHeader(FILE* out, uint32_t sampleCount) {
    uint32_t dataBytes = sampleCount * 4;
    fwrite("RIFF", 1, 4, out);
    WriteLittle(out, 36 + dataBytes, 4);
    fwrite("WAVEfmt ", 1, 8, out);
    WriteLittle(out, 16, 4);
    WriteLittle(out, 1, 2); // PCM
    WriteLittle(out, 2, 2); // channels
    WriteLittle(out, SAMPLE_RATE, 4);
    WriteLittle(out, SAMPLE_RATE * 4, 4);
    WriteLittle(out, 4, 2);
    WriteLittle(out, 16, 2);
    fwrite("data", 1, 4, out);
    WriteLittle(out, dataBytes, 4);
}

// Synthesises the track's input samples first .. end - 1 into out as 16-bit
// stereo PCM; the piece ends at end (faded there). A section is always
// synthesised from its own start, so a stretch sounds as in the whole track.
static bool WriteSamples(FILE* out, int64_t first, int64_t end) {
    static SynthState state;
    SetUpConstants();
    int k = 0;
    while (k < 11 && first >= SectionStartSample(k + 1)) k++;
    int64_t sectionStart = SectionStartSample(k);
    int64_t sectionEnd = k < 11 ? SectionStartSample(k + 1) : INT64_MAX;
    ResetSynth(&state, k);
    int64_t nextStep = sectionStart;
    int step = 0, bar = 0;

    std::vector<int16_t> block(2 * 4096);
    for (int64_t i = sectionStart; i < end;) {
        int count = 0;
        for (; count < 4096 && i < end; i++) {
            if (i >= sectionEnd) {
                k++;
                sectionStart = sectionEnd;
                sectionEnd = k < 11 ? SectionStartSample(k + 1) : INT64_MAX;
                ResetSynth(&state, k);
                nextStep = sectionStart;
                step = 0;
                bar = 0;
            }
            const SectionSound& s = Sections[k];
            if (i >= nextStep) {
                TriggerStep(&state, s, step, bar);
                nextStep += (int64_t)(SAMPLE_RATE * 60.0 / s.bpm / 4.0);
                if (++step == 16) {
                    step = 0;
                    bar++;
                }
            }
            float t = (float)(i - sectionStart) / SAMPLE_RATE;
            if ((i - sectionStart) % CONTROL_SAMPLES == 0) UpdateControls(&state, s, t);
            // The noise wash follows its gate pattern, smoothed.
            state.noiseGate += 0.002f * (StepLevel(s.noiseGate[step]) - state.noiseGate);

            float left, right;
            RenderSample(&state, s, &left, &right);
            if (i < first) continue;
            // Short fades at both ends of a section; the outro fades out over its last seconds.
            float fade = std::min(1.0f, t * 100.0f);
            float untilEnd = (float)(std::min(sectionEnd, end) - i) / SAMPLE_RATE;
            if (k < 11)
                fade = std::min(fade, untilEnd * 100.0f);
            else
                fade = std::min(fade, untilEnd / 2.0f);
            block[2 * count] = (int16_t)std::lround(SoftClip(left * fade) * 27500.0f);
            block[2 * count + 1] = (int16_t)std::lround(SoftClip(right * fade) * 27500.0f);
            count++;
        }
        if (fwrite(block.data(), 4, count, out) != (size_t)count) return false;
    }
    return true;
}

// The argument in single quotes for the shell.
static std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// Frames of the file as the disc counts them: 44100 Hz MPEG-1 Layer III
// stereo headers one after another from the start, ID3v1 tag left out.
static int CountFrames(const char* path) {
    FILE* in = fopen(path, "rb");
    if (!in) return -1;
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0)
        data.insert(data.end(), buffer, buffer + got);
    fclose(in);
    size_t length = data.size();
    if (length >= 128 && memcmp(&data[length - 128], "TAG", 3) == 0) length -= 128;
    static const int Kbits[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                  112, 128, 160, 192, 224, 256, 320, 0};
    size_t p = 0;
    int frames = 0;
    while (p + 4 <= length) {
        const uint8_t* h = &data[p];
        if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFA || (h[3] & 0x80) || ((h[2] >> 2) & 3) != 0) break;
        int kbits = Kbits[h[2] >> 4];
        if (kbits == 0) break;
        p += 144000 * kbits / SAMPLE_RATE + ((h[2] >> 1) & 1);
        frames++;
    }
    return frames;
}

// A frame count or number given on the command line; -2 when it is not a
// plain decimal number of at most seven digits.
static int ParseCount(const char* text) {
    int value = 0, digits = 0;
    for (; text[digits] >= '0' && text[digits] <= '9' && digits < 8; digits++)
        value = value * 10 + (text[digits] - '0');
    return (digits == 0 || digits > 7 || text[digits] != '\0') ? -2 : value;
}

int main(int argc, char** argv) {
    int frames = -1;
    int fromFrame = 0;
    const char* output = nullptr;
    bool wavOnly = false;
    bool usage = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = ParseCount(argv[++i]);
        } else if (strcmp(argv[i], "--from-frame") == 0 && i + 1 < argc) {
            fromFrame = ParseCount(argv[++i]);
        } else if (strcmp(argv[i], "--wav") == 0) {
            wavOnly = true;
        } else if (argv[i][0] == '-' || output) {
            usage = true;
        } else {
            output = argv[i];
        }
    }
    if (frames == -1) frames = TRACK_FRAMES - fromFrame;
    if (usage || !output || fromFrame < 0 || fromFrame > TRACK_FRAMES - 2 || frames < 2 ||
        frames > TRACK_FRAMES - fromFrame) {
        fprintf(stderr,
                "usage: make_track [--from-frame F] [--frames N] [--wav] OUT   "
                "(0 <= F, 2 <= N, F + N <= %d)\n",
                TRACK_FRAMES);
        return 2;
    }
    int64_t first = (int64_t)fromFrame * FRAME_SAMPLES;
    int64_t end = first + (int64_t)(frames - 1) * FRAME_SAMPLES;
    uint32_t samples = (uint32_t)(end - first);
    if (wavOnly) {
        FILE* wav = fopen(output, "wb");
        if (!wav) return 1;
        WriteWavHeader(wav, samples);
        bool written = WriteSamples(wav, first, end);
        return fclose(wav) == 0 && written ? 0 : 1;
    }
    std::string part = std::string(output) + ".part";
    std::string command =
        "lame --silent --noreplaygain -b 192 -m j -t --id3v1-only --tt 'droneclerk mix' "
        "--ta 'brindlex' --tl 'velmar_038' - " +
        ShellQuoted(part);
    FILE* encoder = popen(command.c_str(), "w");
    if (!encoder) {
        fprintf(stderr, "make_track: cannot run lame\n");
        return 1;
    }
    WriteWavHeader(encoder, samples);
    bool written = WriteSamples(encoder, first, end);
    int status = pclose(encoder);
    if (!written || status != 0) {
        fprintf(stderr, "make_track: lame failed\n");
        remove(part.c_str());
        return 1;
    }
    int counted = CountFrames(part.c_str());
    if (counted != frames) {
        fprintf(stderr, "make_track: %d frames instead of %d\n", counted, frames);
        remove(part.c_str());
        return 1;
    }
    if (rename(part.c_str(), output) != 0) {
        fprintf(stderr, "make_track: cannot write %s\n", output);
        return 1;
    }
    fprintf(stderr, "make_track: %s, %d frames\n", output, frames);
    return 0;
}
