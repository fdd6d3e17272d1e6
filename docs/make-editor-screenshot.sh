#!/usr/bin/env bash
# Draws the editor as a host shows it: the CLAP plugin's editor opened by the
# project's own test host on an X server of this script's own, at 100%,
# while a sine plays through it (so that the meters and the lamps show what
# the sound does), saved as a PNG.
#
#   docs/make-editor-screenshot.sh BUILD_DIR [IMAGE]
#
# BUILD_DIR is a finished Linux build (it builds nothing) with its editor and
# tests/editor/editor_host. IMAGE defaults to docs/images/editor.png beside
# this script. Needs Xvfb and ImageMagick (Debian packages xvfb,
# libgl1-mesa-dri and imagemagick). The meters catch the sound at one
# moment, so two runs differ in them; everything else is drawn the same.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 || $1 == -h || $1 == --help ]]; then
    echo "usage: $0 BUILD_DIR [IMAGE]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
image=${2:-"$(cd "$(dirname "$0")" && pwd)/images/editor.png"}
host="$build/tests/editor/editor_host"
plugin="$build/quorvanelith.clap"
for file in "$host" "$plugin"; do
    [[ -e $file ]] || { echo "$0: no $file; build the project first" >&2; exit 1; }
done
for tool in Xvfb import xwininfo; do
    command -v "$tool" >/dev/null || { echo "$0: needs $tool (Debian: xvfb, imagemagick, x11-utils)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
[[ -s $work/display ]] || { echo "$0: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

mkfifo "$work/in"
"$host" clap "$plugin" --open --audio on --title "Quorvanelith" <"$work/in" >"$work/out" 2>"$work/err" &
pids+=($!)
exec 4>"$work/in"
window=
for _ in $(seq 100); do
    window=$(awk '$1 == "window" { print $2; exit }' "$work/out")
    [[ -n $window ]] && grep -q '^opened ' "$work/out" && break
    sleep 0.05
done
[[ -n $window ]] || { cat "$work/err" >&2; echo "$0: the host showed no editor" >&2; exit 1; }
# Stutters and dropouts often enough that a lamp is likely lit, and time for
# the meters to show the sound.
echo "set stutter_amount 0.8" >&4
echo "set dropout_amount 0.3" >&4
sleep 2
geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
    /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { printf "%dx%d+%d+%d", w, h, x, y }')
mkdir -p "$(dirname "$image")"
import -window root -crop "$geometry" +repage "$image"
echo quit >&4
echo "$image: the editor, $geometry"
