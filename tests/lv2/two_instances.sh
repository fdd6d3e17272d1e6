#!/usr/bin/env bash
# Two instances with different settings in one host process, each of which
# must render what it renders alone (the exported library's output for its
# settings): an ffmpeg filter graph with two lv2 filters, and a GStreamer
# pipeline whose two branches run on two threads, in blocks of 256 frames.
. "$(dirname "$0")/common.sh"
deadline 120

"$QV_WAV_TOOL" signal in.wav 44100 110250
first='Stutter Amount=1;Bitcrush Bits=6.5;Ghost Echo Feedback=0.9'
second='Mix=0.5;Sample Hold=4;Dropout Amount=1;Warble Depth=12'
reference first.wav in.wav "$(played "$first")"
reference second.wav in.wav "$(played "$second")"

# controls SETTINGS SEPARATOR FORMAT: the settings in a host's own syntax.
controls() {
  local symbol value out=''
  while read -r symbol value; do
    [ -n "$symbol" ] && out+="${out:+$2}$(printf "$3" "$symbol" "$value")"
  done < <(symbols "$1")
  printf '%s' "$out"
}

uri=${URI//:/\\\\:}
bounded 60 ffmpeg -nostdin -hide_banner -loglevel error -y -i in.wav -filter_complex \
  "[0:a]asplit=2[x][y];[x]lv2=p=$uri:c=$(controls "$first" '|' '%s=%s')[a];[y]lv2=p=$uri:c=$(controls "$second" '|' '%s=%s')[b]" \
  -map '[a]' -c:a pcm_f32le ffmpeg-first.wav -map '[b]' -c:a pcm_f32le ffmpeg-second.wav >ffmpeg.log 2>&1 ||
  { cat ffmpeg.log >&2; fail "ffmpeg failed"; }

# GStreamer names the element after the URI and each property after a port
# symbol with '-' for '_'. Its plugin registry is kept in the check's folder.
export GST_REGISTRY="$QV_WORK/gst-registry.bin"
element=${URI//:/-}
read -ra first_gst <<<"$(controls "$first" ' ' '%s=%s' | tr _ -)"
read -ra second_gst <<<"$(controls "$second" ' ' '%s=%s' | tr _ -)"
bounded 60 gst-launch-1.0 -q filesrc location=in.wav ! wavparse ! audioconvert \
  ! audiobuffersplit output-buffer-duration=256/44100 ! tee name=split \
  split. ! queue ! "$element" "${first_gst[@]}" ! audioconvert ! wavenc ! filesink location=gst-first.wav \
  split. ! queue ! "$element" "${second_gst[@]}" ! audioconvert ! wavenc ! filesink location=gst-second.wav \
  >gst.log 2>&1 || { cat gst.log >&2; fail "gst-launch-1.0 failed"; }

for host in ffmpeg gst; do
  for which in first second; do
    if "$QV_WAV_TOOL" same "$host-$which.wav" "$which.wav"; then
      echo "ok: $host, $which instance"
    else
      fail "$host: the $which instance does not render what it renders alone"
    fi
  done
done
finish
