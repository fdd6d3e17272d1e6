#!/usr/bin/env bash
# Draws what each factory preset does to a piece of music: one spectrogram of
# the dry fixture, and one per preset with the dry fixture above and the same
# fixture through the preset below, on the same time axis.
#
#   docs/make-spectrograms.sh BUILD_DIR [IMAGE_DIR]
#
# BUILD_DIR is a finished build (it builds nothing): its quorvanelith-render
# renders, and its reference-mix, when it has one, writes the fixture; without
# it the fixture is the render tool's demo phrase, rendered dry. IMAGE_DIR
# defaults to docs/images beside this script. Needs sox and ffmpeg (Debian
# packages sox and ffmpeg). The same build gives the same images: every
# render is deterministic, and nothing here dithers or reads the clock.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 || $1 == -h || $1 == --help ]]; then
    echo "usage: $0 BUILD_DIR [IMAGE_DIR]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
images=${2:-"$(cd "$(dirname "$0")" && pwd)/images"}
render="$build/quorvanelith-render"
[[ -x $render ]] || { echo "$0: no $render; build the project first" >&2; exit 1; }
for tool in sox ffmpeg; do
    command -v "$tool" >/dev/null || { echo "$0: needs $tool (Debian package $tool)" >&2; exit 1; }
done

# The same tail for every preset, so that the panes of every image share one
# time axis; two seconds show an echo ringing out without drowning the music.
tail_seconds=2
width=480          # pixels of time axis
pane_height=129    # pixels per pane; sox is fastest at 2^n + 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$images"

if [[ -x $build/reference-mix ]]; then
    "$build/reference-mix" "$work/dry.wav"
    fixture="the reference mix"
else
    "$render" --demo "$work/dry.wav" --tail 0 --set "Mix=0" 2>/dev/null
    fixture="the demo phrase"
fi

# Both channels to one at -18 dB: sox reads float samples beyond full scale
# clipped, and the module's output reaches +-4, so 0.125 * (left + right) keeps
# every sample within it. The legend's dBFS are those of this mono mix.
mono() {
    ffmpeg -nostdin -v error -y -i "$1" -af "pan=mono|c0=0.125*c0+0.125*c1" -c:a pcm_f32le "$2"
}

mono "$work/dry.wav" "$work/dry-mono.wav"
sox -V1 -D "$work/dry-mono.wav" "$work/dry-padded.wav" pad 0 "$tail_seconds"
sox -V1 "$work/dry-mono.wav" -n spectrogram -x "$width" -y "$pane_height" \
    -t "Dry input: $fixture" -c "mono mix at -18 dB" -o "$images/dry.png"
echo "$images/dry.png"

# "Name   character" per line; the name ends at the first run of two spaces.
"$render" --presets | sed 's/  .*//' | while IFS= read -r name; do
    slug=$(printf '%s' "$name" | tr '[:upper:] ' '[:lower:]-')
    "$render" "$work/dry.wav" "$work/wet.wav" --preset "$name" --tail "$tail_seconds" 2>/dev/null
    mono "$work/wet.wav" "$work/wet-mono.wav"
    sox -V1 -D -M "$work/dry-padded.wav" "$work/wet-mono.wav" "$work/pair.wav"
    sox -V1 "$work/pair.wav" -n spectrogram -x "$width" -y "$pane_height" \
        -t "$name" -c "top: $fixture, dry; bottom: through the preset (mono mix at -18 dB)" \
        -o "$images/$slug.png"
    echo "$images/$slug.png"
done
