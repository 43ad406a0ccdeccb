// make_track.cpp - makes the disc's default track: a deterministic synthesised
// piece of 44100 Hz stereo whose twelve sections begin exactly on the section
// table's start frames (SectionStartFrames), streamed as WAV into the `lame` encoder (MPEG-1
// Layer III, joint stereo, 128 kbit/s CBR, no Xing/Info frame, ID3v1 tag).
//
//   make_track OUT.mp3              the whole track: 77,073 frames
//   make_track --frames N OUT.mp3   only its first N frames (N >= 2), for tests
//   make_track --wav OUT.wav        the synthesised piece itself, not encoded
//
// Every section has its own tempo, key and voices: a kick and a bass line in
// the low bands, an FM voice in the middle, hats, snares or noise on top, a
// pad in the quiet parts, so every scene has something to move to.
//
// Frame arithmetic: lame writes ceil((samples + 576) / 1152) frames, and a
// decoder's output lags the input by 576 + 529 samples. So (F - 1) x 1152
// input samples give F frames, and a section meant to begin at frame s starts
// at input sample s x 1152 - 1105. The result is written under OUT.part,
// counted, and renamed only when it has exactly the frames asked for.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "player/track.h"

constexpr int SAMPLE_RATE = 44100;
constexpr int FRAME_SAMPLES = 1152;
constexpr int TRACK_FRAMES = 77073;
constexpr int CODER_DELAY = 576 + 529; // encoder delay plus decoder delay, in samples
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
    int progression[4];    // transposition of the bass and voice in each bar of four
    float fmRatio;         // modulator to carrier frequency of the voice
    float voiceDensity;    // chance that an eighth note of the voice sounds
    int voiceOctave;       // octaves of the voice above the bass root
    float voiceLevel;      // mix levels ...
    float padLevel;        //
    float noiseLevel;      // gated noise wash
    const char* noiseGate; // 16 steps: '1'-'9' gate level of the noise wash
};

// clang-format off
static const SectionSound Sections[12] = {
// bpm  root bass                kick                snare               hats                progression     fm    dens  oct voice pad   noise gate
    {100, 33, "0--.0-7.0--.5-3.", "x.......x.......", "................", "..x...x...x...x.", {0, 0, 5, 3},  1.0f, 0.35f, 2, 0.22f, 0.20f, 0.00f, "1111111111111111"}, // 1
    {118, 38, "..0...0...0...0.", "x...x...x...x...", "................", "xxoxxxoxxxoxxxox", {0, 3, 5, 3},  2.0f, 0.20f, 2, 0.18f, 0.12f, 0.05f, "9531953195319531"}, // 2
    {124, 29, "0000c0000c007755", "x..x..x...x..x..", "....x.......x..g", "x.x.x.x.x.x.x.xo", {0, 0, 3, 5},  2.0f, 0.45f, 3, 0.20f, 0.00f, 0.00f, "1111111111111111"}, // 3
    { 96, 36, "0---....7---....", "x.........x.....", "........x.......", "..x.......x.....", {0, 4, 7, 5},  3.0f, 0.85f, 3, 0.24f, 0.15f, 0.00f, "1111111111111111"}, // 4
    {132, 40, "0.0.0.0.0.0.0.0.", "x...x...x...x...", "..x...x...x...x.", "xxxxxxxxxxxxxxxx", {0, 0, 0, 2},  1.5f, 0.30f, 2, 0.16f, 0.00f, 0.08f, "9.9.9.9.9.9.9.9."}, // 5
    { 84, 31, "0-------5-------", "x...............", "................", "........x.......", {0, 5, 3, 7},  1.0f, 0.25f, 3, 0.22f, 0.30f, 0.03f, "1234567898765432"}, // 6
    {128, 35, "0..0..0.3..3..5.", "x...x...x...x...", "....x.......x...", "..o...o...o...o.", {0, 0, 5, 5},  3.5f, 0.15f, 2, 0.14f, 0.00f, 0.30f, "9..9..9.9..9..9."}, // 7
    {110, 28, "0-.0-.3-.0-.7-5.", "x.....x...x.....", "....x.......x...", "x.xox.x.x.xox.x.", {0, 3, 0, 5},  2.0f, 0.50f, 3, 0.22f, 0.05f, 0.00f, "1111111111111111"}, // 8
    {140, 33, "0.......0..3....", "x.....x.........", "....x..g.g..x...", "xxxxxxxoxxxxxxxo", {0, 0, 3, 3},  1.0f, 0.00f, 2, 0.00f, 0.00f, 0.10f, "5151515151515151"}, // 9
    {120, 31, "0.0c0.0a0.07050.", "x...x...x...x...", "....x.......x...", "x.x.x.x.x.x.x.xo", {0, 5, 3, 2},  2.0f, 0.55f, 3, 0.22f, 0.10f, 0.02f, "1111111111111111"}, // 10
    { 90, 26, "0-------3-------", "x.......x.......", "................", "....x.......x...", {0, 3, 7, 5},  1.0f, 0.15f, 3, 0.20f, 0.35f, 0.12f, "1234567898765432"}, // 11
    { 70, 33, "0---------------", "x...............", "................", "................", {0, 0, 0, 0},  1.0f, 0.00f, 3, 0.00f, 0.40f, 0.00f, "1111111111111111"}, // 12
};
// clang-format on

