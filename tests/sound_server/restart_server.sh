#!/usr/bin/env bash
# restart_server.sh - the sound comes back after the sound server restarts:
# the real program plays a made track through a private sound server; 5 s
# after its first sound, once the server lists the disc's stream, the
# server is ended (every process of it), and 5 s later a new one is started
# in its place. What the new server's monitor records must be the track
# again, sample for sample, from where the track has come to by the wall
# clock meanwhile (the disc played on in silence), and the disc must still
# end with status 0 on Q. The disc runs on two cores of its own
# (take_run_cores, sound_server.sh).
#
# usage: restart_server.sh SERVER SIGNAL BUILD
#   SERVER  pulseaudio or pipewire (tests/sound_server/sound_server.sh)
#   SIGNAL  KILL or TERM: how the server is ended
# settings (environment):
#   CHECK_OPTIONS  further options of check_recording (through PipeWire:
#                  --allow-dropouts --max-jump 1152, as run_sound_server_tests.sh
#                  says why)
#   KEEP=1         keeps the scratch directory and prints its path
#   FAILED_RUNS_DIR  where a failed run leaves what it heard and logged
#                  (remove_scratch, sound_server.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
server=${1:?usage: restart_server.sh SERVER SIGNAL BUILD}
signal=${2:?usage: restart_server.sh SERVER SIGNAL BUILD}
build=$(realpath "${3:?usage: restart_server.sh SERVER SIGNAL BUILD}")

# PipeWire and WirePlumber need a D-Bus session: the whole run goes inside
# its own one, which ends with it.
if [[ $server == pipewire && -z "${SOUND_SERVER_IN_SESSION:-}" ]]; then
  SOUND_SERVER_IN_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

name='[velmar_038]_brindlex_[jx]_-_droneclerk_mix.mp3'
title='[velmar_038] jx :: droneclerk mix'
# Seconds of sound before the server ends, of no server, and recorded from
# the new one. What is held is the sound after the restart: the time before
# only needs the disc's stream to play at the server, which the listing at
# 5 s shows; the track's time at the new server is then some 10 s and more,
# far from its start.
before=5 away=5 after=35
# Long enough that the track does not start over within the run.
track_frames=3500

source "$here/sound_server.sh"
source "$root/tools/xvfb.bash"
take_run_cores || exit 1
cpus="${run_cores[0]},${run_cores[1]}"
# The run's server, X server and recorder stay on the run's own cores
# beside the disc, as in play_through_server.sh.
taskset -cp "$cpus" $$ >/dev/null
if [[ $server == pipewire ]]; then
  export CHECK_OPTIONS="${CHECK_OPTIONS:---allow-dropouts --max-jump 1152}"
fi

work=$(mktemp -d /tmp/musicdisc-restart.XXXXXX)
use_scratch_runtime "$work"
xvfb_pid= parec_pid= disc_pid=
# Ends everything this run started, on every path out.
finish() {
  local status=$?
  [[ -n "$disc_pid" ]] && kill -9 "$disc_pid" 2>/dev/null
  [[ -n "$parec_pid" ]] && kill "$parec_pid" 2>/dev/null
  sound_server_stop
  stop_xvfb
  remove_scratch "$work" "$status"
}
trap finish EXIT
trap 'exit 143' TERM INT

label="$server restarted after SIG$signal, the disc on cores $cpus"
say() { echo "[$label] $*"; }

# Starts parec on the monitor into the file; waits for its first bytes.
# Sets parec_pid, and started (the wall time then) and started_bytes.
record() {
  local file=$1 msec=20
  # PipeWire makes the smallest latency any stream asks for its quantum
  # (play_through_server.sh).
  [[ $server == pipewire ]] && msec=100
  parec --device=disc.monitor --format=s16le --rate=44100 --channels=2 --raw \
    --latency-msec="$msec" "$file" 2>>"$work/parec.log" &
  parec_pid=$!
  for _ in $(seq 100); do [[ -s "$file" ]] && break; sleep 0.05; done
  started=$(date +%s.%N)
  started_bytes=$(stat -c %s "$file")
}

# Bytes of the file before its first non-zero byte; empty when all are zero.
first_sound_byte() {
  od -An -v -tu1 -w1 "$1" | awk '$1 != 0 { print NR - 1; exit }'  || true
}

start_xvfb

sound_server_start "$server" "$work/server"
mkdir -p "$work/disc"
"$build/make_track" --frames "$track_frames" "$work/disc/$name" 2>/dev/null

record "$work/first.raw"
first_started=$started first_started_bytes=$started_bytes
cd "$work/disc"
SDL_AUDIODRIVER=pulseaudio taskset -c "$cpus" "$build/musicdisc" >"$work/disc.log" 2>&1 &
disc_pid=$!

window=$(await_disc_window "$disc_pid") || {
  say "no window titled \"$title\"; the program said:"
  cat "$work/disc.log"
  exit 1
}
first=
for _ in $(seq 900); do
  first=$(first_sound_byte "$work/first.raw")
  [[ -n "$first" ]] && break
  kill -0 "$disc_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z "$first" ]]; then
  say "nothing was heard; the program said:"
  cat "$work/disc.log"
  exit 1
fi
# The wall time of the track's first sound.
first_heard=$(awk -v t="$first_started" -v b="$first" -v s="$first_started_bytes" \
  'BEGIN { printf "%.3f", t + (b - s) / 176400 }')
sleep 5
say "$(pactl list sink-inputs | sed -n 's/^\s*\(Buffer Latency\|Sink Latency\|Sample Specification\): /\1 /p' | tr '\n' ';')"
sleep "$((before - 5))"

say "ending the server with SIG$signal"
for pid in "${sound_server_pids[@]}"; do kill -"$signal" "$pid" 2>/dev/null || true; done
sound_server_stop
wait "$parec_pid" 2>/dev/null || true
parec_pid=
sleep "$away"
kill -0 "$disc_pid" 2>/dev/null || { say "the program ended without its server:"; cat "$work/disc.log"; exit 1; }

say "starting the server again"
sound_server_start "$server" "$work/server"
record "$work/second.raw"
# The track's time when the new recording's wall clock starts.
track_seconds=$(awk -v a="$first_heard" -v b="$started" 'BEGIN { printf "%.3f", b - a }')
sleep 5
# What the new server holds of the disc's stream.
say "$(pactl list sink-inputs | sed -n 's/^\s*\(Buffer Latency\|Sink Latency\|Sample Specification\): /\1 /p' | tr '\n' ';')"
sleep "$((after - 5))"

xdotool windowfocus --sync "$window" key q 2>/dev/null || true
# The recording goes on for one second past the disc's end.
await_disc_end "$work/second.raw" 1 44100 || {
  say "the program $disc_end after Q:"
  tail -20 "$work/disc.log"
  exit 1
}
wall=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.3f", b - a }')
say "recorded $(stat -c %s "$work/second.raw") bytes from the new server in $wall s"
# Within a few seconds of the new server the sound is back, and it holds.
"$build/check_recording" "$build/mp3decode" "$work/disc/$name" "$work/second.raw" "$wall" \
  --skip-bytes "$started_bytes" --min-seconds $((after - 5)) ${CHECK_OPTIONS:-} \
  "at:$track_seconds" | sed "s|^|[$label] |"
exit "${PIPESTATUS[0]}"
