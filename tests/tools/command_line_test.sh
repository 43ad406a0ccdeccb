#!/usr/bin/env bash
# command_line_test.sh MUSICDISC MP3DECODE VERSION - both programs answer
# --help and --version on standard output with status 0, and refuse any other
# argument with the usage on standard error and status 2, all without starting
# the disc: with no display and no sound, a disc that started would say so
# and end with status 1.
set -uo pipefail
musicdisc=$1 mp3decode=$2 version=$3
failures=0
fail() { echo "command_line_test: $*" >&2; failures=$((failures + 1)); }

# Runs PROGRAM ARGS... with no display; sets out, err and status.
run() {
  local errfile
  errfile=$(mktemp)
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy timeout 20 "$@" 2>"$errfile")
  status=$?
  err=$(cat "$errfile")
  rm -f "$errfile"
}

for program in "$musicdisc" "$mp3decode"; do
  name=$(basename "$program")
  for option in --help -h; do
    run "$program" "$option"
    [[ $status -eq 0 ]] || fail "$name $option: status $status ($err)"
    [[ "$out" == "usage: $name"* ]] || fail "$name $option: no usage on standard output: '$out'"
  done
  run "$program" --version
  [[ $status -eq 0 ]] || fail "$name --version: status $status ($err)"
  [[ "$out" == *" $version" && "$out" == "$name"* ]] ||
    fail "$name --version: '$out', not '$name ... $version'"
  run "$program" --no-such-option
  [[ $status -eq 2 ]] || fail "$name --no-such-option: status $status, not 2"
  [[ "$err" == "usage: $name"* ]] || fail "$name --no-such-option: no usage on standard error: '$err'"
done
run "$musicdisc" --help
[[ "$out" == *"~/.local/share/musicdisc/"* ]] || fail "musicdisc --help does not say where the track goes"

(( failures == 0 )) || exit 1
echo "command_line_test: both programs answer --help and --version without starting"