// The scale degrees the voice picks from, in semitones above its root.
static const int VoiceScale[7] = {0, 2, 3, 5, 7, 8, 10};

// >> Small helpers

// The frequency of a MIDI note.
static float NoteFrequency(float note) {
    return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f);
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

// The semitone offset of a bass pattern step; -1 for a rest, -2 to hold.
static int BassStep(char c) {
    if (c == '.') return -1;
    if (c == '-') return -2;
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'c') return 10 + (c - 'a');
    return -1;
}

// A fast sine of a phase in turns (0..1 and beyond).
static float SineTurns(float phase) {
    return std::sin(2.0f * PI * (phase - std::floor(phase)));
}

// >> Voices

// Everything the synthesiser carries from one sample to the next.
struct SynthState {
    Random random;        // noise and melody choices
    float kickPhase;      // turns
    float kickTime;       // seconds since the last kick; large when silent
    float bassPhase;      // turns
    float bassNote;       // MIDI note sounding
    float bassEnvelope;   // 0..1, decays
    float bassLow;        // one-pole low-pass state
    float snareTime;      // seconds since the last snare
    float snareLevel;     // 1 for a hit, less for a ghost
    float snareBand;      // band-pass state of the snare noise
    float snareLow;       // low-pass state of the snare noise
    float hatTime;        // seconds since the last hat
    float hatDecay;       // seconds: short closed, long open
    float hatLow;         // low-pass state of the hat noise, subtracted for a high-pass
    float voicePhase;     // carrier phase in turns
    float voiceModPhase;  // modulator phase in turns
    float voiceNote;      // MIDI note of the voice
    float voiceTime;      // seconds since the voice's note began
    bool voiceOn;         // a note sounds
    float padPhase[3];    // three detuned saws
    float padLow;         // low-pass state of the pad
    float noiseLow;       // low-pass state of the noise wash
    float noiseGate;      // smoothed gate level
    float echo[2][16384]; // the voice's echo, per channel
    int echoPosition;     // write index in echo
};

