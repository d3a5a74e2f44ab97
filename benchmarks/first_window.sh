#!/usr/bin/env bash
# Start to first window: each named application and a bare Qt window (bench_bare_window) are
# started in turn, alternating, each on a display of its own (Xvfb with a black root, no
# window manager) and in a private profile. first_window_probe times a run from the start
# until the first large window is mapped and painted, asking the X server. One line a run,
# with the load average, then the medians and each application's ratio to the bare window.
#   benchmarks/first_window.sh [--runs N] NAME=APP [NAME=APP...]
# e.g. benchmarks/first_window.sh --runs 6 main=/tmp/main/plinkwave-kinora new=build/bin/plinkwave-kinora
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bin="${BIN:-$here/../build/bin}"
runs=5
apps=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    *=*) apps+=("$1"); shift ;;
    *) echo "first_window: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ ${#apps[@]} -gt 0 ] || { echo "first_window: name at least one NAME=APP" >&2; exit 2; }
apps+=("bare=$bin/bench_bare_window")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

one_run() { # NAME APP
  local fifo="$work/display" display xvfb line
  rm -f "$fifo"; mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -br -nolisten tcp +extension GLX +extension RANDR \
    3>"$fifo" 2>/dev/null &
  xvfb=$!
  read -r -t 20 display <"$fifo"
  line=$(DISPLAY=":$display" QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --ignore-gpu-blocklist}" \
    "$here/../tests/support/with-profile.sh" "$bin/first_window_probe" "$2" 2>/dev/null | tail -n 1) || true
  kill "$xvfb"; wait "$xvfb" 2>/dev/null || true
  echo "$1 $line load $(cut -d' ' -f1 /proc/loadavg)" | tee -a "$work/runs"
}

for ((i = 0; i < runs; i++)); do
  for entry in "${apps[@]}"; do
    one_run "${entry%%=*}" "${entry#*=}"
  done
done

median() { sort -n | awk '{a[NR] = $1} END {if (NR % 2) print a[(NR + 1) / 2]; else printf "%.3f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
bare=$(awk '$1 == "bare" && $5 > 0 {print $5}' "$work/runs" | median)
for entry in "${apps[@]}"; do
  name="${entry%%=*}"
  painted=$(awk -v n="$name" '$1 == n && $5 > 0 {print $5}' "$work/runs" | median)
  mapped=$(awk -v n="$name" '$1 == n && $3 > 0 {print $3}' "$work/runs" | median)
  ratio=$(awk -v a="$painted" -v b="$bare" 'BEGIN {if (b > 0) printf "%.1f", a / b}')
  echo "median $name: mapped $mapped s, painted $painted s, ${ratio}x the bare window"
done
