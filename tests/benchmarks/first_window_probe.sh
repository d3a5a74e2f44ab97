#!/usr/bin/env bash
# The start benchmark's probe times the first frame a window draws, not the X server's fill of a
# window that has a background colour: for a window whose program draws only when told, the probe
# says "mapped" and nothing of "painted" until the program is told, and then both. A bare Qt
# window is still seen painted.
#   first_window_probe.sh BIN_DIR SLOW_WINDOW_PROGRAM
set -euo pipefail

bin="$1"
slow="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tmp="$(mktemp -d)"
xvfb=""
probe=""
cleanup() {
  [ -n "$probe" ] && kill "$probe" 2>/dev/null || true
  [ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }
  rm -rf "$tmp"
}
trap cleanup EXIT

# A display of its own with a black root and no window manager, as the benchmark has.
mkfifo "$tmp/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -br -nolisten tcp +extension GLX +extension RANDR \
  3>"$tmp/displayfd" 2>"$tmp/xvfb.log" &
xvfb=$!
read -r -t 20 display <"$tmp/displayfd" || { echo "Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# The slow window reads its go-ahead from `release`; the probe's lines come through `lines`.
mkfifo "$tmp/release" "$tmp/lines"
exec 4<>"$tmp/release"
"$here/../support/with-profile.sh" "$bin/first_window_probe" "$slow" <"$tmp/release" >"$tmp/lines" &
probe=$!
exec 5<"$tmp/lines"

read -r -t 60 -u 5 first || { echo "the probe said nothing of the window" >&2; exit 1; }
echo "$first"
case "$first" in
  *painted*) echo "painted before the window was drawn" >&2; exit 1 ;;
  mapped*) ;;
  *) echo "unexpected: $first" >&2; exit 1 ;;
esac
echo go >&4
read -r -t 60 -u 5 last || { echo "the probe never saw the window drawn" >&2; exit 1; }
echo "$last"
awk '{ exit !($1 == "mapped" && $3 == "painted" && $4 > $2) }' <<<"$last" \
  || { echo "painted is not after mapped" >&2; exit 1; }
wait "$probe" || { echo "the probe failed" >&2; exit 1; }
probe=""

bare="$("$here/../support/with-profile.sh" "$bin/first_window_probe" "$bin/bench_bare_window" | tail -n 1)"
echo "bare: $bare"
awk '{ exit !($3 == "painted" && $4 > 0) }' <<<"$bare" || { echo "the bare window was never seen painted" >&2; exit 1; }