// Starts a new sixteenth-note step of section s: triggers its hits and notes.
static void TriggerStep(SynthState* st, const SectionSound& s, int step, int bar) {
    int transpose = s.progression[bar % 4];
    if (s.kick[step] == 'x') {
        st->kickTime = 0.0f;
        st->kickPhase = 0.0f;
    }
    int bassStep = BassStep(s.bass[step]);
    if (bassStep >= 0) {
        st->bassNote = (float)(s.root + transpose + bassStep);
        st->bassEnvelope = 1.0f;
    } else if (bassStep == -1) {
        st->bassEnvelope *= 0.3f;
    }
    if (s.snare[step] == 'x' || s.snare[step] == 'g') {
        st->snareTime = 0.0f;
        st->snareLevel = s.snare[step] == 'x' ? 1.0f : 0.35f;
    }
    if (s.hats[step] == 'x' || s.hats[step] == 'o') {
        st->hatTime = 0.0f;
        st->hatDecay = s.hats[step] == 'x' ? 0.035f : 0.16f;
    }
    if (step % 2 == 0 && s.voiceLevel > 0.0f) {
        float chance = (float)(NextRandom(&st->random) >> 8) / 16777216.0f;
        if (chance < s.voiceDensity) {
            int degree = (int)(NextRandom(&st->random) % 7);
            int octave = (int)(NextRandom(&st->random) % 2);
            st->voiceNote =
                (float)(s.root + transpose + 12 * (s.voiceOctave + octave) + VoiceScale[degree]);
            st->voiceTime = 0.0f;
            st->voiceOn = true;
        }
    }
}

