#!/usr/bin/env bash
# Sourced by the benchmark scripts that open a project.
# A project package of N scenes at 1920x1080.
write_project() {
  local package="$1" count="$2" i
  mkdir -p "$package/assets"
  {
    printf '{"formatVersion": 2, "dependencies": {"assets": [], "external": []}, "name": "Memory %d scenes", "width": 1920, "height": 1080, "fps": 30, "scenes": [' "$count"
    for ((i = 0; i < count; i++)); do
      [ "$i" -eq 0 ] || printf ','
      printf '{"id": "6F9619FF-8B86-D011-B42D-%012X", "label": "Scene %d", "duration": 3,' "$((i + 1))" "$((i + 1))"
      printf ' "backgroundColor": "#%06X", "elements": [' "$((0x203040 + i * 0x080808))"
      printf '{"id": "00000001-AAAA-4BBB-8CCC-%012X", "kind": "text", "key": "pw-text-%08X", "name": "Title",' \
        "$((i + 1))" "$((i + 1))"
      printf ' "text": "Scene %d title", "fontSize": 96, "color": "#FFFFFF", "x": 960, "y": 540, "isAuthored": true}]}' \
        "$((i + 1))"
    done
    printf ']}\n'
  } >"$package/project.json"
}
