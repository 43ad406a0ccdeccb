#!/usr/bin/env bash
# play_through_server.sh - the disc as a listener hears it: the real program
# plays a made track through a private sound server, whose null sink's monitor
# parec records; check_recording then holds the recording against the
# decoder's output, sample for sample.
#
# usage: play_through_server.sh SERVER DISC BUILD [WINDOWS_BUILD]
#   SERVER  pulseaudio or pipewire (tests/sound_server/sound_server.sh)
#   DISC    linux (build/musicdisc over SDL's pulseaudio driver) or wine
#           (musicdisc.exe under Wine, through Wine's own PulseAudio driver)
# settings (environment):
#   CPUS=0,1    the cores the disc runs on (taskset -c); default: all
#   LOAD=0      busy loops beside it on those cores
#   ENDING=pause  how the run ends: "pause" (a pause, then Q while silent) or
#               "quit" (a click on the close control while playing: the
#               quit's fade-out over 32 frames)
#   SECONDS_PLAYED=63  seconds of the track from its start before the jump
#   MIN_SECONDS=60  the least the first stretch must last
#   CHECK_OPTIONS  further options of check_recording (--allow-dropouts;
#               for the Linux program through PipeWire the run lists the
#               delays PipeWire's own log shows, pipewire_delays.sh, and with
#               MATCH_SERVER_DELAYS=1 allows only the dropouts they account
#               for: check_recording --server-delays)
#   TRACK_FILE  a track to play instead of the made one (44100 Hz; long
#               enough for SECONDS_PLAYED s and 7 s of the section B jumps to)
#   TRACK_RATE=44100  the track's sampling rate: at 48000 or 32000 the made
#               track is encoded again at that rate (lame), and the server's
#               sink runs at it
#   GRAPH_RATE  PipeWire's graph rate (sound_server.sh; the track's rate by
#               default); at any other rate the stream is resampled, and the
#               recording is held to the track through the resampler
#               (check_recording --resampled)
#   STOP_DISC=S stops the disc for S seconds (SIGSTOP) 5 s after its first
#               sound: a writer that stalls, whose stream runs dry while the
#               server goes on asking for it; the run must then fail
#   KEEP=1      keeps the scratch directory and prints its path
#   FAILED_RUNS_DIR  where a failed run leaves what it heard and logged
#               (remove_scratch, sound_server.sh)
#
# The drive: the track plays from its start for SECONDS_PLAYED s; B jumps to
# the next section, the second one in the made track (a 10-frame fade-out,
# silence, the section's 19-frame fade-in); 6 s later either Space pauses (a 10-frame fade-out, silence) and
# Q ends the silent disc, or the close control fades out over 32 frames and
# ends it. The
# recording must show exactly that, with no dropout, and last as long as the
# wall clock says within 0.5 %.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
server=${1:?usage: play_through_server.sh SERVER DISC BUILD [WINDOWS_BUILD]}
disc=${2:?usage: play_through_server.sh SERVER DISC BUILD [WINDOWS_BUILD]}
build=$(realpath "${3:?usage: play_through_server.sh SERVER DISC BUILD [WINDOWS_BUILD]}")
windows_build=${4:-}
[[ -n "$windows_build" ]] && windows_build=$(realpath "$windows_build")
[[ $disc == wine && -z "$windows_build" ]] && { echo "wine needs WINDOWS_BUILD" >&2; exit 2; }

# PipeWire and WirePlumber need a D-Bus session: the whole run goes inside
# its own one, which ends with it.
if [[ $server == pipewire && -z "${SOUND_SERVER_IN_SESSION:-}" ]]; then
  SOUND_SERVER_IN_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

cpus=${CPUS:-$(sed -n 's/^Cpus_allowed_list:\s*//p' /proc/self/status)}
# The Linux program's run: its sound server, X server and recorder start
# from here and stay on the run's own cores beside the disc. Left to float,
# a server shares its cores with whatever else runs there: PulseAudio's
# main loop (nice -11, not real-time) now and then handed the disc's stream
# its sound late (7 ms dropouts), and PipeWire, among the other runs' busy
# loops, fell behind its own graph dozens of times a run. Under Wine they
# float: Wine's server and mixer threads run at normal priority, and pinned
# beside the busy run's four loops they starved (the counter beside lost
# 217 events in 67 s, the disc's ring played stale sound).
[[ $disc == wine ]] || taskset -cp "$cpus" $$ >/dev/null
load=${LOAD:-0}
ending=${ENDING:-pause}
seconds=${SECONDS_PLAYED:-63}
name='[velmar_038]_brindlex_[jx]_-_droneclerk_mix.mp3'
title='[velmar_038] jx :: droneclerk mix'
track_rate=${TRACK_RATE:-44100}
export SOUND_SERVER_RATE=$track_rate
# The first frames of the track's sections (track/track_index.h). B jumps
# from the section being heard to the next one, from the last round to the
# first: after SECONDS_PLAYED s of the track, the frame heard then tells which.
section_starts=(0 3104 11114 19175 25478 26839 36291 47092 57317 58581 70548 76837)
jump_frame=0
for start in "${section_starts[@]}"; do
  if (( start > seconds * track_rate / 1152 )); then jump_frame=$start; break; fi
