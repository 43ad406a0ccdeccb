#!/usr/bin/env bash
# The disc's start as a user sees it and the cost of its frames under the
# real GL driver (Mesa in a virtual X server: llvmpipe), on the default track
# (made by make_track, 77,073 frames, 48 MB): startup_and_frames launches the
# program RUNS times and reads its window's pixels until the player shows,
# then counts CPU time (/proc/PID/stat) and buffer swaps (swap_counter,
# preloaded) over SECONDS at 500 x 500 and at double size. With THREADS set
# (e.g. "1 2 4 default") the frame cost is measured once per llvmpipe thread
# count (LP_NUM_THREADS; "default" leaves it unset).
#
# usage: bench/startup_and_frames.sh [BENCH_BUILD_DIR] [RUNS] [SECONDS]
#   (default: build-bench, configured with -DMUSICDISC_BENCH=ON; 5 runs, 10 s)
#   TRACK=FILE   a track to use instead of making the default one
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(realpath "${1:-build-bench}")
runs=${2:-5}
seconds=${3:-10}
cmake --build "$build" -j 4 --target musicdisc make_track startup_and_frames swap_counter >/dev/null
work=$(mktemp -d /tmp/musicdisc-startup.XXXXXX)
trap 'rm -rf "$work"' EXIT
name="[velmar_038]_brindlex_[jx]_-_droneclerk_mix.mp3"
if [[ -n "${TRACK:-}" ]]; then
  cp "$TRACK" "$work/$name"
else
  echo "== making the default track"
  "$build/make_track" "$work/$name" 2>/dev/null
fi
echo "== track: $(stat -c %s "$work/$name") bytes"

run() {
  "$root/tools/with_xvfb.sh" "$build/startup_and_frames" "$build/musicdisc" "$work" \
    "$build/libswap_counter.so" "$@"
}
echo "== start-up and frames, $runs runs, $seconds s windows"
run "$runs" "$seconds"
for threads in ${THREADS:-}; do
  echo "== LP_NUM_THREADS=$threads: frames, $seconds s windows"
  if [[ $threads == default ]]; then
    run 1 "$seconds" | grep '^median.*cores'
  else
    LP_NUM_THREADS=$threads run 1 "$seconds" | grep '^median.*cores'
  fi
done
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc --all) cores (this run on $(nproc)), load $(cut -d' ' -f1-3 /proc/loadavg)"
"$root/tools/with_xvfb.sh" sh -c 'glxinfo -B 2>/dev/null | sed -n "s/^ *OpenGL renderer string: /renderer: /p"' || true
