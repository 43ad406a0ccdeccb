#!/usr/bin/env bash
# test.sh [STAGE...] - installs what is missing, then runs every test: the
# Release build's tests, the same tests in an AddressSanitizer +
# UndefinedBehaviorSanitizer build, the streaming tests and the soak of the
# real program under ThreadSanitizer, the Windows build's tests under Wine
# (the same unit tests, registered once for both builds, mp3decode.exe
# against mp3decode, and the Windows program end to end), the disc under Wine
# through a sound server, the two packages (built, the .deb checked with
# lintian), and a short run of every fuzz target. With STAGE names, only
# those stages (and the builds they need) run.
#
# Each stage's output goes to build-logs/STAGE.log; the terminal shows one
# line a stage (its name, its time, the CPU time of the processes it waited
# for) and, for a stage that fails, the end of its log.
#
# The builds other than Release run in the background at the idle
# scheduling class (SCHED_IDLE): they use only what the tests leave of the
# cores, so the tests that follow the clock (the sound-server runs, the
# programs end to end, the soak) see the same machine as without them. A
# build that the next test stage waits for, with no test running, goes back
# to the normal class.
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc)
tools/setup.sh test
logs=$PWD/build-logs
rm -rf "$logs"
mkdir -p "$logs"

# The hardening flags of Debian's packages. The Release build is the
# package's build too (tools/package.sh PACKAGE_BUILD): the same program is
# tested and shipped, and one native build is saved.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
release_options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
  "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  "-DCMAKE_C_FLAGS=$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)")

# >> The stages, in the order they start. Each line: NAME, the stages it
# needs finished first (- for none), and how it runs: "fg" in the
# foreground, one after another; "bg" in the background at the idle
# scheduling class, started as soon as what it needs is done (the builds;
# a build after a build only waits for it, whatever its outcome, so that no
# more than two builds share the memory).
# A stage is the shell function stage_NAME.
stages=(
  "release_build       -                    fg"
  "asan_build          release_build        bg"
  "tsan_build          asan_build           bg"
  "windows_build       release_build        bg"
  "fuzz_build          tsan_build           bg"
  "release_tests       release_build        fg"
  "asan_tests          asan_build           fg"
  "tsan_tests          tsan_build           fg"
  "windows_tests       windows_build        fg"
  "wine_sound_server   windows_build        fg"
  "package             windows_build        fg"
  "fuzz                fuzz_build           fg"
)

# Builds into the given directory with the given extra options.
build() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
}

