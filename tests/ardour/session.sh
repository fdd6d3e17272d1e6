#!/usr/bin/env bash
# A DAW, twice: Ardour's headless Lua tool (tests/ardour/session.lua) makes a
# session on its dummy backend with the plugin, in the format named by
# QV_FORMAT (LV2 or VST3), on a stereo track with a factory preset loaded
# from Ardour's preset menu and some of its controls set after it, records
# the backend's sine wave and bounces the take through the track, once with
# the plugin running on from the recording as a user bounces, once from a
# fresh plugin; the session is saved and closed, then loaded by a fresh
# process, which bounces the take again. The running bounce must be finite,
# not silent and not the dry take in each channel; the fresh one the render
# tool's render of the take with the same settings as the plugins play it,
# moved by the latency Ardour compensates, bit for bit; the reopened
# session's must be the fresh one, bit for bit.
. "$(dirname "$0")/common.sh"
deadline 200

# Controls by index among the plugin's (the core's order, in every format)
# and the same by name for the library.
preset="Worn Cassette"
controls=(8=5 9=4 13=0.5 23=0.8)
settings='Bitcrush Bits=5;Sample Hold=4;Dropout Amount=0.5;Mix=0.8'

ardour_plugin

script="$(dirname "$0")/session.lua"
session="$QV_WORK/session"
bounded 90 ardour7-lua "$script" record "$session" "$QV_FORMAT" "$name" "$preset" "${controls[@]}" >record.log 2>&1 ||
  { cat record.log >&2; fail "ardour7-lua failed to record and bounce"; finish; }
grep -q '^bounced running$' record.log && grep -q '^bounced first$' record.log ||
  { cat record.log >&2; fail "the session bounced nothing"; finish; }
reopen "$script" "$session"

takes_of "$session"
stereo Take1_T-1 first again || finish
# Ardour compensates the latency the plugin reports (the tape's 8 ms, 384
# frames at 48 kHz): the bounce is the plugin's output from that frame on,
# and runs that far into the silence after the take.
latency=384
reference late.wav Take1_T-1.wav "$settings" --preset "$preset" --tail 0.008
"$QV_WAV_TOOL" skip late.wav "$latency" reference.wav || { fail "cannot take the latency off the reference"; finish; }

"$QV_WAV_TOOL" alive Take1_T-1.wav || fail "the recorded take is not a signal"
for channel in L R; do
  if "$QV_WAV_TOOL" alive "$files/Take1_T-1%$channel.wav" &&
    "$QV_WAV_TOOL" alive "$files/running%$channel.wav" "$files/Take1_T-1%$channel.wav"; then
    echo "ok: $QV_FORMAT, channel $channel of the running bounce is the processed take"
  else
    fail "$QV_FORMAT: channel $channel of the running bounce is not the processed take"
  fi
done
if "$QV_WAV_TOOL" alive first.wav Take1_T-1.wav && "$QV_WAV_TOOL" same first.wav reference.wav; then
  echo "ok: $QV_FORMAT, the bounce is the library's render of the take with the preset and the controls"
else
  fail "$QV_FORMAT: the bounce is not the library's render of the take with the preset and the controls"
fi
if "$QV_WAV_TOOL" same again.wav first.wav; then
  echo "ok: $QV_FORMAT, the reopened session bounces the same"
else
  fail "$QV_FORMAT: the reopened session bounces differently"
fi
finish
