#!/usr/bin/env bash
# An hour of playback as it is heard: the disc plays a track of 67 minutes
# (the made piece twice over) through a private sound server for SECONDS,
# and the server's monitor, recorded with parec, is held against mp3decode's
# output sample for sample (tests/sound_server/). It prints what was heard
# against the wall clock and every gap, skip or repeat, with the machine.
#
# usage: bench/long_playback.sh [BUILD_DIR] [SECONDS]   (default: build, 3600)
#   SERVER=pulseaudio  or pipewire
#   CPUS=              the cores the disc runs on (taskset -c); default: all
# Needs lame and sox (tools/setup.sh test), and about 1.5 GB of memory and
# of /tmp for the comparison.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(realpath "${1:-build}")
seconds=${2:-3600}
server=${SERVER:-pulseaudio}

work=$(mktemp -d /tmp/musicdisc-long.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/make_track" --wav "$work/piece.wav" 2>/dev/null
sox "$work/piece.wav" "$work/piece.wav" "$work/twice.wav"
rm -f "$work/piece.wav"
lame --silent --noreplaygain -b 192 -m j -t "$work/twice.wav" "$work/long.mp3"
rm -f "$work/twice.wav"

echo "== $server/linux, $seconds s of a 67-minute track"
started=$(date +%s)
TRACK_FILE="$work/long.mp3" ENDING=pause SECONDS_PLAYED=$((seconds + 2)) MIN_SECONDS=$seconds \
  CHECK_OPTIONS=--allow-dropouts \
  "$root/tests/sound_server/play_through_server.sh" "$server" linux "$build" 2>&1 |
  sed 's/^\[[^]]*\] //' || true
echo "run took $(( $(date +%s) - started )) s"
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
