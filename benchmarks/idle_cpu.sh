#!/usr/bin/env bash
# CPU an idle project window uses: the application opens a project of N scenes (default 3,
# see write_project.sh) in a private profile, is left alone until it has settled, and its
# CPU time is then read over a window of seconds, for the application and for its web engine
# processes, as a share of one core. Several builds are measured in turn, alternating, each
# run in its own profile:
#   tests/support/with-display.sh benchmarks/idle_cpu.sh [--scenes N] [--settle S] [--window W] \
#     [--runs R] NAME=APP [NAME=APP...]
set -euo pipefail

scenes=3
settle=30
window=30
runs=2
apps=()
while [ $# -gt 0 ]; do
  case "$1" in
    --scenes) scenes="$2"; shift 2 ;;
    --settle) settle="$2"; shift 2 ;;
    --window) window="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *=*) apps+=("$1"); shift ;;
    *) echo "idle_cpu: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ ${#apps[@]} -gt 0 ] || { echo "idle_cpu: name at least one NAME=APP" >&2; exit 2; }

# shellcheck source=write_project.sh
source "$(dirname "${BASH_SOURCE[0]}")/write_project.sh"

ticks_per_second=$(getconf CLK_TCK)

# A process and all its descendants.
family() {
  local pid="$1" child
  echo "$pid"
  for child in $(pgrep -P "$pid" || true); do family "$child"; done
}

# User and system clock ticks of one process, its threads included; 0 once it has gone.
ticks() {
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo 0
}

# Ticks of the web engine's processes (every descendant of the application).
engine_ticks() {
  local total=0 pid
  for pid in $(family "$1" | tail -n +2); do total=$((total + $(ticks "$pid"))); done
  echo "$total"
}

share() { awk -v t="$1" -v hz="$ticks_per_second" -v s="$2" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }

measure() {
  local name="$1" app="$2" profile pid app0 engine0 start app1 engine1 elapsed
  profile="$(mktemp -d)"
  write_project "$profile/Idle.kinora" "$scenes"
  (
    export HOME="$profile" XDG_CONFIG_HOME="$profile/.config" XDG_DATA_HOME="$profile/.local/share" \
      XDG_CACHE_HOME="$profile/.cache" XDG_STATE_HOME="$profile/.local/state"
    exec "$app" "$profile/Idle.kinora" >/dev/null 2>&1
  ) &
  pid=$!
  sleep "$settle"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "$name: the application ended before it settled" >&2
    rm -rf "$profile"
    return 1
  fi
  app0=$(ticks "$pid")
  engine0=$(engine_ticks "$pid")
  start=$(date +%s.%N)
  sleep "$window"
  app1=$(ticks "$pid")
  engine1=$(engine_ticks "$pid")
  elapsed=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$profile"
  echo "$name: idle CPU over ${window} s, % of one core: application $(share $((app1 - app0)) "$elapsed")," \
    "web engine processes $(share $((engine1 - engine0)) "$elapsed")," \
    "together $(share $((app1 - app0 + engine1 - engine0)) "$elapsed"); load $(cut -d' ' -f1 /proc/loadavg)"
}

for ((run = 1; run <= runs; run++)); do
  for entry in "${apps[@]}"; do
    measure "${entry%%=*}" "${entry#*=}"
  done
done
