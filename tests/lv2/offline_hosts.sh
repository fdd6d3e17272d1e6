#!/usr/bin/env bash
# Offline hosts render a stereo file through the plugin. Each row of the
# table below (host, host block size, settings) must give, bit for bit, the
# exported library's output for the file at its rate with a largest block of
# 512, processing blocks of 512, at the plugin's defaults under the settings:
# the plugin sounds the same whatever the host and its buffer size. lv2apply always runs one frame at a time; ffmpeg gets
# its blocks cut by asetnsamples. A factory preset loaded by lv2file -P must
# give the output of the same values set one by one.
. "$(dirname "$0")/common.sh"
deadline 240

# Over 1.8 s, so that the delay ring wraps: its length depends on the
# largest block the engine was initialised with.
"$QV_WAV_TOOL" signal in.wav 44100 110250

busy='Stutter Amount=1;Stutter Rate=12;Stutter Repeats=5;Dropout Amount=1;Dropout Rate=20;Dropout Length=40'
busy+=';Crackle Density=200;Noise Floor=0.3;Bitcrush Bits=6.5;Sample Hold=3;Distortion Drive=0.7'
busy+=';Warble Depth=15;Flutter Amount=1;Ghost Echo Time=90;Ghost Echo Feedback=0.9;Mix=0.85'
declare -A settings=([defaults]='' [busy]="$busy" [crushed]='Bitcrush Bits=4;Sample Hold=8;Lowpass Muffle=3000')

# host block settings
table='
lv2file 1 busy
lv2file 256 defaults
lv2file 256 busy
lv2file 4096 crushed
lv2file 4096 busy
lv2apply 1 defaults
lv2apply 1 crushed
ffmpeg 1 crushed
ffmpeg 256 busy
ffmpeg 4096 defaults
ffmpeg 4096 busy
'

# host_render HOST BLOCK OUT SETTINGS
host_render() {
  local host=$1 block=$2 out=$3 symbol value args=() controls=''
  while read -r symbol value; do
    [ -n "$symbol" ] || continue
    case $host in
      lv2file) args+=(-p "$symbol:$value") ;;
      lv2apply) args+=(-c "$symbol" "$value") ;;
      ffmpeg) controls+="${controls:+|}$symbol=$value" ;;
    esac
  done < <(symbols "$4")
  case $host in
    lv2file) bounded 60 lv2file --ignore-clipping -b "$block" -i in.wav -o "$out" "${args[@]}" "$URI" ;;
    lv2apply) bounded 60 lv2apply -i in.wav -o "$out" "${args[@]}" "$URI" ;;
    ffmpeg)
      # The filter graph's own syntax wants each ':' of the URI escaped twice.
      bounded 60 ffmpeg -nostdin -hide_banner -loglevel error -y -i in.wav \
        -af "asetnsamples=n=$block:p=0,lv2=p=${URI//:/\\\\:}${controls:+:c=$controls}" -c:a pcm_f32le "$out" ;;
  esac
}

for name in "${!settings[@]}"; do
  reference "reference-$name.wav" in.wav "$(played "${settings[$name]}")"
done

while read -r host block name; do
  [ -n "$host" ] || continue
  out="$host-$block-$name.wav"
  if ! host_render "$host" "$block" "$out" "${settings[$name]}" >"$out.log" 2>&1; then
    cat "$out.log" >&2
    fail "$host, blocks of $block, $name: the host failed"
  elif ! "$QV_WAV_TOOL" same "$out" "reference-$name.wav"; then
    fail "$host, blocks of $block, $name: not the library's output"
  else
    echo "ok: $host, blocks of $block, $name"
  fi
done <<<"$table"

# A seed is the render tool's --seed: an offline render matches the plugin
# on a track with that seed.
for seed in 1 65535; do
  out="lv2file-seed-$seed.wav"
  reference "reference-seed-$seed.wav" in.wav "$(played "$busy")" --seed "$seed"
  if ! host_render lv2file 256 "$out" "$busy;Seed=$seed" >"$out.log" 2>&1; then
    cat "$out.log" >&2
    fail "lv2file, seed $seed: the host failed"
  elif ! "$QV_WAV_TOOL" same "$out" "reference-seed-$seed.wav"; then
    fail "lv2file, seed $seed: not the render tool's output with --seed $seed"
  elif "$QV_WAV_TOOL" same "$out" reference-busy.wav 2>/dev/null; then
    fail "lv2file, seed $seed: the same as the module's own seed"
  else
    echo "ok: lv2file, seed $seed"
  fi
done

# Each factory preset, loaded by the host by its name, against its values
# given one by one, and both against the library with the preset file.
for file in "$QV_PRESETS"/*.preset; do
  label=$(sed -n 's/^# name: *//p' "$file" | head -n 1)
  values=$(sed -e 's/#.*//' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*=[[:space:]]*/=/' -e 's/[[:space:]]*$//' \
    "$file" | grep '=' | paste -sd ';' -)
  slug=$(basename "$file" .preset)
  bounded 60 lv2file --ignore-clipping -b 4096 -i in.wav -o "preset-$slug.wav" -P "$label" "$URI" \
    >"preset-$slug.log" 2>&1 || { cat "preset-$slug.log" >&2; fail "lv2file -P \"$label\" failed"; continue; }
  host_render lv2file 4096 "explicit-$slug.wav" "$values" >"explicit-$slug.log" 2>&1 ||
    { cat "explicit-$slug.log" >&2; fail "lv2file with the values of $label failed"; continue; }
  reference "reference-$slug.wav" in.wav '' --preset "$file"
  if "$QV_WAV_TOOL" same "preset-$slug.wav" "explicit-$slug.wav" &&
     "$QV_WAV_TOOL" same "preset-$slug.wav" "reference-$slug.wav"; then
    echo "ok: preset $label"
  else
    fail "preset $label: not the output of its values"
  fi
done
finish
