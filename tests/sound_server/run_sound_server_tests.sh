#!/usr/bin/env bash
# run_sound_server_tests.sh SERVER DISC BUILD [WINDOWS_BUILD] - the runs of
# play_through_server.sh: one with the disc's cores idle (ending in a pause),
# one with both of its cores kept busy by four loops (ending in the quit's
# fade-out), and through PipeWire both endings once more with the graph at
# its stock 48 kHz. Each run has two cores, its own sound server and X
# server; as many runs go side by side as there are pairs of cores.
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
mapfile -t cores < <(allowed_cores)
if (( ${#cores[@]} < 2 )); then
  echo "the busy run needs two cores; this process may use ${#cores[@]}" >&2
  exit 1
fi
# The runs: the name of each and its settings of play_through_server.sh.
# Through PipeWire two more with its graph at its stock 48 kHz, as on a
# desktop: the disc's stream resampled, each fade heard through the resampler.
runs=("busy:LOAD=4 ENDING=quit" "idle:ENDING=pause")
if [[ "${1:-}" == pipewire ]]; then
  runs+=("idle at 48 kHz:GRAPH_RATE=48000 ENDING=pause" "quit at 48 kHz:GRAPH_RATE=48000 ENDING=quit")
fi

# Each run gets two cores of its own; as many go side by side as there are
# pairs of cores, the rest after them.
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
pairs=$(( ${#cores[@]} / 2 ))
status=0
for ((first = 0; first < ${#runs[@]}; first += pairs)); do
  pids=()
  for ((i = first; i < first + pairs && i < ${#runs[@]}; i++)); do
    pair=$(( i - first ))
    settings=${runs[i]#*:}
    env CPUS="${cores[2 * pair]},${cores[2 * pair + 1]}" $settings \
      "$here/play_through_server.sh" "$@" > "$log/$i" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
done
for ((i = 0; i < ${#runs[@]}; i++)); do cat "$log/$i"; done
exit "$status"
