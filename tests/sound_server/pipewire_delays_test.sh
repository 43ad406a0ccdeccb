#!/usr/bin/env bash
# pipewire_delays_test.sh - pipewire_delays.sh read against small logs in
# PipeWire's own line formats (0.3, and 1.x where it differs), one case a
# server directory:
#   stalled   the main loop logs nothing for 60 ms (cycles of 23.2 ms) and
#             the disc's stream underruns for two cycles: listed, two
#             cycles long
#   asking    the main loop asks the disc every cycle and the disc does not
#             answer (a stalled writer): the underrun is the disc's, not
#             listed
#   graph     a graph cycle that did not finish: listed, one quantum long
#   xrun      the same in PipeWire 1.x's words ("graph xrun", no quantum in
#             the line; the graph's quantum from its clock settings)
#   other     another stream's underrun during a stall: not the disc's
#             stream, not listed
# usage: pipewire_delays_test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/pipewire-delays-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

# request T BYTES / received T BYTES / underrun T NAME READ: one log line each.
request() {
  echo "[D][$1] mod.protocol-pulse | [        stream.c:  327 stream_send_request()] stream 0x1: REQUEST channel:0 $2"
}
received() {
  echo "[D][$1] mod.protocol-pulse | [        server.c:  134 handle_memblock()] client 0x2: received memblock channel:0 offset:0 flags:00000000 size:$2"
}
underrun() {
  echo "[D][$1] mod.protocol-pulse | [  pulse-server.c: 1458 stream_process()] 0x1: [$2] underrun read:$3 avail:3528 max:4096"
}
# Steady cycles: a request every 23.2 ms from T0, each answered 0.3 ms later.
steady() {
  local t
  for t in $(awk -v a="$1" -v n="$2" 'BEGIN { for (i = 0; i < n; i++) printf "%.6f ", a + i * 0.0232 }'); do
    request "$t" 4096
    received "$(awk -v t="$t" 'BEGIN { printf "%.6f", t + 0.0003 }')" 4096
  done
}

mkdir -p "$work"/{stalled,asking,graph,xrun,other}
for d in stalled asking graph xrun other; do : > "$work/$d/pipewire.log"; done
{
  steady 100.000000 10
  underrun 100.268800 musicdisc 200704
  request 100.269000 4096
  underrun 100.292000 musicdisc 200704
  steady 100.300000 5
} > "$work/stalled/pipewire-pulse.log"
{
  steady 100.000000 10
  for t in 100.232000 100.255200; do request "$t" 4096; done
  underrun 100.268800 musicdisc 200704
  steady 100.278400 5
} > "$work/asking/pipewire-pulse.log"
steady 100.000000 10 > "$work/graph/pipewire-pulse.log"
echo "[D][100.100000] pw.node      | [     impl-node.c: 1678 node_ready()] (disc-43) graph not finished: state:0x1 quantum:1024 pending 3/6" \
  > "$work/graph/pipewire.log"
steady 100.000000 10 > "$work/xrun/pipewire-pulse.log"
{
  echo "[I][99.500000] pw.metadata  | [ impl-metadata.c:  186 impl_set_property()] 0x1: add id:0 key:clock.quantum type: value:1024"
  echo "[I][100.100000] pw.node      | [     impl-node.c: 1384 debug_xrun_graph()] (disc-42) graph xrun not-triggered (0 suppressed)"
  echo "[I][100.100040] pw.node      | [     impl-node.c: 1394 debug_xrun_graph()] (disc-42) xrun state:0x1 pending:1/2 s:1 a:2 f:3 waiting:4 process:5 status:triggered"
} > "$work/xrun/pipewire.log"
{
  steady 100.000000 10
  underrun 100.268800 parec 200704
  request 100.269000 4096
  steady 100.290000 5
} > "$work/other/pipewire-pulse.log"

status=0
check() {
  local name=$1 want=$2 got
  got=$(SOUND_SERVER_RATE=44100 "$here/pipewire_delays.sh" "$work/$name" 100)
  if [[ "$got" == "$want" ]]; then
    echo "ok: $name"
  else
    echo "FAIL: $name: wanted \"$want\", got \"$got\""
    status=1
  fi
}
check stalled "0.269 0.046 main loop stalled (60 ms, cycle 23.2 ms)"
check asking ""
check graph "0.100 0.023 graph not finished (quantum 1024)"
check xrun "0.100 0.023 graph not finished (quantum 1024)"
check other ""
exit $status
