#!/usr/bin/env bash
# test.sh - installs what is missing, then runs every test: the Release build's
# tests, the same tests in an AddressSanitizer + UndefinedBehaviorSanitizer
# build, the streaming tests and the soak of the real program under
# ThreadSanitizer, the Windows build's tests under Wine (the same unit tests,
# registered once for both builds, mp3decode.exe against mp3decode, and the
# Windows program end to end), the two packages (built, the .deb checked with
# lintian), and a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc); (( jobs > 6 )) && jobs=6
tools/setup.sh test

# Builds into the given directory with the given extra options.
build() {
  local dir=$1; shift
  echo "== configure and build $dir"
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
}

build build -DCMAKE_BUILD_TYPE=Release
echo "== tests (Release)"
ctest --test-dir build --output-on-failure -j "$jobs"

build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMUSICDISC_SANITIZE=address
echo "== tests (address and undefined-behaviour sanitizers)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMUSICDISC_SANITIZE=thread
echo "== streaming tests (thread sanitizer)"
# ThreadSanitizer needs the classic address-space layout on kernels with
# high mmap randomisation.
TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L tsan

# >> windows: the Windows programs, cross-built with mingw-w64
# (tools/build_windows.sh), and their tests under Wine in a virtual X server:
# every unit test that runs under Wine (those that cannot say why where they
# are registered), mp3decode.exe against mp3decode on every conformance
# stream, and musicdisc.exe end to end (tests/windows/run_windows_tests.sh).
tools/build_windows.sh --tests
tests/windows/run_windows_tests.sh build build-windows
# >> sound server under Wine: musicdisc.exe heard through a private
# PulseAudio server by Wine's own PulseAudio driver, idle and on busy cores.
echo "== musicdisc.exe through a sound server (tests/sound_server)"
tests/sound_server/run_sound_server_tests.sh pulseaudio wine build build-windows

# >> packages: the .deb and the Windows zip in dist/ (tools/package.sh), the
# .deb checked with lintian. Installing the .deb in a fresh Debian root is
# `tools/clean_root_test.sh --package` (as root; some minutes), not run here.
tools/package.sh

# >> fuzz: a short libFuzzer run of every fuzz target (the decoder, the
# track's indexing, the streaming path) from the kept corpus; a crash, leak,
# timeout or out-of-memory stops the test run and leaves the input in
# build-fuzz/fuzz/TARGET/artifacts/.
tools/fuzz.sh "${FUZZ_SECONDS:-10}"

echo "== all tests passed"
