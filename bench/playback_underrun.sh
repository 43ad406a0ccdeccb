#!/usr/bin/env bash
# Playback under load: plays the default track for SECONDS in a virtual X
# server, the program drawing its scenes all the while, with the sound on
# SDL's disk driver; then compares what was played, block by block, with
# mp3decode's output for the start of the track. Any underrun (the device
# playing a block the streaming thread had not refilled in time) shows as a
# block out of order or a silent gap inside the music.
#
# usage: bench/playback_underrun.sh [BUILD_DIR] [SECONDS]   (default: build, 60)
#   CPUS=0,1   the cores the program (and the load) may use (taskset -c)
#   LOAD=0     busy loops run beside it on those cores
#   DELAY=     SDL_DISKAUDIODELAY in ms (unset: the driver's real-time pacing;
#              smaller values play faster and leave the thread less time)
#   TRACK=     the track to play (default: the repository's, else one made
#              with make_track under BUILD_DIR/bench-data)
#   KEEP=1     keeps the scratch directory (recording, log) and prints its path
#   NO_REALTIME=1  runs the program without the right to real-time scheduling
#              (as a user without it would), so its streaming thread competes
#              with the load at normal priority
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
cpus=${CPUS:-0,1}
load=${LOAD:-0}
name='[velmar_038]_brindlex_[jx]_-_droneclerk_mix.mp3'
# A sanitizer build: leaks at exit (the desktop libraries') are not the point here.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

track=${TRACK:-}
if [[ -z "$track" ]]; then
    track="$root/$name"
    if [[ ! -f "$track" ]]; then
        track="$build/bench-data/$name"
        if [[ ! -f "$track" ]]; then
            mkdir -p "$build/bench-data"
            echo "making the default track (about half a minute)"
            "$build/make_track" "$track" 2>/dev/null
        fi
    fi
fi

work=$(mktemp -d)
loaders=()
finish() {
    for p in "${loaders[@]}"; do kill "$p" 2>/dev/null || true; done
    [[ -n "${KEEP:-}" ]] && echo "kept $work" || rm -rf "$work"
}
trap finish EXIT
ln -s "$(cd "$(dirname "$track")" && pwd)/$(basename "$track")" "$work/$name"

for ((i = 0; i < load; i++)); do
    taskset -c "$cpus" sh -c 'while :; do :; done' &
    loaders+=($!)
done

# The program for SECONDS, then Q.
cat >"$work/drive.sh" <<'EOF'
cd "$1"
if [[ -n "${NO_REALTIME:-}" ]]; then
    capsh --drop=cap_sys_nice -- -c 'exec "$0"' "$2/musicdisc" >disc.log 2>&1 &
else
    "$2/musicdisc" >disc.log 2>&1 &
fi
disc=$!
window=$(timeout 20 xdotool search --sync --class '^musicdisc$' | head -1)
sleep "$3"
# The program's own CPU time so far (drawing, decoding): clock ticks.
awk '{ print $14 + $15 }' "/proc/$disc/stat" >cpu.ticks
xdotool windowfocus --sync "$window" key q
wait "$disc" || { status=$?; echo "the program ended with status $status:"; tail disc.log; exit 1; }
EOF
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
[[ -n "${DELAY:-}" ]] && export SDL_DISKAUDIODELAY="$DELAY"
started=$(date +%s.%N)
taskset -c "$cpus" "$root/tools/with_xvfb.sh" bash "$work/drive.sh" "$work" "$build" "$seconds"
ended=$(date +%s.%N)

# The start of the track, as many frames as could have been played, decoded.
python3 - "$work/$name" "$work/head.mp3" "$(stat -c %s "$work/audio.raw")" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
frames, p = int(sys.argv[3]) // 4608 + 2, 0
for _ in range(frames):
    h = data[p:p + 4]
    if len(h) < 4 or h[0] != 0xFF or h[1] & 0xFE != 0xFA: break
    kbps = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0][h[2] >> 4]
    p += 144000 * kbps // [44100, 48000, 32000, 1][(h[2] >> 2) & 3] + ((h[2] >> 1) & 1)
open(sys.argv[2], 'wb').write(data[:p])
EOF
"$build/mp3decode" "$work/head.mp3" "$work/head.raw" 2>/dev/null

python3 - "$work/audio.raw" "$work/head.raw" "$seconds" "$started" "$ended" \
    "$(cat "$work/cpu.ticks")" "$(getconf CLK_TCK)" <<'EOF'
import sys
played, track = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
block = 4608
# Frame 0 starts where the first sound is, less the track's own lead-in.
first = lambda b: next((i for i in range(0, len(b) - 1, 2) if b[i] or b[i + 1]), -1)
start = first(played) - first(track)
blocks = (len(played) - start) // block
silent = bytes(block)
matched = 0
while matched < blocks and played[start + matched * block:start + (matched + 1) * block] == \
        track[matched * block:(matched + 1) * block]:
    matched += 1
# After Q the device is stopped: the block it was playing is cut short, and
# what follows is the stopped device's silence. Any other sound after the
# blocks in order is a block played before the thread refilled it.
after = blocks - matched
silentAfter = sum(1 for b in range(matched, blocks)
                  if played[start + b * block:start + (b + 1) * block] == silent)
seconds = blocks * 1152 / 44100
wall = float(sys.argv[5]) - float(sys.argv[4])
print(f"played {blocks} blocks ({seconds:.1f} s of sound in {wall:.1f} s with start-up, "
      f"{seconds / float(sys.argv[3]):.2f}x real time) from {sys.argv[3]} s of running")
cpu = int(sys.argv[6]) / int(sys.argv[7])
print(f"the program's CPU time: {cpu:.1f} s ({cpu / float(sys.argv[3]):.2f} cores busy drawing "
      f"and decoding)")
print(f"in order and equal to mp3decode's output: {matched} blocks; after them {after} "
      f"({silentAfter} silent)")
if after - silentAfter > 1:
    print(f"UNDERRUN: block {matched} ({matched * 1152 / 44100:.2f} s in) differs from the track")
    sys.exit(1)
print("no underrun")
EOF
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), cores $cpus of $(nproc), load $load," \
    "SDL_DISKAUDIODELAY ${DELAY:-unset}"