// One stereo sample of section s; t is seconds into the section, fade 0..1.
static void RenderSample(SynthState* st, const SectionSound& s, float t, float* left,
                         float* right) {
    const float dt = 1.0f / SAMPLE_RATE;

    // Kick: a sine falling from 150 Hz to 48 Hz with a fast decay.
    float kick = 0.0f;
    if (st->kickTime < 0.6f) {
        float pitch = 48.0f + 102.0f * std::exp(-st->kickTime * 30.0f);
        st->kickPhase += pitch * dt;
        kick = SineTurns(st->kickPhase) * std::exp(-st->kickTime * 7.0f);
        st->kickTime += dt;
    }

    // Bass: a low-passed saw with its own envelope.
    st->bassPhase += NoteFrequency(st->bassNote) * dt;
    st->bassPhase -= std::floor(st->bassPhase);
    float saw = 2.0f * st->bassPhase - 1.0f;
    st->bassLow += 0.06f * (saw - st->bassLow);
    float bass = st->bassLow * st->bassEnvelope;
    st->bassEnvelope *= 0.99993f;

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

    // Hats: high-passed noise, closed or open.
    float hat = 0.0f;
    {
        float noise = RandomSigned(&st->random);
        st->hatLow += 0.55f * (noise - st->hatLow);
        if (st->hatTime < 0.5f) {
            hat = (noise - st->hatLow) * std::exp(-st->hatTime / st->hatDecay);
            st->hatTime += dt;
        }
    }

    // Voice: two-operator FM with vibrato and a decaying index.
    float voice = 0.0f;
    if (st->voiceOn) {
        float vibrato = 1.0f + 0.004f * SineTurns(5.5f * t);
        float frequency = NoteFrequency(st->voiceNote) * vibrato;
        st->voiceModPhase += frequency * s.fmRatio * dt;
        float index = 2.5f * std::exp(-st->voiceTime * 4.0f) + 0.3f;
        st->voicePhase += frequency * dt;
        float envelope = std::min(st->voiceTime * 200.0f, 1.0f) * std::exp(-st->voiceTime * 2.2f);
        voice = SineTurns(st->voicePhase + index * SineTurns(st->voiceModPhase) / (2.0f * PI)) *
                envelope;
        st->voiceTime += dt;
        if (st->voiceTime > 3.0f) st->voiceOn = false;
        st->voiceModPhase -= std::floor(st->voiceModPhase);
        st->voicePhase -= std::floor(st->voicePhase);
    }

    // Pad: three detuned saws an octave and a fifth up, slowly opening.
    float pad = 0.0f;
    if (s.padLevel > 0.0f) {
        static const float PadNotes[3] = {12.0f, 19.0f, 24.07f};
        float sum = 0.0f;
        for (int i = 0; i < 3; i++) {
            st->padPhase[i] += NoteFrequency(s.root + PadNotes[i]) * dt;
            st->padPhase[i] -= std::floor(st->padPhase[i]);
            sum += 2.0f * st->padPhase[i] - 1.0f;
        }
        float open = 0.02f + 0.015f * SineTurns(t / 8.0f);
        st->padLow += open * (sum - st->padLow);
        pad = st->padLow * 0.4f;
    }

    float noise = 0.0f;
    if (s.noiseLevel > 0.0f) {
        float white = RandomSigned(&st->random);
        st->noiseLow += 0.3f * (white - st->noiseLow);
        noise = (white - 0.5f * st->noiseLow);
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

    *left = mono + hat * 0.16f + gated * 1.1f + voiceMix * 0.9f + echoLeft * 0.5f;
    *right = mono + hat * 0.12f + gated * 0.9f + voiceMix * 0.7f + echoRight * 0.5f;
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

// Synthesises sampleCount stereo samples into out as 16-bit PCM.
static bool WriteSamples(FILE* out, int64_t sampleCount) {
    static SynthState state;
    state = SynthState{};
    state.random.state = 0x2545F491u;
    state.kickTime = state.snareTime = state.hatTime = 10.0f;
    state.hatDecay = 0.035f;
    state.bassNote = 33.0f;

    std::vector<int16_t> block(2 * 4096);
    int k = 0;
    int64_t sectionStart = 0;
    int64_t sectionEnd = SectionStartSample(1);
    int64_t nextStep = 0;
    int step = 0, bar = 0;
    for (int64_t i = 0; i < sampleCount;) {
        int count = 0;
        for (; count < 4096 && i < sampleCount; count++, i++) {
            while (k < 11 && i >= sectionEnd) {
                k++;
                sectionStart = sectionEnd;
                sectionEnd = k < 11 ? SectionStartSample(k + 1) : INT64_MAX;
                nextStep = sectionStart;
                step = 0;
                bar = 0;
                state.voiceOn = false;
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
            // The noise wash follows its gate pattern, smoothed.
            float gate =
                (s.noiseGate[step] == '.') ? 0.0f : (float)(s.noiseGate[step] - '0') / 9.0f;
            state.noiseGate += 0.002f * (gate - state.noiseGate);

            float t = (float)(i - sectionStart) / SAMPLE_RATE;
            float left, right;
            RenderSample(&state, s, t, &left, &right);
            // Short fades at both ends of a section; the outro fades out whole.
            float fade = std::min(1.0f, t * 100.0f);
            float untilEnd = (float)(std::min(sectionEnd, sampleCount) - i) / SAMPLE_RATE;
            if (k < 11)
                fade = std::min(fade, untilEnd * 100.0f);
            else
                fade = std::min(fade, untilEnd / 5.0f);
            block[2 * count] = (int16_t)std::lround(SoftClip(left * fade) * 29000.0f);
            block[2 * count + 1] = (int16_t)std::lround(SoftClip(right * fade) * 29000.0f);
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

int main(int argc, char** argv) {
    int frames = TRACK_FRAMES;
    const char* output = nullptr;
    bool wavOnly = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--wav") == 0) {
            wavOnly = true;
        } else {
            output = argv[i];
        }
    }
    if (!output || frames < 2 || frames > TRACK_FRAMES) {
        fprintf(stderr, "usage: make_track [--frames N] [--wav] OUT   (2 <= N <= %d)\n",
                TRACK_FRAMES);
        return 2;
    }
    int64_t samples = (int64_t)(frames - 1) * FRAME_SAMPLES;
    if (wavOnly) {
        FILE* wav = fopen(output, "wb");
        if (!wav) return 1;
        WriteWavHeader(wav, (uint32_t)samples);
        bool written = WriteSamples(wav, samples);
        return fclose(wav) == 0 && written ? 0 : 1;
    }
    std::string part = std::string(output) + ".part";
    std::string command =
        "lame --silent --noreplaygain -b 128 -m j -t --id3v1-only --tt 'droneclerk mix' "
        "--ta 'brindlex' --tl 'velmar_038' - " +
        ShellQuoted(part);
    FILE* encoder = popen(command.c_str(), "w");
    if (!encoder) {
        fprintf(stderr, "make_track: cannot run lame\n");
        return 1;
    }
    WriteWavHeader(encoder, (uint32_t)samples);
    bool written = WriteSamples(encoder, samples);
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
