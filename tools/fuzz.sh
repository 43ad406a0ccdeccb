#!/usr/bin/env bash
# fuzz.sh SECONDS [JOBS] - builds the libFuzzer targets (clang, address and
# undefined-behaviour sanitizers, coverage) in build-fuzz and runs each of
# them for SECONDS with JOBS workers (1 when not given), as many targets side
# by side as there are cores, seeded from the
# corpus kept in tests/fuzz/corpus/TARGET, with the dictionary of header
# words and tag magic. Prints libFuzzer's final figures for every worker; a
# crash, leak, timeout or out-of-memory stops with a non-zero status and
# leaves the input in build-fuzz/fuzz/TARGET/artifacts/.
# fuzz.sh --build-only builds the targets and runs none.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: tools/fuzz.sh SECONDS [JOBS] | --build-only}
jobs=${2:-1}
targets=(decoder_fuzz track_fuzz stream_fuzz file_fuzz kernels_fuzz)
# Inputs a few frames long: main data reaches back at most 511 bytes into
# the bit reservoir (about four frames at the lowest rates). The file
# target's inputs are descriptions of 3-byte pieces (32 at most) of files up
# to tens of megabytes, used whole from the start; the kernels' inputs fill
# arrays of up to 4.5 KiB.
declare -A max_len=([decoder_fuzz]=2048 [track_fuzz]=8192 [stream_fuzz]=4096 [file_fuzz]=96
  [kernels_fuzz]=4610)

echo "== configure and build build-fuzz"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMUSICDISC_FUZZ=ON -DMUSICDISC_SANITIZE=address >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}" >/dev/null
[[ $seconds == --build-only ]] && exit 0

# Runs one target into its work directory; its status goes to status.
run_target() {
  local target=$1 name=${1%_fuzz} status=0
  local work=build-fuzz/fuzz/$name
  # The kept corpus seeds a scratch corpus, so the run never edits it.
  (cd "$work" && ASAN_OPTIONS=detect_leaks=1 "../../$target" -jobs="$jobs" -workers="$jobs" \
    -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 -rss_limit_mb=2048 \
    -dict=../../../tests/fuzz/mp3.dict -print_final_stats=1 -artifact_prefix=artifacts/ \
    corpus "../../../tests/fuzz/corpus/$name" >run.log 2>&1) || status=1
  echo "$status" >"$work/status"
}

# The targets side by side, at most one per core.
side_by_side=$(( $(nproc) / jobs )); (( side_by_side < 1 )) && side_by_side=1
running=0
for target in "${targets[@]}"; do
  work=build-fuzz/fuzz/${target%_fuzz}
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  echo "== $target for $seconds s, $jobs worker(s)"
  if (( running >= side_by_side )); then wait -n || true; running=$((running - 1)); fi
  run_target "$target" &
  running=$((running + 1))
done
wait

status=0
for target in "${targets[@]}"; do
  name=${target%_fuzz}
  work=build-fuzz/fuzz/$name
  [[ $(cat "$work/status") == 0 ]] || status=1
  for log in "$work"/fuzz-*.log; do
    [[ -e "$log" ]] || log="$work/run.log"
    grep -hE '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" |
      sed "s|^|$name $(basename "$log" .log): |" || true
    grep -hE '^(cov|#[0-9]+).*DONE' "$log" | tail -n 1 | sed "s|^|$name: |" || true
  done
  if compgen -G "$work/artifacts/*" >/dev/null || grep -qE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error' "$work"/*.log; then
    status=1
    grep -hE -A 20 'ERROR: |runtime error' "$work"/*.log | head -n 60 || true
    echo "fuzzing $target found a failure: $(ls "$work/artifacts")"
  fi
done
exit $status
