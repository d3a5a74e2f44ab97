#!/usr/bin/env bash
# The start benchmark times the first frame a window draws, not the X server's fill of a window
# that has a background colour: for a window drawn 1.5 s after it is mapped, "painted" comes at
# least half a second after "mapped". A bare Qt window is still seen painted.
#   first_window_probe.sh BIN_DIR SLOW_WINDOW_PROGRAM
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="$(BIN="$1" "$here/../../benchmarks/first_window.sh" --runs 1 slow="$2")"
echo "$out"
# A run's line: NAME mapped SECONDS painted SECONDS load LOAD
echo "$out" | awk '
  $1 == "slow" && $2 == "mapped" { slow = 1; if ($3 <= 0 || $5 - $3 < 0.5) { print "slow: painted too soon after mapped"; bad = 1 } }
  $1 == "bare" && $2 == "mapped" { bare = 1; if ($5 <= 0) { print "bare: never painted"; bad = 1 } }
  END { if (!slow || !bare) { print "a run is missing"; bad = 1 } exit bad }'