done
# The made track: the first section and 400 frames of the second.
track_frames=$((section_starts[1] + 400))

source "$here/sound_server.sh"
source "$root/tools/xvfb.bash"
source "$root/tools/wine.bash"

work=$(mktemp -d /tmp/musicdisc-sound.XXXXXX)
use_scratch_runtime "$work"
xvfb_pid= parec_pid= disc_pid=
loaders=()
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
# Ends everything this run started, on every path out.
finish() {
  local status=$? p
  for p in "${loaders[@]}"; do kill "$p" 2>/dev/null || true; done
  [[ -n "$disc_pid" ]] && kill -9 "$disc_pid" 2>/dev/null
  if [[ $disc == wine ]]; then
    end_wine_server "$work/prefix"
  fi
  [[ -n "$parec_pid" ]] && kill "$parec_pid" 2>/dev/null
  sound_server_stop
  stop_xvfb
  remove_scratch "$work" "$status"
}
trap finish EXIT
trap 'exit 143' TERM INT

graph_rate=${GRAPH_RATE:-$track_rate}
resampled=0
[[ $server == pipewire ]] || graph_rate=$track_rate
label="$server${GRAPH_RATE:+ at a $graph_rate Hz graph}/$disc${LOAD:+ with $load busy loops on cores $cpus}${TRACK_RATE:+ at $track_rate Hz}"
say() { echo "[$label] $*"; }

start_xvfb

# PipeWire's logs say when it fell behind on its own (pipewire_delays.sh).
if [[ $server == pipewire ]]; then
  PIPEWIRE_LOG_TIMESTAMP=monotonic PIPEWIRE_DEBUG=3,pw.node:4,mod.protocol-pulse:4 sound_server_start "$server" "$work/server"
else
  sound_server_start "$server" "$work/server"
fi

mkdir -p "$work/disc"
if [[ -n "${TRACK_FILE:-}" ]]; then
  cp "$TRACK_FILE" "$work/disc/$name"
elif (( track_rate == 44100 )); then
  "$build/make_track" --frames "$track_frames" "$work/disc/$name" 2>/dev/null
else
  # As many frames at the other rate: the piece made at 44100 Hz, longer by
  # the ratio of the rates, encoded again at the track's rate.
  "$build/make_track" --frames $(( (track_frames * 44100 + track_rate - 1) / track_rate + 2 )) \
    --wav "$work/made.wav" 2>/dev/null
  lame --silent --noreplaygain -b 192 -m j -t --resample "$(awk -v r="$track_rate" 'BEGIN { print r / 1000 }')" \
    "$work/made.wav" "$work/disc/$name"
  rm -f "$work/made.wav"
fi

# Under Wine: a prefix of its own, with the PulseAudio driver as the sound
# driver, and only the disc itself in the directory it runs in.
if [[ $disc == wine ]]; then
  export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # Mesa's software renderer draws on the program's own thread: its worker
  # threads would compete with Wine's sound threads, which Wine runs at
  # normal priority (run_sound_server_tests.sh). LP_NUM_THREADS=N overrides.
  export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
  export HOME="$work/home"
  mkdir -p "$HOME"
  timeout 300 "$wine" wineboot -i >/dev/null 2>&1
  timeout 60 "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null 2>&1
  timeout 120 "$wineserver" -w
  cp "$windows_build/musicdisc.exe" "$work/disc/"
fi

for ((i = 0; i < load; i++)); do
  taskset -c "$cpus" sh -c 'while :; do :; done' &
  loaders+=($!)
done

# The recording asks for little latency of PulseAudio, so its blocks come
# often. PipeWire makes the smallest latency any stream asks for its graph's
# quantum: there a 20 ms recording would run the graph at 512 frames, below
# the 1166 the disc asks for, so the recording asks 100 ms and the disc's own
# request sets the quantum, as on a desktop where nothing asks for less.
record_msec=20
[[ $server == pipewire ]] && record_msec=100
parec --device=disc.monitor --format=s16le --rate="$track_rate" --channels=2 --raw \
  --latency-msec="$record_msec" "$work/recording.raw" 2>"$work/parec.log" &
parec_pid=$!
# The server hands a new recording its first block late; the wall clock
# starts with the first bytes recorded.
for _ in $(seq 100); do [[ -s "$work/recording.raw" ]] && break; sleep 0.05; done
started=$(date +%s.%N)
started_clock=$(cut -d' ' -f1 /proc/uptime)
started_bytes=$(stat -c %s "$work/recording.raw")

