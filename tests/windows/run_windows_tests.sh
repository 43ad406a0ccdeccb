#!/usr/bin/env bash
# run_windows_tests.sh LINUX_BUILD WINDOWS_BUILD - the Windows tests under
# Wine, in one temporary Wine prefix and one virtual X server:
#   1. the unit tests of the Windows build (ctest, label windows): every test
#      registered for both builds, those that need a window or GL in this
#      run's X server, and the tests of the Win32 backend;
#   2. mp3decode.exe against the Linux mp3decode, byte for byte and status for
#      status, on every conformance stream and every bad-input fixture;
#   3. the program end to end (wine_end_to_end_test of the Linux build).
# Sound goes to ALSA's file plugin (an .asoundrc in a temporary HOME), which
# gives Wine a sound device and records what it played.
#
# With four cores or more the end-to-end cases go in three shards
# (GoogleTest's GTEST_SHARD_INDEX), each in a Wine prefix and virtual X
# server of its own, while the unit tests and mp3decode.exe run in the
# first prefix: the cases follow the clock (the program plays its track),
# so side by side they take a third of the time.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/xvfb.bash
source tools/wine.bash

linux_build=${1:?usage: run_windows_tests.sh LINUX_BUILD WINDOWS_BUILD}
windows_build=${2:?usage: run_windows_tests.sh LINUX_BUILD WINDOWS_BUILD}
linux_build=$(realpath "$linux_build") windows_build=$(realpath "$windows_build")
jobs=$(nproc); (( jobs > 4 )) && jobs=4

wine=$(command -v wine64 || true)
[[ -n "$wine" ]] || wine=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || true)
[[ -n "$wineserver" ]] || wineserver=/usr/lib/wine/wineserver

work=$(mktemp -d /tmp/musicdisc-windows.XXXXXX)
# The sound clients (pactl, parec, the disc; libpulse) keep their runtime
# files in a directory of their own under /tmp when there is no runtime
# directory, and leave it there: the run's is in its scratch directory.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
xvfb_pid=
shard_pids=()
# Ends the Wine servers and X servers of this run and removes its files.
clean_up() {
  local pid prefix
  for pid in "${shard_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${shard_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for prefix in "$work"/prefix*; do
    end_wine_server "$prefix"
  done
  stop_xvfb
  rm -rf "$work"
}
trap clean_up EXIT

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export HOME="$work/home"
mkdir -p "$HOME"
cat > "$HOME/.asoundrc" <<ASOUND
pcm.!default { type file; slave.pcm "null"; file "$work/unit_sound.wav"; format "wav" }
ASOUND

# Makes the Wine prefix WINEPREFIX names and keeps its server for the rest
# of the run, so that each program starts quickly; the first program brings
# up Wine's own services, and the tests start after it.
boot_prefix() {
  timeout 300 "$wine" wineboot -i >/dev/null 2>&1
  timeout 120 "$wineserver" -w
  "$wineserver" -p
  timeout 120 "$wine" cmd /c exit >/dev/null 2>&1
}

# One shard of the end-to-end cases: INDEX COUNT, in a prefix and X server
# of its own; its output goes to e2e-INDEX.log.
end_to_end_shard() {
  local index=$1 count=$2
  (
    export WINEPREFIX="$work/prefix-e2e-$index"
    trap stop_xvfb EXIT
    trap 'exit 143' TERM
    start_xvfb || exit 1
    boot_prefix
    GTEST_SHARD_INDEX=$index GTEST_TOTAL_SHARDS=$count \
      MUSICDISC_WINDOWS_BUILD="$windows_build" MUSICDISC_WINE="$wine" \
      timeout 600 "$linux_build/wine_end_to_end_test"
  ) >"$work/e2e-$index.log" 2>&1
}

shards=1
(( $(nproc) >= 4 )) && shards=3
if (( shards > 1 )); then
  echo "== musicdisc.exe end to end under Wine, in $shards shards beside the rest"
  for ((i = 0; i < shards; i++)); do
    end_to_end_shard "$i" "$shards" &
    shard_pids+=($!)
  done
fi

export WINEPREFIX="$work/prefix"
start_xvfb

echo "== Wine prefix (wineboot)"
boot_prefix

echo "== Windows unit tests under Wine"
status=0
ctest --test-dir "$windows_build" --output-on-failure -j "$jobs" -L windows --timeout 120 || status=1

echo "== mp3decode.exe against mp3decode"
failures=0
for stream in tests/data/vectors/*.bit tests/data/mp3/*; do
  status_linux=0 status_windows=0
  "$linux_build/mp3decode" "$stream" "$work/linux.raw" 2>"$work/linux.txt" || status_linux=$?
  timeout 120 "$wine" "$windows_build/mp3decode.exe" "$stream" "$work/windows.raw" \
    2>"$work/windows.txt" || status_windows=$?
  if [[ $status_linux -ne $status_windows ]]; then
    echo "$stream: status $status_windows under Wine, $status_linux on Linux"
    failures=$((failures + 1))
  elif [[ -f "$work/linux.raw" || -f "$work/windows.raw" ]] &&
       ! cmp -s "$work/linux.raw" "$work/windows.raw"; then
    echo "$stream: the PCM differs"
    failures=$((failures + 1))
  fi
  rm -f "$work/linux.raw" "$work/windows.raw"
done
if (( failures == 0 )); then
  echo "identical output on every stream"
else
  echo "mp3decode.exe differs from mp3decode on $failures streams"
  status=1
fi

if (( shards == 1 )); then
  echo "== musicdisc.exe end to end under Wine"
  MUSICDISC_WINDOWS_BUILD="$windows_build" MUSICDISC_WINE="$wine" \
    timeout 600 "$linux_build/wine_end_to_end_test" || status=1
else
  for ((i = 0; i < shards; i++)); do
    shard_status=0
    wait "${shard_pids[i]}" || shard_status=$?
    echo "== musicdisc.exe end to end under Wine, shard $((i + 1)) of $shards (status $shard_status)"
    cat "$work/e2e-$i.log"
    (( shard_status == 0 )) || status=1
  done
  shard_pids=()
fi
exit "$status"
