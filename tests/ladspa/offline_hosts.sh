#!/usr/bin/env bash
# Command-line hosts render a stereo file through the LADSPA plugin, found
# through LADSPA_PATH in a folder that holds only it. ecasound and ffmpeg's
# ladspa filter keep float samples in and out: each must give, bit for bit,
# the exported library's output for the file (initialised with its rate and
# a largest block of 512, processing blocks of 512), at the defaults written
# out and with controls set. sox carries samples as 32-bit integers: on a
# 24-bit input, which enters exactly, it must give the library's float
# output as sox itself turns it into integers. GStreamer must load the
# plugin and play something finite, not silent and not the dry input.
. "$(dirname "$0")/../lv2/common.sh"
deadline 120

mkdir ladspa
ln -s "$QV_LADSPA" ladspa/quorvanelith.so
export LADSPA_PATH="$QV_WORK/ladspa"
# Hosts keep their settings and caches under HOME; GStreamer its registry.
export HOME="$QV_WORK/home" GST_REGISTRY="$QV_WORK/gst-registry.bin"
mkdir -p "$HOME"

# Every control in port order, as sox and ecasound take them: the exact
# defaults, then the seed and the enabled toggle. ecasound sets a control it
# is not given to 0, so every host is given every value.
defaults='0.3 4 120 3 3 0.6 0.15 0.1 16 1 0.05 20 0.4 0.02 3 60 0.2 0.25 380 0.35 0.55 20000 20 1 1 0 1'
busy='Stutter Amount=1;Stutter Repeats=5;Dropout Amount=0.5;Bitcrush Bits=6.5;Sample Hold=3'
busy+=';Ghost Echo Feedback=0.8;Lowpass Muffle=3000;Mix=0.8'
declare -A settings=([defaults]='' [busy]="$busy")

# The parameters' indices by display name, from the render tool's table.
declare -A index
while IFS=$'\t' read -r i name; do index[$name]=$i; done < <("$QV_RENDER" --list |
  sed -nE 's/^ *([0-9]+)  +(.*[^ ]) +[-0-9.e]+ +[-0-9.e]+ +[-0-9.e]+.*/\1\t\2/p')
[ "${#index[@]}" -eq 25 ] || { fail "the render tool lists ${#index[@]} parameters"; finish; }

# values SETTINGS: the 27 values in port order, the settings (by display
# name) over the defaults.
values() {
  local list pair
  read -r -a list <<<"$defaults"
  local IFS=';'
  for pair in $1; do
    [ -n "$pair" ] || continue
    list[${index[${pair%%=*}]}]=${pair#*=}
  done
  IFS=' '
  echo "${list[*]}"
}

# The input at a quarter of full scale: ecasound clips its float output to
# [-1, 1], and the busy settings stay below that only with room to spare.
"$QV_WAV_TOOL" signal loud.wav 44100 110250
bounded 30 sox -D loud.wav -e floating-point -b 32 in.wav vol 0.25
bounded 30 sox -D loud.wav -e signed-integer -b 24 in24.wav vol 0.25

for name in "${!settings[@]}"; do
  read -r -a v <<<"$(values "${settings[$name]}")"
  [ "${#v[@]}" -eq 27 ] || { fail "$name: ${#v[@]} values"; continue; }
  reference "reference-$name.wav" in.wav "${settings[$name]}"

  controls='' i=0
  for value in "${v[@]}"; do controls+="${controls:+|}c$i=$value"; i=$((i + 1)); done
  for host in ecasound ffmpeg; do
    out="$host-$name.wav"
    case $host in
      ecasound) bounded 60 ecasound -q -i in.wav -f:f32_le,2,44100 -o "$out" "-el:quorvanelith,$(IFS=,; echo "${v[*]}")" ;;
      ffmpeg) bounded 60 ffmpeg -nostdin -hide_banner -loglevel error -y -i in.wav \
        -af "ladspa=file=quorvanelith:plugin=quorvanelith:controls=$controls" -c:a pcm_f32le "$out" ;;
    esac >"$out.log" 2>&1 || { cat "$out.log" >&2; fail "$host, $name: the host failed"; continue; }
    if "$QV_WAV_TOOL" same "$out" "reference-$name.wav"; then
      echo "ok: $host, $name"
    else
      fail "$host, $name: not the library's output"
    fi
  done

  # sox: both sides turned into 32-bit integers by sox alone, compared as files.
  reference "reference24-$name.wav" in24.wav "${settings[$name]}"
  bounded 60 sox -D "reference24-$name.wav" -e signed-integer -b 32 "expected-sox-$name.wav" &&
    bounded 60 sox -D in24.wav -e signed-integer -b 32 "sox-$name.wav" ladspa quorvanelith quorvanelith "${v[@]}" \
      >"sox-$name.log" 2>&1 || { cat "sox-$name.log" >&2; fail "sox, $name: the host failed"; continue; }
  if cmp -s "sox-$name.wav" "expected-sox-$name.wav"; then
    echo "ok: sox, $name"
  else
    "$QV_WAV_TOOL" same "sox-$name.wav" "expected-sox-$name.wav" || true
    fail "sox, $name: not the library's output as sox stores it"
  fi
done

# sox and ffmpeg with no control given play the default hints: the effect,
# not the dry input.
bounded 60 sox in.wav sox-hints.wav ladspa quorvanelith quorvanelith >sox-hints.log 2>&1 ||
  { cat sox-hints.log >&2; fail "sox without controls failed"; }
"$QV_WAV_TOOL" alive sox-hints.wav in.wav && echo "ok: sox at the default hints" ||
  fail "sox at the default hints: not the effect"

# GStreamer shows the enabled toggle as a boolean that starts false,
# whatever its default hint says: it is set here.
element=ladspa-quorvanelith-so-quorvanelith
if ! bounded 60 gst-inspect-1.0 "$element" >gst-inspect.log 2>&1; then
  cat gst-inspect.log >&2
  fail "GStreamer has no element $element"
elif bounded 60 gst-launch-1.0 -q filesrc location=in.wav ! wavparse ! audioconvert ! \
    "$element" enabled=true bitcrush-bits=6 ! audioconvert ! audio/x-raw,format=F32LE ! wavenc ! \
    filesink location=gst.wav >gst.log 2>&1 && "$QV_WAV_TOOL" alive gst.wav in.wav; then
  echo "ok: GStreamer"
else
  cat gst.log >&2
  fail "GStreamer: no processed output"
fi
finish