cd "$work/disc"
if [[ $disc == linux ]]; then
  SDL_AUDIODRIVER=pulseaudio taskset -c "$cpus" "$build/musicdisc" >"$work/disc.log" 2>&1 &
else
  taskset -c "$cpus" "$wine" musicdisc.exe >"$work/disc.log" 2>&1 &
fi
disc_pid=$!

# The window, then the keys at their times.
window=$(await_disc_window "$disc_pid") || {
  say "no window titled \"$title\"; the program said:"
  cat "$work/disc.log"
  exit 1
}
key() { xdotool windowfocus --sync "$window" key "$1" 2>/dev/null || true; }
# The track's time counts from its first sound at the monitor: on busy cores
# the loading and the graphics set-up take many seconds after the window
# opens, and the first stretch must still last SECONDS_PLAYED.
heard() { [[ -n $(tail -c 17640 "$work/recording.raw" | od -An -v -tx1 | tr -d ' 0\n') ]]; }
for _ in $(seq 900); do
  heard && break
  kill -0 "$disc_pid" 2>/dev/null || break
  # A box instead of sound (no stream could be opened) waits for a click.
  if grep -q '^\(Ouch\|Oops\)!' "$work/disc.log" 2>/dev/null; then
    say "the program showed a box instead of playing; it said:"
    cat "$work/disc.log"
    exit 1
  fi
  sleep 0.1
done
sleep 5
# What the server holds of the disc's stream.
say "$(pactl list sink-inputs | sed -n 's/^\s*\(Buffer Latency\|Sink Latency\|Sample Specification\|Resample method\): /\1 /p' | tr '\n' ';')"
# PulseAudio says whether it resamples the stream. Wine 10's PulseAudio
# driver hands it a stream it resamples even at the sink's own rate ("speex-
# float-1" from 44100 Hz to 44100 Hz; dsound_counter.exe shows the same, see
# wine_counter.sh): then no sample is the track's, and the recording is held
# through the resampler. A stream it only copies or converts ("n/a", "copy")
# is held sample for sample.
resample_method=$(pactl list sink-inputs | sed -n 's/^\s*Resample method: //p' | head -n 1)
if [[ $server == pulseaudio && -n $resample_method && $resample_method != n/a &&
      $resample_method != copy ]]; then
  say "the server resamples the stream ($resample_method): held through the resampler"
  resampled=1
fi
if [[ -n "${STOP_DISC:-}" ]]; then
  kill -STOP "$disc_pid"
  sleep "$STOP_DISC"
  kill -CONT "$disc_pid"
fi
sleep "$((seconds - 5))"
key b
sleep 6
if [[ $ending == pause ]]; then
  key space
  sleep 2
  key q
  stretches=(play:0 fade:10 "play:$jump_frame:19" fade:10)
else
  # The close control, at the top right of the player picture.
  xdotool mousemove --window "$window" 483 17 mousedown 1 sleep 0.1 mouseup 1 || true
  stretches=(play:0 fade:10 "play:$jump_frame:19" fade:32)
fi
# The monitor's recording runs late (the server handed its first block late):
# it goes on until it holds three more seconds, which covers the disc's end.
await_disc_end "$work/recording.raw" 3 "$track_rate" || {
  say "the program $disc_end:"
  tail -20 "$work/disc.log"
  exit 1
}
for p in "${loaders[@]}"; do kill "$p" 2>/dev/null || true; done
loaders=()

wall=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.3f", b - a }')
say "recorded $(stat -c %s "$work/recording.raw") bytes in $wall s"
server_delays=()
if [[ $server == pipewire && $disc == linux ]]; then
  "$here/pipewire_delays.sh" "$work/server" "$started_clock" > "$work/server_delays.txt"
  while read -r at seconds what; do
    say "the server fell behind on its own at $at s for $seconds s: $what"
  done < "$work/server_delays.txt"
  # Listed, and matched to the dropouts only with MATCH_SERVER_DELAYS=1: on
  # a loaded machine the server's log leaves out some of its own missed
  # cycles (a one-quantum gap and as much skipped, 2 of 3 in one 48 kHz run,
  # with no line of its own), so a dropout it does not explain is not yet
  # the disc's; the runs hold every jump, repeat and wrong sample as before.
  [[ -n ${MATCH_SERVER_DELAYS:-} ]] && server_delays=(--server-delays "$work/server_delays.txt")
fi
"$build/check_recording" "$build/mp3decode" "$work/disc/$name" "$work/recording.raw" "$wall" \
  --skip-bytes "$started_bytes" \
  --min-seconds "${MIN_SECONDS:-60}" --rate "$track_rate" ${CHECK_OPTIONS:-} "${server_delays[@]}" \
  $( ((graph_rate != track_rate || resampled)) && echo --resampled) "${stretches[@]}" |
  sed "s|^|[$label] |"
exit "${PIPESTATUS[0]}"
