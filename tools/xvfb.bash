# xvfb.bash - sourced by the scripts that need a virtual X server of their own.
#
#   start_xvfb [XVFB_OPTION...]   starts Xvfb (1280 x 1024, 24 bits, no TCP,
#                                 unless the options give another screen) and
#                                 sets DISPLAY, xvfb_pid and xvfb_log; returns 1
#                                 with the server's last words on standard
#                                 error when no display could be had.
#
# The first try lets the server pick a free display itself (-displayfd), so
# any number of these can start at the same moment. A display that another
# server on the machine holds in a way the server's own search does not see
# (its socket in another root, a start racing ours) makes the server give up
# ("server already running"); then other displays are tried by number.
start_xvfb() {
  local screen=(-screen 0 1280x1024x24)
  [[ " $* " == *" -screen "* ]] && screen=()
  xvfb_log=$(mktemp)
  xvfb_pid=
  local attempt display number fd
  for attempt in 1 2 3 4 5 6 7 8; do
    display=()
    (( attempt > 1 )) && display=(":$((100 + RANDOM % 5000))")
    exec {fd}<> <(:)
    Xvfb "${display[@]}" -displayfd "$fd" "${screen[@]}" -nolisten tcp "$@" >"$xvfb_log" 2>&1 &
    xvfb_pid=$!
    number=
    # The server writes its display once it answers, or ends without a word;
    # a loaded machine may take long, so two minutes are allowed.
    local waited=0
    while [[ -z "$number" ]] && ((waited < 120)) && kill -0 "$xvfb_pid" 2>/dev/null; do
      read -r -t 1 -u "$fd" number || true
      waited=$((waited + 1))
    done
    exec {fd}<&-
    if [[ -n "$number" ]]; then
      export DISPLAY=":$number"
      return 0
    fi
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
  done
  echo "xvfb: no virtual X server would start; its last words:" >&2
  tail -n 5 "$xvfb_log" >&2
  return 1
}

# Ends the server start_xvfb started and removes its log.
stop_xvfb() {
  [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
  [[ -n "${xvfb_log:-}" ]] && rm -f "$xvfb_log"
  return 0
}
