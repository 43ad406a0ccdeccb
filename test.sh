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
# The builds run in the background at the idle scheduling class
# (SCHED_IDLE): they use only what the tests leave of the cores, so the
# tests that follow the clock (the sound-server runs, the programs end to
# end, the soak) see the same machine as without them. While no test stage
# runs, the builds the next ones wait for go back to the normal class. The
# test stages go in lanes side by side (the stage table below).
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc)
tools/setup.sh test
logs=$PWD/build-logs
rm -rf "$logs"
mkdir -p "$logs"
# A sound-server run that fails leaves its recording and logs here.
export FAILED_RUNS_DIR=${FAILED_RUNS_DIR:-$logs/failed-runs}

# The hardening flags of Debian's packages. The Release build is the
# package's build too (tools/package.sh PACKAGE_BUILD): the same program is
# tested and shipped, and one native build is saved.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
release_options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
  "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  "-DCMAKE_C_FLAGS=$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)")

# >> The stages, in the order they start. Each line: NAME, the stages it
# needs finished first (- for none, or names joined by commas; ~NAME: only
# after that stage's end, whatever its outcome), and where it runs:
# - "build": in the background at the idle scheduling class, started as
#   soon as what it needs is done (a build after a build only waits for its
#   end, ~, so that no more than two builds share the memory);
# - a lane ("main", "side", "pack", "sound"): the stages of one lane run
#   one after another, in their order; the lanes run side by side. With
#   twelve cores or more the "sound" lane has the first eight cores to
#   itself (the sound-server runs, which follow the wall clock) and the
#   other lanes share the rest; with fewer cores every lane is one lane and
#   the stages run one after another, in the table's order.
# A stage is the shell function stage_NAME.
stages=(
  "release_build       -                    build"
  "asan_build          ~release_build       build"
  "windows_build       ~release_build       build"
  "tsan_build          ~windows_build       build"
  "fuzz_build          ~asan_build          build"
  "release_sound       release_build        sound"
  "release_tests       release_build        main"
  "asan_tests          asan_build           main"
  "windows_tests       windows_build        sound"
  "tsan_tests          tsan_build           side"
  "package             windows_build        pack"
  "fuzz                fuzz_build           side"
  "wine_sound_server   windows_build,~release_tests,~asan_tests,~windows_tests,~tsan_tests,~package,~fuzz sound"
)

# Builds into the given directory with the given extra options: every
# target, or those named in build_targets.
build() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs" ${build_targets:+--target $build_targets}
}

