#!/usr/bin/env bash
# run_sound_server_tests.sh SERVER DISC BUILD [WINDOWS_BUILD] - the runs of
# play_through_server.sh: one with the disc's cores idle (ending in a pause),
# one with both of its cores kept busy by four loops (ending in the quit's
# fade-out), side by side on separate cores with four cores or more; then
# shorter runs of tracks at 48 and 32 kHz and, through PipeWire, both endings
# once more with the graph at its stock 48 kHz, two at a time. Each run has
# two cores, its own sound server and X server.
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

# Under Wine each run has dsound_counter.exe beside it, through a sound
# server and a Wine prefix of its own, on the same cores and for as long as
# the disc plays (wine_counter.sh): what Wine's mixer loses of the counter
# at that time is what Wine loses, and the disc is held to it (hold_to_counter).
# The first stretch's length is then checked here, less what the counter lost.
counter_seconds=$(( ${SECONDS_PLAYED:-63} + 8 ))
min_seconds=${MIN_SECONDS:-60}
disc=${2:-} build=${3:-} windows_build=${4:-}
[[ $disc == wine ]] && export MIN_SECONDS=0

# One run: NAME CPUS ARGUMENTS..., the rest of its settings in the environment.
run() {
  local name=$1 cpus=$2 counter=
  shift 2
  if [[ $disc == wine ]]; then
    CPUS=$cpus LOAD=0 "$here/wine_counter.sh" "$build" "$windows_build" "$counter_seconds" \
      > "$log/$name.counter" 2>&1 &
    counter=$!
  fi
  CPUS=$cpus "$here/play_through_server.sh" "$@" > "$log/$name" 2>&1
  echo $? > "$log/$name.status"
  if [[ -n "$counter" ]]; then wait "$counter"; fi
  return 0
}
if (( ${#cores[@]} >= 4 )); then
  ENDING=pause run idle "${cores[2]},${cores[3]}" "$@" &
  idle=$!
  LOAD=4 ENDING=quit run busy "$busy_cores" "$@"
  wait "$idle"
else
  ENDING=pause run idle "$busy_cores" "$@"
  LOAD=4 ENDING=quit run busy "$busy_cores" "$@"
fi
idle_status=$(cat "$log/idle.status") busy_status=$(cat "$log/busy.status")
# Shorter runs (20 s, then the jump and the pause; the 48 kHz graph's also
# with the quit's fade), two at a time on the first four cores:
# - tracks at the other rates the disc plays, 48000 and 32000 Hz, with the
#   server's sink at the track's rate: the recording must be the decoder's
#   output at the track's own speed (played at 44100 Hz, a 48 kHz track
#   lasted 8.8 % longer than the wall clock). Made for the Linux program
#   only: under Wine the disc's rate reaches Wine's mixer, which resamples
#   (the Wine runs are held to what Wine gives);
# - through PipeWire, its graph at its stock 48 kHz as on a desktop: the
#   disc's 44.1 kHz stream resampled, each fade heard through the resampler
#   (check_recording --resampled).
extra_runs=()
if [[ "${2:-}" == linux ]]; then
  extra_runs+=("rate48000:TRACK_RATE=48000 ENDING=pause" "rate32000:TRACK_RATE=32000 ENDING=pause")
  if [[ "${1:-}" == pipewire ]]; then
    extra_runs+=("graph48000-pause:GRAPH_RATE=48000 ENDING=pause"
      "graph48000-quit:GRAPH_RATE=48000 ENDING=quit")
  fi
fi
rate_status=0
side_by_side=1
(( ${#cores[@]} >= 4 )) && side_by_side=2
for ((first = 0; first < ${#extra_runs[@]}; first += side_by_side)); do
  pids=()
  for ((i = first; i < first + side_by_side && i < ${#extra_runs[@]}; i++)); do
    pair=$(( i - first ))
    name=${extra_runs[i]%%:*} settings=${extra_runs[i]#*:}
    env CPUS="${cores[2 * pair]},${cores[2 * pair + 1]}" SECONDS_PLAYED=20 MIN_SECONDS=18 \
      $settings "$here/play_through_server.sh" "$@" > "$log/extra-$name" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || rate_status=1; done
done

# The disc beside the counter: it may lose what Wine's mixer loses of the
# counter at the same time on the same cores, a dropout for a dropout, and
# a little more (the disc's own threads share the cores): at most twice the
# counter's dropouts and ten besides, and its first stretch at most twice
# the counter's lost seconds short of MIN_SECONDS. Every jump, repeat or
# wrong sample still fails in check_recording.
hold_to_counter() {
  local name=$1 counted lost dropouts first
  counted=$(sed -n 's/^counted: \([0-9]*\) pairs heard.*; \([0-9]*\) dropouts$/\1 \2/p' \
    "$log/$name.counter")
  if [[ -z "$counted" ]]; then
    echo "[$name] the counter beside the disc did not play:"
    cat "$log/$name.counter"
    return 1
  fi
  read -r pairs counter_dropouts <<<"$counted"
  lost=$(awk -v p="$pairs" -v s="$counter_seconds" 'BEGIN { l = s - p / 44100; printf "%.3f", l < 0 ? 0 : l }')
  dropouts=$(sed -n 's/.*; \([0-9]*\) dropouts$/\1/p' "$log/$name" | grep -v '^$' | tail -n 1)
  first=$(sed -n 's/.*stretch 1: .* for \([0-9.]*\) s$/\1/p' "$log/$name" | tail -n 1)
  echo "[$name] the counter beside: $counter_dropouts dropouts, $lost s of $counter_seconds s lost;" \
    "the disc: ${dropouts:-?} dropouts, a first stretch of ${first:-?} s"
  awk -v d="${dropouts:-0}" -v c="$counter_dropouts" -v f="${first:-0}" -v l="$lost" \
    -v m="$min_seconds" 'BEGIN {
      if (d > 2 * c + 10) { printf "the disc lost more than twice what the counter did and ten\n"; exit 1 }
      if (f < m - 2 * l) { printf "the first stretch is shorter than %.1f s less twice the counter'"'"'s loss\n", m; exit 1 }
    }' | sed "s/^/[$name] /"
  return "${PIPESTATUS[0]}"
}
# The findings of each run, the first 20 of them and how many more.
listed() {
  awk '/\] at [0-9.]+ s: [0-9]+ pairs (of silence|skipped|repeated)/ { if (++n > 20) next }
    { print } END { if (n > 20) printf "... and %d more dropouts like these\n", n - 20 }' "$@"
}
listed "$log/idle"
listed "$log/busy"
if [[ $disc == wine ]]; then
  for name in idle busy; do
    grep -v '^at .* skipped$' "$log/$name.counter" | sed "s/^/[counter beside $name] /"
  done
  (( idle_status == 0 )) && { hold_to_counter idle || idle_status=1; }
  (( busy_status == 0 )) && { hold_to_counter busy || busy_status=1; }
fi
for name in "${extra_runs[@]}"; do cat "$log/extra-${name%%:*}"; done
(( idle_status == 0 && busy_status == 0 && rate_status == 0 ))
