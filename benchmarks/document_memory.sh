#!/usr/bin/env bash
# Resident memory of the application with its new untitled document, sampled at the given
# seconds after start (default 10 30 60): the whole process (the web engine's GL work runs in
# it), its anonymous part, its largest single mapping, and the web engine's child processes.
# With --scenes N it opens a project of N scenes instead (3 s each, each its own background
# colour and one text), written into the private profile it runs under. Needs an X display:
#   tests/support/with-display.sh benchmarks/document_memory.sh build/bin/plinkwave-kinora [--scenes N] [seconds...]
set -euo pipefail
app="$1"
shift
scenes=0
if [ "${1:-}" = "--scenes" ]; then
  scenes="$2"
  shift 2
fi
marks=("$@")
[ ${#marks[@]} -gt 0 ] || marks=(10 30 60)

profile="$(mktemp -d)"
export HOME="$profile" XDG_CONFIG_HOME="$profile/.config" XDG_DATA_HOME="$profile/.local/share" \
  XDG_CACHE_HOME="$profile/.cache" XDG_STATE_HOME="$profile/.local/state"

# shellcheck source=write_project.sh
source "$(dirname "${BASH_SOURCE[0]}")/write_project.sh"

args=()
if [ "$scenes" -gt 0 ]; then
  write_project "$profile/Memory.kinora" "$scenes"
  args=("$profile/Memory.kinora")
fi

"$app" "${args[@]}" >/dev/null 2>&1 &
pid=$!
cleanup() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$profile"
}
trap cleanup EXIT

mib() { awk -v key="$1" '$1 == key ":" { print int($2 / 1024) }' "/proc/$2/status"; }
what="new document"
[ "$scenes" -eq 0 ] || what="$scenes scenes"
started=$(date +%s)
for mark in "${marks[@]}"; do
  while [ $(($(date +%s) - started)) -lt "$mark" ]; do sleep 0.2; done
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "$what: the application ended before ${mark} s" >&2
    exit 1
  fi
  largest=$(awk '/^Rss:/ { if ($2 > m) m = $2 } END { print int(m / 1024) }' "/proc/$pid/smaps")
  children=0
  for child in $(pgrep -P "$pid" || true); do children=$((children + $(mib VmRSS "$child"))); done
  echo "$what, ${mark} s: resident $(mib VmRSS "$pid") MiB (anonymous $(mib RssAnon "$pid"), largest mapping ${largest})," \
    "web engine processes ${children} MiB; load $(cut -d' ' -f1 /proc/loadavg)"
done
