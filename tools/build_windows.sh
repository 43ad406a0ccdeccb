#!/usr/bin/env bash
# build_windows.sh - builds the Windows programs on Linux with the mingw-w64
# cross compiler: build-windows/musicdisc.exe and build-windows/mp3decode.exe,
# each one self-contained .exe for 64-bit Windows that imports only Windows'
# own DLLs and its C runtime.
#
#   tools/build_windows.sh           the two programs
#   tools/build_windows.sh --tests   also the Windows tests (run under Wine)
#
# Installs what is missing first (tools/setup.sh). The build-time tools (the
# picture packer and the icon writer) are native programs, built in
# build-windows/host, or taken from the native build HOST_TOOLS names (a
# Release build of the same sources, as test.sh gives).
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(musicdisc mp3decode)
[[ "${1:-}" == "--tests" ]] && targets=(all)

jobs=$(nproc)
tools/setup.sh

host=${HOST_TOOLS:-$PWD/build-windows/host}
echo "== build-time tools (native, $host)"
if [[ -z "${HOST_TOOLS:-}" ]]; then
  cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=Release -DMUSICDISC_TESTS=OFF >/dev/null
fi
cmake --build "$host" -j "$jobs" --target pack_frame_image write_windows_icon >/dev/null

echo "== configure and build build-windows (mingw-w64)"
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DMUSICDISC_HOST_TOOLS="$host" >/dev/null
cmake --build build-windows -j "$jobs" --target "${targets[@]}" >/dev/null

# Only Windows' own DLLs and the C runtime may be imported.
allowed=" kernel32.dll user32.dll gdi32.dll opengl32.dll glu32.dll dsound.dll winmm.dll shell32.dll advapi32.dll ole32.dll msvcrt.dll "
for program in build-windows/musicdisc.exe build-windows/mp3decode.exe; do
  while read -r dll; do
    if [[ "$allowed" != *" ${dll,,} "* ]]; then
      echo "build_windows: $program imports $dll, which Windows does not carry" >&2
      exit 1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p')
done
echo "== built build-windows/musicdisc.exe and build-windows/mp3decode.exe"
