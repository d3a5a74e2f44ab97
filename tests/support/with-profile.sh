#!/usr/bin/env bash
# Runs a command (one test, or the whole suite in CI) as a user seen for the first time: a
# private, empty home and XDG folders that are removed when the command ends. No test reads or writes the real user's settings, caches,
# favourites, recordings or recent documents, nor what another test left behind.
set -euo pipefail

profile="$(mktemp -d "${TMPDIR:-/tmp}/kinora-profile.XXXXXX")"
cleanup() { rm -rf "$profile"; }
trap cleanup EXIT

mkdir -p "$profile/home" "$profile/config" "$profile/data" "$profile/cache" "$profile/state"
mkdir -m 0700 "$profile/runtime"
export HOME="$profile/home"
export XDG_CONFIG_HOME="$profile/config"
export XDG_DATA_HOME="$profile/data"
export XDG_CACHE_HOME="$profile/cache"
export XDG_STATE_HOME="$profile/state"
export XDG_RUNTIME_DIR="$profile/runtime"
# Folders shared between users stay as the system has them; the user's own document,
# picture and movie folders come from the private home.
unset XDG_DOCUMENTS_DIR XDG_PICTURES_DIR XDG_VIDEOS_DIR XDG_DOWNLOAD_DIR XDG_DESKTOP_DIR

# Not exec: the trap removes the profile once the command has ended.
"$@"
