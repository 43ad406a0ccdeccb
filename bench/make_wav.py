#!/usr/bin/env python3
"""Writes a deterministic synthesised stereo test signal as a 16-bit WAV file.

usage: make_wav.py OUT.wav SECONDS [tones|clicks]

tones (the default): a few slowly detuned partials with a beat pattern and
some noise on each channel, so the encoder uses long, short and joint-stereo
blocks. clicks: a decaying noise burst every 10 ms, a transient in every
granule, so the encoder codes nearly every granule as short blocks.
"""
import math
import random
import struct
import sys
import wave

out, seconds = sys.argv[1], float(sys.argv[2])
kind = sys.argv[3] if len(sys.argv) > 3 else "tones"
if kind not in ("tones", "clicks"):
    sys.exit("make_wav.py: the signal is tones or clicks")
rate = 44100
frames = int(rate * seconds)
rng = random.Random(38)
with wave.open(out, "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(rate)
    chunk = []
    for n in range(frames):
        if kind == "clicks":
            envelope = math.exp(-(n % 441) / 20.0)
            left = envelope * (rng.random() - 0.5) * 1.6
            right = envelope * (rng.random() - 0.5) * 1.6
            chunk.append(struct.pack("<hh", int(20000 * left), int(20000 * right)))
            if len(chunk) == 65536:
                w.writeframes(b"".join(chunk))
                chunk = []
            continue
        t = n / rate
        beat = 0.5 + 0.5 * math.sin(2 * math.pi * 0.5 * t)
        drum = math.exp(-40 * (t % 0.5)) * math.sin(2 * math.pi * 60 * t)
        base = 0.25 * math.sin(2 * math.pi * 110 * t) + 0.12 * math.sin(2 * math.pi * 220.7 * t)
        left = base + 0.1 * beat * math.sin(2 * math.pi * 880 * t) + 0.3 * drum
        right = base + 0.1 * beat * math.sin(2 * math.pi * 1318.5 * t) + 0.3 * drum
        noise = 0.02 * (rng.random() - 0.5)
        chunk.append(struct.pack("<hh", int(20000 * (left + noise)), int(20000 * (right - noise))))
        if len(chunk) == 65536:
            w.writeframes(b"".join(chunk))
            chunk = []
    w.writeframes(b"".join(chunk))
