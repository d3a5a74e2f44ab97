#!/usr/bin/env bash
# Runs one test under a private virtual X server, so tests that need a display can
# run in parallel without sharing one. Xvfb picks a free display number itself.
set -euo pipefail

tmp="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

mkfifo "$tmp/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset +extension GLX +extension RANDR \
  3>"$tmp/displayfd" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
display=""
# A busy machine may take a long while to start the server; one that ends early closes the
# pipe, and the read gives up at once.
if ! read -r -t 180 display <"$tmp/displayfd"; then
  echo "with-display: Xvfb did not start" >&2
  cat "$tmp/xvfb.log" >&2
  exit 1
fi

export DISPLAY=":$display"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

"$@"
