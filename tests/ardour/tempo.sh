#!/usr/bin/env bash
# A DAW's tempo map: Ardour's headless Lua tool (tests/ardour/session.lua)
# makes a session at 127 BPM from its start, with the plugin, in the format
# named by QV_FORMAT, its echo on a dotted eighth and its stutter on triplet
# sixteenths of the song, records the backend's sine wave and bounces the
# take through the track, then reopens the saved session and bounces again.
# Both bounces must be the render tool's render of the take at that tempo
# (--tempo), moved by the latency Ardour compensates, bit for bit: the
# bounce plays the song from its start, and the session keeps the syncs.
. "$(dirname "$0")/common.sh"
deadline 200

# Controls by index among the plugin's: Stutter Amount, Stutter Repeats,
# Echo Sync (1/8D) and Stutter Sync (1/16T); and the same by name for the
# render tool. Ardour numbers a VST3's parameters in the core's order, an
# LV2's control ports in port order, outputs too: the syncs come after the
# latency and the four meters.
preset="Haunted Echo"
case $QV_FORMAT in
  LV2) controls=(0=0.9 3=2 32=9 33=6) ;;
  *) controls=(0=0.9 3=2 27=9 28=6) ;;
esac
settings='Stutter Amount=0.9;Stutter Repeats=2;Echo Sync=1/8D;Stutter Sync=1/16T'

ardour_plugin

script="$(dirname "$0")/session.lua"
session="$QV_WORK/session"
QV_TEMPO=127 bounded 90 ardour7-lua "$script" record "$session" "$QV_FORMAT" "$name" "$preset" "${controls[@]}" \
  >record.log 2>&1 || { cat record.log >&2; fail "ardour7-lua failed to record and bounce"; finish; }
grep -q '^tempo 127.000$' record.log || { cat record.log >&2; fail "the session's tempo is not 127 BPM"; finish; }
grep -q '^bounced first$' record.log || { cat record.log >&2; fail "the session bounced nothing"; finish; }
reopen "$script" "$session"

takes_of "$session"
stereo Take1_T-1 first again || finish
latency=384
reference late.wav Take1_T-1.wav "$settings" --preset "$preset" --tail 0.008 --tempo 127
"$QV_WAV_TOOL" skip late.wav "$latency" reference.wav || { fail "cannot take the latency off the reference"; finish; }
# The same without the syncs, which the bounce must not be.
reference late-free.wav Take1_T-1.wav 'Stutter Amount=0.9;Stutter Repeats=2' --preset "$preset" --tail 0.008
"$QV_WAV_TOOL" skip late-free.wav "$latency" free.wav || { fail "cannot take the latency off the reference"; finish; }

"$QV_WAV_TOOL" alive Take1_T-1.wav || fail "the recorded take is not a signal"
if "$QV_WAV_TOOL" same first.wav reference.wav && ! "$QV_WAV_TOOL" same first.wav free.wav 2>/dev/null; then
  echo "ok: $QV_FORMAT, the bounce at 127 BPM is the render at --tempo 127 with the syncs"
else
  fail "$QV_FORMAT: the bounce at 127 BPM is not the render at --tempo 127 with the syncs"
fi
if "$QV_WAV_TOOL" same again.wav first.wav; then
  echo "ok: $QV_FORMAT, the reopened session bounces the same"
else
  fail "$QV_FORMAT: the reopened session bounces differently"
fi
finish
