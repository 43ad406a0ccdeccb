#!/usr/bin/env bash
# pipewire_delays.sh - the times at which a private PipeWire (sound_server.sh)
# fell behind on its own, read from its logs, so that a dropout in the
# recording is held against the disc only where the server kept up.
#
# usage: pipewire_delays.sh SERVER_DIR START
#   SERVER_DIR  the server's directory, holding pipewire.log and
#               pipewire-pulse.log written with
#               PIPEWIRE_DEBUG="3,pw.node:4,mod.protocol-pulse:4" and
#               PIPEWIRE_LOG_TIMESTAMP=monotonic (below)
#   START       the monotonic clock (/proc/uptime, as the logs' times) at the
#               wall clock's start of the recording
# prints one line a delay: its time in seconds from START, how long the
# disc's stream was not heard for it (seconds), then what it was.
#
# A loaded machine delays the server in two ways, and each is a line here:
# - "graph not finished": a cycle of the graph began while a stream had not
#   yet given its quantum (pipewire-pulse's real-time thread woke too late).
#   The sink mixes silence in its place, and the late quantum is dropped:
#   one quantum of silence, then as much of the stream skipped.
# - "main loop stalled": pipewire-pulse asks the disc for each quantum, and
#   takes in what the disc writes, on its main loop, a normal thread. When
#   that loop is held up for longer than one and a half cycles the disc is
#   neither asked nor heard, the stream's data runs out, and the server plays
#   silence until the loop runs again (the disc answers each request within
#   a millisecond otherwise). A stream that runs dry while the loop goes on
#   asking in time is the disc's and is not listed.
#
# PipeWire's debug lines of these two parts say both (the graph's cycle in
# "pw.node", the requests and the stream's underruns in
# "mod.protocol-pulse"); other parts keep the usual level. Their times are
# the monotonic clock's (PipeWire 1.x's own default is the time of day:
# PIPEWIRE_LOG_TIMESTAMP=monotonic, below, as 0.3 writes them anyway).
set -euo pipefail
dir=${1:?usage: pipewire_delays.sh SERVER_DIR START}
start=${2:?usage: pipewire_delays.sh SERVER_DIR START}

# A cycle that began before the last one finished: PipeWire 0.3 says "graph
# not finished" with the cycle's quantum; 1.x says "graph xrun" of the
# driver, without it, and the graph's quantum is then its clock's setting
# (clock.quantum; 1024 when the log does not give it).
awk -v start="$start" -v rate="${GRAPH_RATE:-${SOUND_SERVER_RATE:-44100}}" '
  match($0, /^\[.\]\[ *[0-9.]+\]/) {
    t = substr($0, 5, RLENGTH - 5) + 0
    if ($0 ~ /key:clock\.quantum type:.* value:[0-9]+/) {
      q = $0; sub(/.*value:/, "", q); quantum = q + 0
    } else if ($0 ~ /graph not finished/) {
      q = $0; sub(/.*quantum:/, "", q); q += 0
      printf "%.3f %.3f graph not finished (quantum %d)\n", t - start, q / rate, q
    } else if ($0 ~ /\) graph xrun /) {
      q = quantum > 0 ? quantum : 1024
      printf "%.3f %.3f graph not finished (quantum %d)\n", t - start, q / rate, q
    }
  }' "$dir/pipewire.log" 2>/dev/null || true

# Each run of underruns of the disc's stream ("[musicdisc]"), at one read
# position, with the longest silence of the main loop over the three cycles
# before it and up to its first line after it; it lasts from its first
# underrun to the end of its last cycle (the silence the server played in
# the stream's place). The cycle is the quantum the underrun asked for
# ("max", in bytes of 16-bit stereo) at RATE.
rate=${SOUND_SERVER_RATE:-44100}
awk -v start="$start" -v rate="$rate" '
  match($0, /^\[.\]\[ *[0-9.]+\]/) {
    t = substr($0, 5, RLENGTH - 5) + 0
    if ($0 !~ /mod\.protocol-pulse/) next
    if ($0 ~ /stream_process\(\)/) {
      if ($0 !~ /\[musicdisc\] underrun read:/) next
      read = $0; sub(/.*underrun read:/, "", read); sub(/ .*/, "", read)
      if (n && read == last_read) { last[n] = t; next }
      last_read = read
      max = $0; sub(/.*max:/, "", max); max += 0
      cycle = max > 0 ? max / 4 / rate : 0.02
      n++; first[n] = t; last[n] = t; cycles[n] = cycle
      next
    }
    # Any other line of the module is its main loop at work.
    main[++m] = t
    while (done < n && t > first[done + 1]) {
      done++
      u = first[done]; longest = 0
      for (i = m; i > 1 && main[i - 1] >= u - 3 * cycles[done]; i--)
        if (main[i] - main[i - 1] > longest) longest = main[i] - main[i - 1]
      if (i > 1 && main[i] - main[i - 1] > longest) longest = main[i] - main[i - 1]
      stalled[done] = longest
    }
  }
  END {
    for (k = 1; k <= done; k++)
      if (stalled[k] > 1.5 * cycles[k])
        printf "%.3f %.3f main loop stalled (%.0f ms, cycle %.1f ms)\n", first[k] - start,
          last[k] - first[k] + cycles[k], 1000 * stalled[k], 1000 * cycles[k]
  }' "$dir/pipewire-pulse.log" 2>/dev/null
exit 0
