#!/usr/bin/env bash
# with_xvfb.sh COMMAND... - runs the command inside its own virtual X server
# (1280 x 1024, 24 bits; tools/xvfb.bash starts it, on another display when
# one is refused). Any number of these can start at the same moment, which
# `xvfb-run -a` cannot do safely. The server ends with the script.
set -u
source "$(dirname "$0")/xvfb.bash"
trap stop_xvfb EXIT
trap 'exit 143' TERM INT

start_xvfb || exit 1
"$@"
status=$?
# A failed command shows what the server said meanwhile (a refused client,
# say), which no program of the test sees.
if (( status != 0 )) && [[ -s "$xvfb_log" ]]; then
  echo "with_xvfb: the virtual X server's log:" >&2
  tail -n 20 "$xvfb_log" >&2
fi
exit "$status"
