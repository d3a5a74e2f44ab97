#!/usr/bin/env bash
# Runs one test with a private PulseAudio server whose only output is a null sink, so the
# real audio output path runs without sound hardware and without touching the user's own
# sound server. The server, its socket and its state live in a private temporary folder
# that is removed, with the server, when the test ends.
set -euo pipefail

tmp="$(mktemp -d)"
chmod 0700 "$tmp"
pulse_pid=""
cleanup() {
  if [ -n "$pulse_pid" ]; then kill "$pulse_pid" 2>/dev/null || true; wait "$pulse_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -m 0700 "$tmp/home" "$tmp/runtime" "$tmp/state"
socket="$tmp/runtime/native"

# kinora_null_capture hears what is played into the null sink (a plain source, unlike the
# sink's monitor, which audio libraries tend to hide), for tests that check the sound itself.
# The null sink is loaded before the socket exists, so a client that finds the socket
# finds the sink too.
HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/home" \
PULSE_STATE_PATH="$tmp/state" PULSE_RUNTIME_PATH="$tmp/runtime" \
  pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disallow-exit \
    --disable-shm=yes --log-target=stderr --log-level=error \
    -L "module-null-sink sink_name=kinora_null rate=48000 channels=2" \
    -L "module-remap-source master=kinora_null.monitor source_name=kinora_null_capture" \
    -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
    2>"$tmp/pulse.log" &
pulse_pid=$!

for _ in $(seq 1 200); do
  [ -S "$socket" ] && break
  if ! kill -0 "$pulse_pid" 2>/dev/null; then
    echo "with-audio: PulseAudio did not start" >&2
    cat "$tmp/pulse.log" >&2
    exit 1
  fi
  sleep 0.05 # polls for the socket; gives up after 10 s

done
if [ ! -S "$socket" ]; then
  echo "with-audio: PulseAudio socket did not appear" >&2
  cat "$tmp/pulse.log" >&2
  exit 1
fi

export PULSE_SERVER="unix:$socket"
export PULSE_SINK=kinora_null
export PULSE_SOURCE=kinora_null_capture
# Clients look for a cookie and a client configuration under these; keep them private too.
export PULSE_COOKIE="$tmp/home/cookie"
export PULSE_CLIENTCONFIG="$tmp/home/client.conf"
echo "autospawn = no" >"$PULSE_CLIENTCONFIG"
"$@"