# The cores the sound-server runs may take, for ctest's resource allocation
# (tests/sound_server/CMakeLists.txt): each run takes four core ids and pins
# itself to them. With twelve cores or more the first eight are theirs
# alone and the other tests run on the rest (other_cores); with fewer than
# four cores, each core holds several slots and the runs go one after
# another on the same cores.
other_cores=
resource_spec() {
  local cores slots=1 id list=
  IFS=, read -ra cores <<<"$(sed -n 's/^Cpus_allowed_list:\s*//p' /proc/self/status)"
  for id in "${cores[@]}"; do
    [[ $id == *-* ]] && cores=("${cores[@]/#$id/}") && cores+=($(seq "${id%-*}" "${id#*-}"))
  done
  read -ra cores <<<"${cores[*]}"
  if (( ${#cores[@]} >= 12 )); then
    other_cores=$(IFS=,; echo "${cores[*]:8}")
    cores=("${cores[@]:0:8}")
  fi
  (( ${#cores[@]} < 4 )) && slots=$(((4 + ${#cores[@]} - 1) / ${#cores[@]}))
  for id in "${cores[@]}"; do list+="${list:+,}{\"id\":\"$id\",\"slots\":$slots}"; done
  printf '{"version":{"major":1,"minor":0},"local":[{"cores":[%s]}]}\n' "$list" >"$1"
}

stage_release_build() { build build "${release_options[@]}"; }
stage_release_tests() {
  resource_spec "$PWD/build/cores.json"
  ${other_cores:+taskset -c "$other_cores"} ctest --test-dir build --output-on-failure -j "$jobs" \
    --resource-spec-file "$PWD/build/cores.json"
}
stage_asan_build() {
  build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMUSICDISC_SANITIZE=address
}
stage_asan_tests() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
}
stage_tsan_build() {
  build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMUSICDISC_SANITIZE=thread
}
# ThreadSanitizer needs the classic address-space layout on kernels with
# high mmap randomisation.
stage_tsan_tests() {
  TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L tsan
}
# The Windows programs, cross-built with mingw-w64, their build-time tools
# taken from the Release build.
stage_windows_build() { HOST_TOOLS=$PWD/build tools/build_windows.sh --tests; }
# Under Wine in a virtual X server: every unit test that runs under Wine,
# mp3decode.exe against mp3decode on every conformance stream, and
# musicdisc.exe end to end (tests/windows/run_windows_tests.sh).
stage_windows_tests() { tests/windows/run_windows_tests.sh build build-windows; }
# musicdisc.exe heard through a private PulseAudio server by Wine's own
# PulseAudio driver, idle and on busy cores.
stage_wine_sound_server() {
  tests/sound_server/run_sound_server_tests.sh pulseaudio wine build build-windows
}
# The .deb (from the Release build) and the Windows zip in dist/, the .deb
# checked with lintian. Installing the .deb in a fresh Debian root is
# `tools/clean_root_test.sh --package` (as root; some minutes), not run here.
stage_package() { PACKAGE_BUILD=build HOST_TOOLS=$PWD/build tools/package.sh; }
# A short libFuzzer run of every fuzz target from the kept corpus, the
# targets side by side; a crash, leak, timeout or out-of-memory fails and
# leaves the input in build-fuzz/fuzz/TARGET/artifacts/.
stage_fuzz_build() { tools/fuzz.sh --build-only; }
stage_fuzz() { tools/fuzz.sh "${FUZZ_SECONDS:-10}"; }

# >> The scheduler.
declare -A state=() pid=() needs=() mode=() started=()
order=()
for line in "${stages[@]}"; do
  read -r name need how <<<"$line"
  order+=("$name") needs[$name]=$need mode[$name]=$how state[$name]=waiting
done
# Only the stages named, and what they need.
if (( $# )); then
  for name in "${order[@]}"; do state[$name]=skipped; done
  want() {
    [[ -n "${mode[$1]:-}" ]] || { echo "test.sh: no stage $1 (stages: ${order[*]})" >&2; exit 2; }
    state[$1]=waiting
    [[ ${needs[$1]} == - || ( ${mode[$1]} == bg && ${mode[${needs[$1]}]} == bg ) ]] ||
      want "${needs[$1]}"
  }
  for name in "$@"; do want "$name"; done
fi

# Runs a stage into its log, in a process of its own (so that its CPU time
# is its own), and writes its status and CPU seconds beside the log.
start_stage() {
  local name=$1
  started[$name]=$(date +%s) state[$name]=running
  (
    status=0
    [[ ${mode[$name]} == bg ]] && chrt --idle -p 0 "$BASHPID" >/dev/null
    (
      set -euo pipefail
      "stage_$name"
    ) >"$logs/$name.log" 2>&1 </dev/null || status=$?
    # The user and system time of the waited-for processes, in seconds.
    # (times itself writes to the file: in a pipe it would count a new
    # process's children, none.)
    times >"$logs/$name.times"
    tail -n 1 "$logs/$name.times" | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] } printf "%.0f\n", t }' \
      >"$logs/$name.cpu"
    echo "$status" >"$logs/$name.status"
  ) &
  pid[$name]=$!
}

failed=()
report() {
  local name=$1 status cpu wall
  status=$(cat "$logs/$name.status" 2>/dev/null || echo 1) cpu=$(cat "$logs/$name.cpu" 2>/dev/null || echo 0)
  wall=$(( $(date +%s) - started[$name] ))
  if (( status == 0 )); then
    state[$name]=passed
    printf '== %-18s passed  %4d s  (CPU %5d s)\n' "$name" "$wall" "$cpu"
  else
    state[$name]=failed
    failed+=("$name")
    printf '== %-18s FAILED  %4d s  (CPU %5d s); the end of %s:\n' "$name" "$wall" "$cpu" \
      "build-logs/$name.log"
    tail -n 40 "$logs/$name.log" | sed 's/^/   | /'
  fi
}
# Whether the stage waits only for the end of the one before it.
after_only() { [[ ${mode[$1]} == bg && ${mode[${needs[$1]}]:-} == bg ]]; }
ready() {
  local need=${needs[$1]}
  [[ $need == - || ${state[$need]} == passed || ${state[$need]} == skipped ]] ||
    { after_only "$1" && [[ ${state[$need]} == failed || ${state[$need]} == blocked ]]; }
}
blocked() {
  local need=${needs[$1]}
  ! after_only "$1" && [[ $need != - && ( ${state[$need]} == failed || ${state[$need]} == blocked ) ]]
}
# Ends the stages still running when the run is stopped.
trap 'for p in "${pid[@]}"; do kill -- "-$p" 2>/dev/null || true; done' EXIT
trap 'exit 143' TERM INT HUP
set -m
begin=$(date +%s)
foreground=
while :; do
  # Finished stages are reported.
  for name in "${!pid[@]}"; do
    if ! kill -0 "${pid[$name]}" 2>/dev/null; then
      wait "${pid[$name]}" || true
      unset "pid[$name]"
      [[ $name == "$foreground" ]] && foreground=
      report "$name"
    fi
  done
  # Background stages start as soon as what they need is done; the
  # foreground stages one at a time, in their order.
  left=0
  for name in "${order[@]}"; do
    [[ ${state[$name]} == waiting ]] || continue
    if blocked "$name"; then state[$name]=blocked; continue; fi
    left=1
    if [[ ${mode[$name]} == bg ]]; then
      ready "$name" && start_stage "$name"
    elif [[ -z "$foreground" && -z "${first_fg:-}" ]]; then
      first_fg=$name
    fi
  done
  if [[ -n "${first_fg:-}" ]] && ready "$first_fg"; then
    foreground=$first_fg
    start_stage "$first_fg"
  elif [[ -n "${first_fg:-}" && -n "${pid[${needs[$first_fg]}]:-}" ]]; then
    # Nothing runs in the foreground: the build it waits for takes the
    # normal scheduling class, so that it is not left behind other work on
    # the machine (every process of it, again each second for those it has
    # started since).
    for p in $(pgrep -g "${pid[${needs[$first_fg]}]}"); do chrt --other -a -p 0 "$p" 2>/dev/null || true; done
  fi
  first_fg=
  (( left == 0 && ${#pid[@]} == 0 )) && break
  sleep 1
done

for name in "${order[@]}"; do
  [[ ${state[$name]} == blocked ]] && echo "== $name not run: ${needs[$name]} failed"
done
echo "== $(( $(date +%s) - begin )) s in all"
if (( ${#failed[@]} )); then
  echo "== failed: ${failed[*]}"
  exit 1
fi
echo "== all tests passed"
