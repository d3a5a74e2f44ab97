#!/usr/bin/env bash
# Installs what building, running and testing need, and nothing that is already there.
# Safe to run again: with everything present it only checks and returns.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev
  qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev
  qt6-multimedia-dev qt6-svg-dev qt6-websockets-dev qt6-image-formats-plugins
  # FFmpeg (Debian's build carries libx264, libx265 and prores_ks) and its command line for comparisons
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  # X11 capture
  libxcb1-dev libxcb-randr0-dev libxcb-shm0-dev libxcb-composite0-dev libxcb-xfixes0-dev
  libxcb-xinput-dev libxcb-xtest0-dev libxcb-image0-dev libxcb-ewmh-dev libxcb-icccm4-dev
  # signatures of update packages
  libsodium-dev
  # minified copies of the page's three.js builds (the package ships readable ones only)
  esbuild
  # virtual display for tests, a small window manager for capture tests, fonts for the page (the
  # URW families come from two makers, which the font list's test needs)
  xvfb xauth openbox x11-utils fonts-dejavu-core fonts-urw-base35
  # a private sound server with a null sink for tests of the audio output
  pulseaudio
  # locale sources, from which the label tests build a comma-decimal locale of their own
  locales
  # the validators of the installed desktop entry and AppStream metainfo
  desktop-file-utils appstream
  # QtTest hands a crashing test to gdb, which prints every thread's stack into the test's log
  gdb
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Node.js may come from elsewhere than Debian; only its absence matters.
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs); fi
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Page libraries, pinned by package-lock.json. Reinstall only when the lock changed.
stamp="$here/node_modules/.install-stamp"
lock_sum="$(sha256sum "$here/package-lock.json" | cut -d' ' -f1)"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$lock_sum" ]; then
  echo "install-deps: installing page libraries"
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
  echo "$lock_sum" > "$stamp"
fi
