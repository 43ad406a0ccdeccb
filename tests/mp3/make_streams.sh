#!/bin/sh
# Remakes the decoder's made streams in tests/data/mp3 with lame from the
# deterministic signal of make_signal.py: every sampling rate, mono and
# stereo, simple, joint and forced middle/side stereo, short blocks from the
# click train, a quiet and an overdriven stream. The decoded PCM of each is
# pinned by its digest in tests/mp3/golden_test.cpp, so a remade stream
# (another lame version) needs new digests.
#
# usage: tests/mp3/make_streams.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "$here/../data/mp3" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make NAME RATE CHANNELS SECONDS LEVEL LAME-OPTIONS...
make() {
    name=$1 rate=$2 channels=$3 seconds=$4 level=$5
    shift 5
    python3 "$here/make_signal.py" "$work/$name.wav" "$rate" "$channels" "$seconds" "$level"
    lame --quiet --resample "$(echo "$rate" | sed 's/\(..\)\(...\)$/\1.\2/; s/^\(.\)\(...\)$/\1.\2/')" \
        "$@" "$work/$name.wav" "$out/$name.mp3"
}

make mpeg1-44100-joint     44100 2 1 1.0  -m j -b 128
make mpeg1-44100-mono-quiet 44100 1 1 0.01 -m m -b 64
make mpeg1-44100-loud      44100 2 1 1.6  -m j -b 160
make mpeg1-48000-mono      48000 1 1 1.0  -m m -b 64
make mpeg1-32000-stereo    32000 2 1 1.0  -m s -b 96
make mpeg2-22050-ms        22050 2 1 1.0  -m f -b 64
make mpeg2-24000-mono      24000 1 1 1.0  -m m -b 32
make mpeg2-16000-joint     16000 2 1 1.0  -m j -b 32
make mpeg25-11025-joint    11025 2 1 1.0  -m j -b 24
make mpeg25-12000-mono     12000 1 1 1.0  -m m -b 16
make mpeg25-8000-mono      8000  1 3 1.0  -m m -b 16
make mpeg25-8000-ms        8000  2 1 1.0  -m f -b 16
