# sound_server.sh - a private sound server for the tests, sourced by the
# scripts beside it. Nothing of the user's or the system's sound set-up is
# touched: the server gets its own runtime directory, state, cookie and
# configuration under the given scratch directory, listens on its own socket
# only, and is ended by sound_server_stop (which the callers run from their
# exit traps).
#
#   sound_server_start pulseaudio|pipewire DIR   starts it; exports PULSE_SERVER
#   sound_server_stop                            ends it (safe to call twice)
#
# and what the runs share: the cores a run takes (take_run_cores), the wait
# for the disc's window (await_disc_window) and for its end and the end of
# the recording (await_disc_end), and the scratch directory's runtime
# directory (use_scratch_runtime) and end (remove_scratch).
#
# Both servers offer one null sink "disc" at 44100 Hz (SOUND_SERVER_RATE:
# the rate of the track played), signed 16-bit stereo,
# the disc's own format, so what the disc plays reaches the sink's monitor
# ("disc.monitor") unchanged. PipeWire runs inside the caller's D-Bus session
# (dbus-run-session), with its graph clock held at that rate so that it never
# resamples to its default 48 kHz; with GRAPH_RATE=48000 it runs as it does
# on a desktop instead: the graph and the sink at 48 kHz, the disc's stream
# resampled on its way in (and the monitor's on its way out to the rate
# recorded).
sound_server_rate=${SOUND_SERVER_RATE:-44100}

sound_server_pids=()

# Waits up to ten seconds for the server to answer and to offer the sink.
sound_server_await() {
  local _
  for _ in $(seq 200); do
    if pactl list short sinks 2>/dev/null | grep -q $'^[0-9]*\tdisc\t'; then return 0; fi
    sleep 0.05
  done
  echo "sound_server: the $1 server did not offer its null sink" >&2
  return 1
}

# Starts a private PulseAudio daemon with the null sink as default.
sound_server_start_pulseaudio() {
  local dir=$1
  cat > "$dir/server.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=disc rate=$sound_server_rate format=s16le channels=2
set-default-sink disc
EOF
  # No session bus: the daemon would otherwise try to start one.
  env -u DISPLAY HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" PULSE_RUNTIME_PATH="$dir/run" \
    PULSE_STATE_PATH="$dir/state" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus" \
    pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --disallow-module-loading=no --log-target=stderr \
    > "$dir/server.log" 2>&1 &
  sound_server_pids+=($!)
  export PULSE_SERVER="unix:$dir/native"
  sound_server_await pulseaudio
}

# Starts PipeWire, WirePlumber and pipewire-pulse (the PulseAudio protocol)
# with the graph clock at GRAPH_RATE (the sink's rate by default), then loads the
# null sink through it at the same rate.
sound_server_start_pipewire() {
  local dir=$1 rate=${GRAPH_RATE:-$sound_server_rate}
  mkdir -p "$dir/config/pipewire/pipewire.conf.d"
  cat > "$dir/config/pipewire/pipewire.conf.d/rate.conf" <<EOF
context.properties = { default.clock.rate = $rate default.clock.allowed-rates = [ $rate ] }
EOF
  # WirePlumber looks for no device of the machine (no sound card, camera
  # or Bluetooth is touched) and so needs no login manager: without one (a
  # container, a chroot) its Bluetooth part would end it at once.
  mkdir -p "$dir/config/wireplumber/main.lua.d" "$dir/config/wireplumber/bluetooth.lua.d"
  cat > "$dir/config/wireplumber/main.lua.d/51-disc.lua" <<EOF
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
EOF
  echo 'bluez_monitor.enabled = false' > "$dir/config/wireplumber/bluetooth.lua.d/51-disc.lua"
  local process
  for process in pipewire wireplumber pipewire-pulse; do
    env HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/config" \
      XDG_STATE_HOME="$dir/state" PIPEWIRE_RUNTIME_DIR="$dir/run" \
      "$process" > "$dir/$process.log" 2>&1 &
    sound_server_pids+=($!)
    [[ $process == pipewire ]] && sleep 0.3
  done
  export PULSE_SERVER="unix:$dir/run/pulse/native"
  local _
  for _ in $(seq 200); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  # pipewire-pulse may answer "Not supported" for a while on a loaded
  # machine: the sink is asked for again for up to ten seconds.
  local loaded=
  for _ in $(seq 100); do
    pactl load-module module-null-sink sink_name=disc rate="$rate" format=s16le channels=2 \
      > /dev/null 2>&1 && { loaded=1; break; }
    sleep 0.1
  done
  [[ -n $loaded ]] || { echo "sound_server: pipewire-pulse did not load the null sink" >&2; return 1; }
  # The new sink may not yet be one it can make the default: asked again too.
  for _ in $(seq 100); do pactl set-default-sink disc 2>/dev/null && break; sleep 0.1; done
  sound_server_await pipewire || return 1
  # Without WirePlumber no stream is ever linked to the sink: a process that
  # ended is said at once, with the end of its log.
  local i names=(pipewire wireplumber pipewire-pulse)
  for i in 0 1 2; do
    if ! kill -0 "${sound_server_pids[-3 + i]}" 2>/dev/null; then
      echo "sound_server: ${names[i]} ended while the server started; its log ends:" >&2
      tail -n 5 "$dir/${names[i]}.log" >&2
      return 1
    fi
  done
}

