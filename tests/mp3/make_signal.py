#!/usr/bin/env python3
"""Writes a deterministic test signal as a 16-bit WAV file for the decoder's
made streams.

usage: make_signal.py OUT.wav RATE CHANNELS SECONDS [LEVEL]

Two detuned partials per channel (different on the left and the right), a
click train that makes the encoder switch to short blocks, and a little
noise. LEVEL scales the whole signal (1.0: peaks near full scale).
"""
import math
import struct
import sys
import wave

out, rate, channels, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
level = float(sys.argv[5]) if len(sys.argv) > 5 else 1.0
frames = int(rate * seconds)
seed = [10]


def uniform():
    """A linear congruential generator, so that the tests can remake the signal."""
    seed[0] = (seed[0] * 1103515245 + 12345) % 2147483648
    return seed[0] / 2147483648


with wave.open(out, "wb") as w:
    w.setnchannels(channels)
    w.setsampwidth(2)
    w.setframerate(rate)
    data = []
    for n in range(frames):
        t = n / rate
        phase = t % 0.25
        click = math.exp(-300 * phase) * (uniform() - 0.5) * 1.6
        left = 0.3 * math.sin(2 * math.pi * 330 * t) + 0.15 * math.sin(2 * math.pi * 1210.5 * t)
        right = 0.3 * math.sin(2 * math.pi * 331.5 * t) + 0.15 * math.sin(2 * math.pi * 2017 * t)
        noise = 0.01 * (uniform() - 0.5)
        values = [left + click + noise, right + click - noise][:channels]
        for v in values:
            s = int(26000 * level * v)
            data.append(struct.pack("<h", max(-32768, min(32767, s))))
    w.writeframes(b"".join(data))
