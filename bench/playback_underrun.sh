#!/usr/bin/env bash
# Playback as it is heard: the disc plays a made track through a private
# sound server for SECONDS, its cores idle and then kept busy by LOAD loops,
# and the server's monitor is recorded with parec and held against
# mp3decode's output sample for sample (tests/sound_server/). Every gap of
# silence, every skipped or repeated stretch is counted and listed.
#
# usage: bench/playback_underrun.sh [BUILD_DIR] [SECONDS]   (default: build, 60)
#   SERVER=pulseaudio  or pipewire
#   DISC=linux         or wine (then WINDOWS_BUILD=build-windows)
#   CPUS=0,1           the cores the disc runs on (taskset -c)
#   LOAD=4             busy loops on those cores in the second run
#   PULSE_LATENCY_MSEC=  passed on to the disc (libpulse's own override of
#                      the latency a client asks for), for experiments
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-build}
seconds=${2:-60}
server=${SERVER:-pulseaudio}
disc=${DISC:-linux}
export CPUS=${CPUS:-0,1}
load=${LOAD:-4}

for run in idle busy; do
  [[ $run == idle ]] && busy=0 || busy=$load
  echo "== $server/$disc, $seconds s of the track, $busy busy loops on cores $CPUS"
  LOAD=$busy ENDING=pause SECONDS_PLAYED=$((seconds + 2)) MIN_SECONDS=$seconds \
    CHECK_OPTIONS=--allow-dropouts \
    "$root/tests/sound_server/play_through_server.sh" "$server" "$disc" "$build" \
    ${WINDOWS_BUILD:-build-windows} 2>&1 | sed 's/^\[[^]]*\] //' || true
done
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, disc on cores $CPUS"
