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
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/xvfb.bash

linux_build=${1:?usage: run_windows_tests.sh LINUX_BUILD WINDOWS_BUILD}
windows_build=${2:?usage: run_windows_tests.sh LINUX_BUILD WINDOWS_BUILD}
linux_build=$(realpath "$linux_build") windows_build=$(realpath "$windows_build")
jobs=$(nproc); (( jobs > 4 )) && jobs=4

wine=$(command -v wine64 || true)
[[ -n "$wine" ]] || wine=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || true)
[[ -n "$wineserver" ]] || wineserver=/usr/lib/wine/wineserver

work=$(mktemp -d /tmp/musicdisc-windows.XXXXXX)
xvfb_pid=
# Ends the Wine server and the X server of this run and removes its files.
clean_up() {
  WINEPREFIX="$work/prefix" timeout 20 "$wineserver" -k 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap clean_up EXIT

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export HOME="$work/home"
mkdir -p "$HOME"
cat > "$HOME/.asoundrc" <<ASOUND
pcm.!default { type file; slave.pcm "null"; file "$work/unit_sound.wav"; format "wav" }
ASOUND

start_xvfb

echo "== Wine prefix (wineboot)"
timeout 300 "$wine" wineboot -i >/dev/null 2>&1
timeout 120 "$wineserver" -w
# One server for the whole run, so that each program starts quickly.
"$wineserver" -p
# The first program brings up Wine's own services; the tests start after it.
timeout 120 "$wine" cmd /c exit >/dev/null 2>&1

echo "== Windows unit tests under Wine"
ctest --test-dir "$windows_build" --output-on-failure -j "$jobs" -L windows --timeout 120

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
(( failures == 0 )) || { echo "mp3decode.exe differs from mp3decode on $failures streams"; exit 1; }
echo "identical output on every stream"

echo "== musicdisc.exe end to end under Wine"
MUSICDISC_WINDOWS_BUILD="$windows_build" MUSICDISC_WINE="$wine" \
  timeout 600 "$linux_build/wine_end_to_end_test"
