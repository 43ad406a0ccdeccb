#!/usr/bin/env bash
# with_xvfb_test.sh - the virtual X server start of the tests, against a
# server that refuses a display: with_xvfb.sh (and every script that sources
# tools/xvfb.bash) tries another display and runs the command there; a server
# that never starts ends the run with status 1 and the server's words, at once.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
real_xvfb=$(command -v Xvfb) || { echo "needs Xvfb (package xvfb)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A stand-in for Xvfb that refuses the first REFUSALS starts as a server does
# whose display another server holds, and then starts the real one.
cat >"$work/Xvfb" <<STUB
#!/usr/bin/env bash
count=\$(( \$(cat "$work/starts" 2>/dev/null || echo 0) + 1 ))
echo "\$count" >"$work/starts"
if (( count <= \${REFUSALS:-0} )); then
  echo "_XSERVTransMakeAllCOTSServerListeners: server already running" >&2
  echo "Fatal server error: Cannot establish any listening sockets" >&2
  exit 1
fi
exec "$real_xvfb" "\$@"
STUB
chmod +x "$work/Xvfb"

# Runs with_xvfb.sh with the stand-in refusing REFUSALS times; checks status.
check() {
  local refusals=$1 expected=$2 what=$3 status
  rm -f "$work/starts"
  REFUSALS=$refusals PATH="$work:$PATH" timeout 120 "$root/tools/with_xvfb.sh" \
    sh -c 'xwininfo -root >/dev/null' >"$work/out" 2>&1
  status=$?
  if [[ $status -ne $expected ]]; then
    echo "FAIL: $what: status $status, expected $expected"
    cat "$work/out"
    failures=$((failures + 1))
  else
    echo "ok: $what (status $status after $(cat "$work/starts") starts)"
  fi
}

check 0 0 "a display at the first start"
check 2 0 "two displays refused, the third taken"
check 100 1 "no display at all"
grep -q "server already running" "$work/out" ||
  { echo "FAIL: the refusal is not shown"; failures=$((failures + 1)); }

exit $((failures > 0))
