#!/usr/bin/env bash
# wine_counter.sh LINUX_BUILD WINDOWS_BUILD [SECONDS] - dsound_counter.exe
# under Wine through a private PulseAudio server (Wine's own PulseAudio
# driver), its null sink's monitor recorded with parec, and the count read
# back (check_recording --counter): what goes missing there with nothing of
# the disc but its DirectSound protocol is lost in Wine.
#   CPUS=0,1  LOAD=0   the cores it runs on and busy loops beside it
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:?usage: wine_counter.sh LINUX_BUILD WINDOWS_BUILD [SECONDS]}")
windows_build=$(realpath "${2:?usage: wine_counter.sh LINUX_BUILD WINDOWS_BUILD [SECONDS]}")
seconds=${3:-30}
cpus=${CPUS:-$(sed -n 's/^Cpus_allowed_list:\s*//p' /proc/self/status)}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
source "$here/sound_server.sh"
source "$here/../../tools/wine.bash"

work=$(mktemp -d /tmp/musicdisc-counter.XXXXXX)
use_scratch_runtime "$work"
parec_pid=
loaders=()
finish() {
  local p
  for p in "${loaders[@]}"; do kill "$p" 2>/dev/null || true; done
  end_wine_server "$work/prefix"
  [[ -n "$parec_pid" ]] && kill "$parec_pid" 2>/dev/null
  sound_server_stop
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM INT

sound_server_start pulseaudio "$work/server"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME="$work/home"
mkdir -p "$HOME"
timeout 300 "$wine" wineboot -i >/dev/null 2>&1
timeout 60 "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null 2>&1
timeout 120 "$wineserver" -w
for ((i = 0; i < ${LOAD:-0}; i++)); do
  taskset -c "$cpus" sh -c 'while :; do :; done' &
  loaders+=($!)
done
parec --device=disc.monitor --format=s16le --rate=44100 --channels=2 --raw \
  --latency-msec=20 "$work/recording.raw" 2>/dev/null &
parec_pid=$!
for _ in $(seq 100); do [[ -s "$work/recording.raw" ]] && break; sleep 0.05; done
taskset -c "$cpus" timeout $((seconds + 60)) "$wine" "$windows_build/dsound_counter.exe" "$seconds" &
counter_pid=$!
# What the server makes of the stream: its format, and whether it resamples
# it (Wine 10 hands PulseAudio a stream it resamples even at the sink's rate).
sleep $((seconds < 10 ? seconds / 2 : 5))
echo "wine_counter: the stream: $(pactl list sink-inputs | sed -n 's/^\s*\(Sample Specification\|Resample method\): /\1 /p' | tr '\n' ';')"
wait "$counter_pid"
sleep 3
kill -INT "$parec_pid"
wait "$parec_pid" 2>/dev/null || true
parec_pid=
"$build/check_recording" --counter "$work/recording.raw"
