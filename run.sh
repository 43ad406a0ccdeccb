#!/usr/bin/env bash
# run.sh - installs what building and playing need when it is missing, builds
# the disc, mp3decode, the icons and the track generator (no tests) in
# build-run, makes the default track when there is none, and starts the disc
# from the repository directory. build-run then holds everything
# `cmake --install build-run` installs.
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc); (( jobs > 6 )) && jobs=6
tools/setup.sh play

# Shows the build's progress: one line rewritten in place on a terminal, a
# line per tenth otherwise. The compiler's messages still reach the terminal.
show_progress() {
  local line percent shown=-1
  while IFS= read -r line; do
    [[ "$line" =~ ^\[\ *([0-9]+)%\] ]] || continue
    percent=${BASH_REMATCH[1]}
    # Each target counts on its own; the shown figure only grows.
    (( percent > shown )) || continue
    if [[ -t 1 ]]; then
      printf '\rrun: building the disc %3d%%' "$percent"
    elif (( percent / 10 > shown / 10 )); then
      echo "run: building the disc $percent%"
    fi
    shown=$percent
  done
  [[ -t 1 ]] && echo
  return 0
}

echo "run: configuring build-run"
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DMUSICDISC_TESTS=OFF >/dev/null
cmake --build build-run -j "$jobs" --target musicdisc mp3decode musicdisc_icons make_track |
  show_progress

# A track in the repository directory (the real one, or one made before)
# is played; else the default track, made once in build-run/share/musicdisc/
# (where `cmake --install build-run` takes it from) and linked here.
track='[velmar_038]_brindlex_[jx]_-_droneclerk_mix.mp3'
made="build-run/share/musicdisc/$track"
if [[ ! -f "$track" ]]; then
  if [[ ! -f "$made" ]]; then
    echo "run: making the default track (about half a minute)"
    cmake --build build-run --target default_track >/dev/null
  fi
  ln "$made" "$track" 2>/dev/null || cp "$made" "$track"
fi
exec build-run/musicdisc
