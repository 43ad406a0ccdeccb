#!/usr/bin/env bash
# run_sound_server_tests.sh SERVER DISC BUILD [WINDOWS_BUILD] - the two runs
# of play_through_server.sh: one with the disc's cores idle (ending in a
# pause), one with both of its cores kept busy by four loops (ending in the
# quit's fade-out). With four cores or more they run side by side on
# separate cores, each with its own sound server and X server.
#
# Under Wine the disc is held to what Wine gives: Wine's DirectSound and its
# PulseAudio driver lose sound of their own now and then, even for the
# smallest DirectSound program (dsound_counter.exe, wine_counter.sh; see the
# README), so there the dropouts are listed but only a jump of more than one
# block, which would be the disc's own, fails the run.
#
# Through PipeWire the disc is held the same way for now: a headless PipeWire
# (its threads real-time) on a loaded machine still replaces one graph
# quantum with silence now and then (1 run in 39 here), each followed
# by as much of the stream skipped, as a stream that ran dry for one cycle.
#
# Under Wine, Mesa's software renderer draws on the disc's main thread alone
# (LP_NUM_THREADS=0, play_through_server.sh): its two worker threads
# otherwise take 40 % of a core each beside Wine's PulseAudio and
# DirectSound threads, which Wine runs at normal priority, and the loss grows
# from the counter's to several times that (README, Windows). A machine with
# a GPU has no such threads; what is held is the disc's sound path, on busy
# cores as on idle ones.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ "${2:-}" == wine || "${1:-}" == pipewire ]]; then
  export CHECK_OPTIONS="${CHECK_OPTIONS:---allow-dropouts --max-jump 1152}"
fi

# The cores this process may use, one number a line.
allowed_cores() {
  local part
  IFS=, read -ra parts <<< "$(sed -n 's/^Cpus_allowed_list:\s*//p' /proc/self/status)"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}
# Under ctest's resource allocation (test.sh's resource spec), the four
# cores ctest hands this run (CTEST_RESOURCE_GROUP_N_CORES=id:ID,slots:1),
# each once; on fewer than four cores ctest hands the same core twice.
# Without it, the cores this process may use, and one run at a time on
# this machine (a lock), since every run takes the first ones.
ctest_cores() {
  local i ids
  for ((i = 0; i < CTEST_RESOURCE_GROUP_COUNT; i++)); do
    ids="CTEST_RESOURCE_GROUP_${i}_CORES"
    sed -n 's/^id:\([0-9]*\),.*/\1/p' <<<"${!ids}"
  done | awk '!seen[$0]++'
}
if [[ -n "${CTEST_RESOURCE_GROUP_COUNT:-}" ]]; then
  mapfile -t cores < <(ctest_cores)
else
  mapfile -t cores < <(allowed_cores)
  exec 9>/tmp/musicdisc-sound-server.lock
  flock 9
fi
if (( ${#cores[@]} < 2 )); then
  echo "the busy run needs two cores; this process may use ${#cores[@]}" >&2
  exit 1
fi
busy_cores="${cores[0]},${cores[1]}"

log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
if (( ${#cores[@]} >= 4 )); then
  CPUS="${cores[2]},${cores[3]}" ENDING=pause "$here/play_through_server.sh" "$@" \
    > "$log/idle" 2>&1 &
  idle=$!
  CPUS=$busy_cores LOAD=4 ENDING=quit "$here/play_through_server.sh" "$@" > "$log/busy" 2>&1
  busy_status=$?
  wait "$idle"
  idle_status=$?
else
  CPUS=$busy_cores ENDING=pause "$here/play_through_server.sh" "$@" > "$log/idle" 2>&1
  idle_status=$?
  CPUS=$busy_cores LOAD=4 ENDING=quit "$here/play_through_server.sh" "$@" > "$log/busy" 2>&1
  busy_status=$?
fi
# Tracks at the other rates the disc plays, 48000 and 32000 Hz, with the
# server's sink at the track's rate: a shorter run each (20 s, then the jump
# and the pause), side by side where there are cores for both. The recording
# must be the decoder's output at the track's own speed: played at 44100 Hz,
# a 48 kHz track lasted 8.8 % longer than the wall clock. Made for the Linux
# program only: under Wine the disc's rate reaches Wine's mixer, which
# resamples (the Wine runs are held to what Wine gives).
rate_status=0
if [[ "${2:-}" == linux ]]; then
  rate_run() {
    TRACK_RATE=$1 SECONDS_PLAYED=20 MIN_SECONDS=18 ENDING=pause \
      "$here/play_through_server.sh" "${@:2}" > "$log/rate$1" 2>&1
  }
  if (( ${#cores[@]} >= 4 )); then
    CPUS="${cores[2]},${cores[3]}" rate_run 32000 "$@" &
    slow=$!
    CPUS=$busy_cores rate_run 48000 "$@" || rate_status=1
    wait "$slow" || rate_status=1
  else
    CPUS=$busy_cores rate_run 48000 "$@" || rate_status=1
    CPUS=$busy_cores rate_run 32000 "$@" || rate_status=1
  fi
fi
cat "$log/idle" "$log/busy"
[[ -f "$log/rate48000" ]] && cat "$log/rate48000" "$log/rate32000"
(( idle_status == 0 && busy_status == 0 && rate_status == 0 ))
