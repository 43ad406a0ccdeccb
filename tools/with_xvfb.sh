#!/usr/bin/env bash
# with_xvfb.sh COMMAND... - runs the command inside its own virtual X server
# (1280 x 1024, 24 bits). The server picks a free display number itself
# (-displayfd), so any number of these can start at the same moment, which
# `xvfb-run -a` cannot do safely. The server ends with the script.
set -u
scratch=$(mktemp -d)
server=
finish() {
  [[ -n "$server" ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 143' TERM INT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/log" &
server=$!
for _ in $(seq 200); do
  [[ -s "$scratch/display" ]] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
if [[ ! -s "$scratch/display" ]]; then
  echo "with_xvfb: the virtual X server did not start" >&2
  cat "$scratch/log" >&2
  exit 1
fi
export DISPLAY=":$(cat "$scratch/display")"
"$@"
status=$?
# A failed command shows what the server said meanwhile (a refused client,
# say), which no program of the test sees.
if (( status != 0 )) && [[ -s "$scratch/log" ]]; then
  echo "with_xvfb: the virtual X server's log:" >&2
  tail -n 20 "$scratch/log" >&2
fi
exit "$status"