# The cores: with twelve or more, the first eight are the "sound" lane's
# (sound_cores) and the other lanes run on the rest (other_cores); with
# fewer, every stage may use every core.
read_cores() {
  local id ids list=()
  IFS=, read -ra ids <<<"$(sed -n 's/^Cpus_allowed_list:\s*//p' /proc/self/status)"
  for id in "${ids[@]}"; do
    if [[ $id == *-* ]]; then list+=($(seq "${id%-*}" "${id#*-}")); else list+=("$id"); fi
  done
  all_cores=("${list[@]}")
}
read_cores
sound_cores=$(IFS=,; echo "${all_cores[*]}") other_cores=$sound_cores split_lanes=
if (( ${#all_cores[@]} >= 12 )); then
  split_lanes=1
  sound_cores=$(IFS=,; echo "${all_cores[*]:0:8}") other_cores=$(IFS=,; echo "${all_cores[*]:8}")
fi

# The sound lane's cores for ctest's resource allocation
# (tests/sound_server/CMakeLists.txt): each run takes two core ids, one slot
# of each, and pins itself to them, so that on eight cores four runs go side
# by side and on two or three one after another; a single core holds two
# slots, and a run there says it needs two cores.
resource_spec() {
  local cores slots=1 id list=
  IFS=, read -ra cores <<<"$sound_cores"
  (( ${#cores[@]} < 2 )) && slots=2
  for id in "${cores[@]}"; do list+="${list:+,}{\"id\":\"$id\",\"slots\":$slots}"; done
  printf '{"version":{"major":1,"minor":0},"local":[{"cores":[%s]}]}\n' "$list" >"$1"
}

stage_release_build() { build build "${release_options[@]}"; }
# The sound-server tests of the Release build, on the sound lane's cores.
stage_release_sound() {
  resource_spec "$PWD/build/cores.json"
  ctest --test-dir build --output-on-failure -L sound_server -j "$(nproc)" \
    --resource-spec-file "$PWD/build/cores.json"
}
# Every other test of the Release build.
stage_release_tests() { ctest --test-dir build --output-on-failure -LE sound_server -j "$jobs"; }
stage_asan_build() {
  build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMUSICDISC_SANITIZE=address
}
stage_asan_tests() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
}
# Only what the ThreadSanitizer stage runs (`ctest -L tsan`): the streaming
# tests and the soak, with the programs the soak starts (its DEPENDS). A
# test labelled tsan but not named here fails the stage as not built.
stage_tsan_build() {
  build_targets="streaming_tsan_test soak_test" \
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
# musicdisc.exe end to end (tests/windows/run_windows_tests.sh). In the
# sound lane, on its cores after the sound-server tests: the program's
# recording under Wine lost sound beside the sanitizer tests.
stage_windows_tests() { tests/windows/run_windows_tests.sh build build-windows; }
# musicdisc.exe heard through a private PulseAudio server by Wine's own
# PulseAudio driver, idle and on busy cores. It runs last, alone: Wine's mixer
# and server threads run at normal priority and lose sound to any load on
# the machine (beside the other stages, Debian 13's Wine 10 failed it twice).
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
declare -A state=() pid=() needs=() lane=() started=() running_in=()
order=()
for line in "${stages[@]}"; do
  read -r name need where <<<"$line"
  [[ -z $split_lanes && $where != build ]] && where=main
  order+=("$name") needs[$name]=${need//,/ } lane[$name]=$where state[$name]=waiting
  [[ ${needs[$name]} == - ]] && needs[$name]=
done
# Only the stages named, and what they need.
if (( $# )); then
  for name in "${order[@]}"; do state[$name]=skipped; done
  want() {
    local need
    [[ -n "${lane[$1]:-}" ]] || { echo "test.sh: no stage $1 (stages: ${order[*]})" >&2; exit 2; }
    state[$1]=waiting
    for need in ${needs[$1]}; do [[ $need == '~'* ]] || want "$need"; done
  }
  for name in "$@"; do want "$name"; done
fi

# Runs a stage into its log, in a process of its own (so that its CPU time
# is its own), and writes its status and CPU seconds beside the log. A
# build runs at the idle scheduling class; a lane's stage on the lane's
# cores, its ctest as many tests at once as it has cores.
start_stage() {
  local name=$1
  started[$name]=$(date +%s) state[$name]=running
  (
    status=0
    case ${lane[$name]} in
      build) chrt --idle -p 0 "$BASHPID" >/dev/null ;;
      sound) taskset -cp "$sound_cores" "$BASHPID" >/dev/null; jobs=$(nproc) ;;
      *) taskset -cp "$other_cores" "$BASHPID" >/dev/null; jobs=$(nproc) ;;
    esac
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
  [[ ${lane[$name]} == build ]] || running_in[${lane[$name]}]=$name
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
ready() {
  local need
  for need in ${needs[$1]}; do
    if [[ $need == '~'* ]]; then
      [[ ${state[${need#'~'}]} == waiting || ${state[${need#'~'}]} == running ]] && return 1
      continue
    fi
    [[ ${state[$need]} == passed || ${state[$need]} == skipped ]] && continue
    return 1
  done
}
blocked() {
  local need
  for need in ${needs[$1]}; do
    [[ $need != '~'* ]] && [[ ${state[$need]} == failed || ${state[$need]} == blocked ]] && return 0
  done
  return 1
}
# Ends the stages still running when the run is stopped.
trap 'for p in "${pid[@]}"; do kill -- "-$p" 2>/dev/null || true; done' EXIT
trap 'exit 143' TERM INT HUP
set -m
begin=$(date +%s)
while :; do
  # Finished stages are reported.
  for name in "${!pid[@]}"; do
    if ! kill -0 "${pid[$name]}" 2>/dev/null; then
      wait "${pid[$name]}" || true
      unset "pid[$name]"
      [[ ${lane[$name]} == build ]] || unset "running_in[${lane[$name]}]"
      report "$name"
    fi
  done
  # Builds start as soon as what they need is done; in each lane the first
  # stage not yet run starts once what it needs is done and the lane is free.
  left=0
  declare -A lane_next=()
  for name in "${order[@]}"; do
    [[ ${state[$name]} == waiting ]] || continue
    if blocked "$name"; then state[$name]=blocked; continue; fi
    left=1
    if [[ ${lane[$name]} == build ]]; then
      ready "$name" && start_stage "$name"
    elif [[ -z "${running_in[${lane[$name]}]:-}" && -z "${lane_next[${lane[$name]}]:-}" ]]; then
      lane_next[${lane[$name]}]=$name
      ready "$name" && start_stage "$name"
    fi
  done
  # While no lane runs a stage, the builds that the lanes' next stages wait
  # for take the normal scheduling class, so that they are not left behind
  # other work on the machine (every process of them, again each second for
  # those they have started since).
  if (( ${#running_in[@]} == 0 )); then
    for name in "${lane_next[@]}"; do
      for need in ${needs[$name]}; do
        [[ -n "${pid[$need]:-}" ]] || continue
        for p in $(pgrep -g "${pid[$need]}"); do chrt --other -a -p 0 "$p" 2>/dev/null || true; done
      done
    done
  fi
  unset lane_next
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
