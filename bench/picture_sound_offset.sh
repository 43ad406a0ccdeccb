#!/usr/bin/env bash
# How far the scenes' response to a sound runs ahead of the sound as it is
# heard: the disc's sound path plays a track of bursts (half a second of a
# tone every three seconds, silence between) through a private sound server,
# and picture_sound_offset holds the rise of the level history, which the
# scenes draw at the next frame, against the burst at the server's monitor.
#
# usage: bench/picture_sound_offset.sh [BENCH_BUILD_DIR] [SECONDS]
#   (default: build-bench, configured with -DMUSICDISC_BENCH=ON; 40 s)
#   SERVER=pulseaudio  or pipewire
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(realpath "${1:-build-bench}")
seconds=${2:-40}
server=${SERVER:-pulseaudio}
if [[ $server == pipewire && -z "${SOUND_SERVER_IN_SESSION:-}" ]]; then
  SOUND_SERVER_IN_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi
source "$root/tests/sound_server/sound_server.sh"
work=$(mktemp -d /tmp/musicdisc-offset.XXXXXX)
trap 'sound_server_stop; rm -rf "$work"' EXIT

python3 - "$work/bursts.wav" "$seconds" <<'PY'
import math, struct, sys, wave
out, seconds = sys.argv[1], float(sys.argv[2])
rate = 44100
with wave.open(out, "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate)
    frames = bytearray()
    for n in range(int(rate * (seconds + 5))):
        t = n / rate
        loud = t >= 2 and (t - 2) % 3 < 0.5
        v = int(12000 * math.sin(2 * math.pi * 440 * t)) if loud else 0
        frames += struct.pack("<hh", v, v)
    w.writeframes(bytes(frames))
PY
lame --quiet -t -m j -b 192 "$work/bursts.wav" "$work/bursts.mp3"

sound_server_start "$server" "$work/server"
echo "== $server: the level history against the monitor, $seconds s"
SDL_AUDIODRIVER=pulseaudio "$build/picture_sound_offset" "$work/bursts.mp3" "$seconds"
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc --all) cores (this run on $(nproc))"
