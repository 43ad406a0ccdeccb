#!/usr/bin/env bash
# run.sh - installs what is missing, builds the disc, makes the default track
# when there is none, and starts the disc from the repository directory.
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc); (( jobs > 6 )) && jobs=6
tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs" >/dev/null

track='[velmar_038]_brindlex_[jx]_-_droneclerk_mix.mp3'
if [[ ! -f "$track" ]]; then
  echo "run: making the default track (about half a minute)"
  build/make_track "$track"
fi
exec build/musicdisc
