#!/usr/bin/env bash
# run_sound_server_tests.sh [--run NAME] SERVER DISC BUILD [WINDOWS_BUILD] -
# the runs of play_through_server.sh, each on two cores of its own with its
# own sound server and X server:
#   idle     the disc's cores idle, ending in a pause
#   busy     both of its cores kept busy by four loops, ending in the
#            quit's fade-out
#   rate48000, rate32000   (linux) shorter runs of tracks at 48 and 32 kHz
#   graph48000-pause, graph48000-quit   (linux, pipewire) both endings once
#            more with the graph at its stock 48 kHz
# With --run NAME only that run, on the first two cores handed to it (each
# run is a test of its own: CMakeLists.txt); without, every run, two side by
# side with four cores or more, one after another with fewer (the Wine stage
# of test.sh).
#
# Under Wine the disc is held to what Wine gives: Wine's DirectSound and its
# PulseAudio driver lose sound of their own now and then, even for the
# smallest DirectSound program (dsound_counter.exe, wine_counter.sh; see the
# README), so there the dropouts are listed but only a jump of more than one
# block, which would be the disc's own, fails the run.
#
# Through PipeWire the dropouts are allowed only where PipeWire's own log
# says it fell behind (play_through_server.sh, pipewire_delays.sh): on a
# loaded machine pipewire-pulse's main loop, a normal thread that asks the
# disc for each quantum and takes in what it writes, stalls for 40 ms to
# over a second, and its real-time thread now and then misses a graph cycle
# (one quantum of silence, then as much skipped). The disc answers each
# request within a millisecond; a dropout with no such delay is the disc's
# and fails the run.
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
only=
if [[ "${1:-}" == --run ]]; then
  only=${2:?usage: run_sound_server_tests.sh [--run NAME] SERVER DISC BUILD [WINDOWS_BUILD]}
  shift 2
fi
server=${1:-} disc=${2:-} build=${3:-} windows_build=${4:-}
if [[ $disc == wine || $server == pipewire ]]; then
  export CHECK_OPTIONS="${CHECK_OPTIONS:---allow-dropouts --max-jump 1152}"
fi

source "$here/sound_server.sh"
take_run_cores || exit 1
cores=("${run_cores[@]}")

log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT

# Under Wine each run has dsound_counter.exe beside it, through a sound
# server and a Wine prefix of its own, on the same cores and for as long as
# the disc plays (wine_counter.sh): what Wine's mixer loses of the counter
# at that time is what Wine loses, and the disc is held to it (hold_to_counter).
# The first stretch's length is then checked here, less what the counter lost.
counter_seconds=$(( ${SECONDS_PLAYED:-63} + 8 ))
min_seconds=${MIN_SECONDS:-60}
[[ $disc == wine ]] && export MIN_SECONDS=0

# The runs: NAME:SETTINGS, the settings of play_through_server.sh. The
# shorter ones (20 s, then the jump and the pause; the 48 kHz graph's also
# with the quit's fade):
# - tracks at the other rates the disc plays, 48000 and 32000 Hz, with the
#   server's sink at the track's rate: the recording must be the decoder's
#   output at the track's own speed (played at 44100 Hz, a 48 kHz track
#   lasted 8.8 % longer than the wall clock). Made for the Linux program
#   only: under Wine the disc's rate reaches Wine's mixer, which resamples
#   (the Wine runs are held to what Wine gives);
# - through PipeWire, its graph at its stock 48 kHz as on a desktop: the
#   disc's 44.1 kHz stream resampled, each fade heard through the resampler
#   (check_recording --resampled).
runs=("idle:ENDING=pause" "busy:LOAD=4 ENDING=quit")
short="SECONDS_PLAYED=20 MIN_SECONDS=18"
if [[ $disc == linux ]]; then
  runs+=("rate48000:$short TRACK_RATE=48000 ENDING=pause" "rate32000:$short TRACK_RATE=32000 ENDING=pause")
  if [[ $server == pipewire ]]; then
    runs+=("graph48000-pause:$short GRAPH_RATE=48000 ENDING=pause"
      "graph48000-quit:$short GRAPH_RATE=48000 ENDING=quit")
  fi
