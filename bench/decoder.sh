#!/bin/sh
# Whole-process decoder speed: makes a 10-minute 128 kbit/s joint-stereo MP3
# from a synthesised signal with lame and times `mp3decode IN /dev/null` with
# hyperfine. Target: 600 s of audio in at most 1.5 s (400x real time).
#
# usage: bench/decoder.sh [BUILD_DIR]   (default: build, a Release build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
work=${BENCH_WORK:-$build/bench-data}
mkdir -p "$work"
if [ ! -f "$work/ten-minutes.mp3" ]; then
    python3 "$here/make_wav.py" "$work/ten-minutes.wav" 600
    lame --quiet -m j -b 128 "$work/ten-minutes.wav" "$work/ten-minutes.mp3"
    rm -f "$work/ten-minutes.wav"
fi
"$build/mp3decode" "$work/ten-minutes.mp3" /dev/null
hyperfine --warmup 1 --runs 10 "$build/mp3decode $work/ten-minutes.mp3 /dev/null"
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