# Starts the named server in DIR (made here).
sound_server_start() {
  local kind=$1 dir=$2
  mkdir -p "$dir/home" "$dir/run" "$dir/state"
  chmod 700 "$dir/run"
  mkdir -p "$dir/home/.config/pulse"
  head -c 256 /dev/urandom > "$dir/home/.config/pulse/cookie"
  export PULSE_COOKIE="$dir/home/.config/pulse/cookie"
  case $kind in
    pulseaudio) sound_server_start_pulseaudio "$dir" ;;
    pipewire) sound_server_start_pipewire "$dir" ;;
    *) echo "sound_server: unknown server $kind" >&2; return 1 ;;
  esac
}

# Ends every process sound_server_start started, newest first.
sound_server_stop() {
  local i
  for ((i = ${#sound_server_pids[@]} - 1; i >= 0; i--)); do
    kill "${sound_server_pids[i]}" 2>/dev/null || true
  done
  for i in "${sound_server_pids[@]}"; do wait "$i" 2>/dev/null || true; done
  sound_server_pids=()
}

# Prints the X id of the disc's window once it shows, for up to a minute;
# fails at once when the disc (process PID) has ended without one.
await_disc_window() {
  local pid=$1 window
  for _ in $(seq 600); do
    window=$(xdotool search --name "^\\[velmar_038\\] jx :: droneclerk mix\$" 2>/dev/null | head -1 || true)
    [[ -n "$window" ]] && { echo "$window"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The cores a run pins the disc to, into the array run_cores: under ctest's
# resource allocation (test.sh's resource spec) the cores ctest handed the
# test (CTEST_RESOURCE_GROUP_N_CORES=id:ID,slots:N), each once; without it
# the cores this process may use, and then one such run at a time on this
# machine (a lock held until the caller and its children end), since each
# takes the first ones. Fails with fewer than two: each run's disc has two
# cores (the busy run loads both).
take_run_cores() {
  local i ids part parts cores=()
  if [[ -n "${CTEST_RESOURCE_GROUP_COUNT:-}" ]]; then
    for ((i = 0; i < CTEST_RESOURCE_GROUP_COUNT; i++)); do
      ids="CTEST_RESOURCE_GROUP_${i}_CORES"
      cores+=($(sed -n 's/^id:\([0-9]*\),.*/\1/p' <<<"${!ids}"))
    done
  else
    IFS=, read -ra parts <<<"$(sed -n 's/^Cpus_allowed_list:\s*//p' /proc/self/status)"
    for part in "${parts[@]}"; do
      if [[ $part == *-* ]]; then cores+=($(seq "${part%-*}" "${part#*-}")); else cores+=("$part"); fi
    done
    exec 9>/tmp/musicdisc-sound-server.lock
    flock 9
  fi
  mapfile -t run_cores < <(printf '%s\n' "${cores[@]}" | awk 'NF && !seen[$0]++')
  if (( ${#run_cores[@]} < 2 )); then
    echo "sound_server: a run needs two cores; this one may use ${#run_cores[@]}" >&2
    return 1
  fi
}

# The end of a run, after the disc's last key: waits up to 30 s for the disc
# (process $disc_pid) to end, and fails when it does not or ends with
# another status than 0 (disc_end says which). Then the monitor's recording
# FILE, which runs late (the server handed it its first block late), goes on
# until it holds SECONDS more of sound at RATE Hz, for up to ten seconds,
# and parec ($parec_pid) is ended; ended is the wall time then. Clears
# disc_pid and parec_pid.
await_disc_end() {
  local file=$1 seconds=$2 rate=$3 status=0 exit_bytes _
  for _ in $(seq 300); do kill -0 "$disc_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$disc_pid" 2>/dev/null; then
    disc_end="did not end within 30 s"
    return 1
  fi
  wait "$disc_pid" || status=$?
  disc_pid=
  disc_end="ended with status $status"
  (( status == 0 )) || return 1
  exit_bytes=$(stat -c %s "$file")
  for _ in $(seq 100); do
    (( $(stat -c %s "$file") - exit_bytes >= seconds * 4 * rate )) && break
    sleep 0.1
  done
  kill -INT "$parec_pid"
  wait "$parec_pid" 2>/dev/null || true
  parec_pid=
  ended=$(date +%s.%N)
}

# The sound clients (pactl, parec, the programs; libpulse) keep their
# runtime files in a directory of their own under /tmp when there is no
# runtime directory, and leave it there: a run's goes in its scratch
# directory WORK instead.
use_scratch_runtime() {
  mkdir -m 700 "$1/runtime"
  export XDG_RUNTIME_DIR="$1/runtime"
}

# Removes a run's scratch directory WORK at the run's end, STATUS its exit
# status. KEEP=1 keeps it whole. A failed run with FAILED_RUNS_DIR set
# leaves there what it heard and logged (the recording, the disc's and the
# server's logs and the delays read from them, the track), for a look at
# what went wrong after the run; nothing else is kept.
remove_scratch() {
  local work=$1 status=$2 kept
  if [[ -n "${KEEP:-}" ]]; then
    echo "kept $work"
    return
  fi
  if (( status != 0 )) && [[ -n "${FAILED_RUNS_DIR:-}" ]]; then
    kept="$FAILED_RUNS_DIR/$(basename "$work")"
    mkdir -p "$kept"
    (cd "$work" && find . -maxdepth 3 -type f \( -name '*.raw' -o -name '*.log' -o -name '*.txt' \
      -o -name '*.mp3' \) -print0 | xargs -0r cp --parents -t "$kept") 2>/dev/null || true
    echo "what this run heard and logged: $kept"
  fi
  rm -rf "$work"
}