fi
if [[ -n $only ]]; then
  chosen=()
  for entry in "${runs[@]}"; do [[ ${entry%%:*} == "$only" ]] && chosen=("$entry"); done
  if (( ${#chosen[@]} == 0 )); then
    echo "run_sound_server_tests.sh: no run $only for $server/$disc (runs: ${runs[*]%%:*})" >&2
    exit 2
  fi
  runs=("${chosen[@]}")
fi

# One run: NAME CPUS SETTINGS; its output in $log/NAME, its status in
# $log/NAME.status.
run() {
  local name=$1 cpus=$2 settings=$3 counter=
  if [[ $disc == wine ]]; then
    CPUS=$cpus LOAD=0 "$here/wine_counter.sh" "$build" "$windows_build" "$counter_seconds" \
      > "$log/$name.counter" 2>&1 &
    counter=$!
  fi
  echo "[$name] the disc on cores $cpus" > "$log/$name"
  env CPUS="$cpus" $settings "$here/play_through_server.sh" "$server" "$disc" "$build" \
    ${windows_build:+"$windows_build"} >> "$log/$name" 2>&1
  echo $? > "$log/$name.status"
  if [[ -n "$counter" ]]; then wait "$counter"; fi
  return 0
}
# Two at a time on the first four cores, two each, with four cores or more.
side_by_side=1
(( ${#cores[@]} >= 4 )) && side_by_side=2
for ((first = 0; first < ${#runs[@]}; first += side_by_side)); do
  pids=()
  for ((i = first; i < first + side_by_side && i < ${#runs[@]}; i++)); do
    pair=$(( i - first ))
    run "${runs[i]%%:*}" "${cores[2 * pair]},${cores[2 * pair + 1]}" "${runs[i]#*:}" &
    pids+=($!)
  done
  wait "${pids[@]}"
done

# The disc beside the counter: it may lose what Wine's mixer loses of the
# counter at the same time on the same cores, and a little more (the disc's
# own threads, Mesa's drawing among them, share the cores with Wine's mixer
# in its process): at most twice the counter's lost seconds and half a
# second besides, counted as the sound a listener misses (silence heard and
# track skipped), and its first stretch at most twice the counter's lost
# seconds short of MIN_SECONDS. Dropouts are not counted one by one: one
# stall of Wine's mixer on loaded cores is heard as a burst of a dozen short
# ones in the disc (a 5 ms period of silence, then the catch-up skipped),
# where the counter, which draws nothing, has one or none. Every jump,
# repeat or wrong sample still fails in check_recording.
hold_to_counter() {
  local name=$1 counted lost disc_lost dropouts first
  counted=$(sed -n 's/^counted: \([0-9]*\) pairs heard.*; \([0-9]*\) dropouts$/\1 \2/p' \
    "$log/$name.counter")
  if [[ -z "$counted" ]]; then
    echo "[$name] the counter beside the disc did not play:"
    cat "$log/$name.counter"
    return 1
  fi
  read -r pairs counter_dropouts <<<"$counted"
  lost=$(awk -v p="$pairs" -v s="$counter_seconds" 'BEGIN { l = s - p / 44100; printf "%.3f", l < 0 ? 0 : l }')
  disc_lost=$(awk '/\] at [0-9.]+ s: [0-9]+ pairs (of silence|skipped|repeated)/ {
      line = $0; sub(/.*\] at [0-9.]+ s: /, "", line)
      n = split(line, parts, ", ")
      for (i = 1; i <= n; i++) if (parts[i] ~ /^[0-9]+ pairs (of silence|skipped)$/) total += parts[i] + 0
    } END { printf "%.3f", total / 44100 }' "$log/$name")
  dropouts=$(sed -n 's/.*; \([0-9]*\) dropouts$/\1/p' "$log/$name" | grep -v '^$' | tail -n 1)
  first=$(sed -n 's/.*stretch 1: .* for \([0-9.]*\) s$/\1/p' "$log/$name" | tail -n 1)
  echo "[$name] the counter beside: $counter_dropouts dropouts, $lost s of $counter_seconds s lost;" \
    "the disc: ${dropouts:-?} dropouts, $disc_lost s lost, a first stretch of ${first:-?} s"
  awk -v d="$disc_lost" -v f="${first:-0}" -v l="$lost" -v m="$min_seconds" 'BEGIN {
      if (d > 2 * l + 0.5) { printf "the disc lost %.3f s, more than twice what the counter did and half a second\n", d; exit 1 }
      if (f < m - 2 * l) { printf "the first stretch is shorter than %.1f s less twice the counter'"'"'s loss\n", m; exit 1 }
    }' | sed "s/^/[$name] /"
  return "${PIPESTATUS[0]}"
}
# The findings of each run, the first 20 of them and how many more.
listed() {
  awk '/\] at [0-9.]+ s: [0-9]+ pairs (of silence|skipped|repeated)/ { if (++n > 20) next }
    { print } END { if (n > 20) printf "... and %d more dropouts like these\n", n - 20 }' "$@"
}
status=0
for entry in "${runs[@]}"; do
  name=${entry%%:*}
  listed "$log/$name"
  run_status=$(cat "$log/$name.status")
  if [[ $disc == wine ]]; then
    grep -v '^at .* skipped$' "$log/$name.counter" | sed "s/^/[counter beside $name] /"
    (( run_status == 0 )) && { hold_to_counter "$name" || run_status=1; }
  fi
  (( run_status == 0 )) || status=1
done
exit "$status"
