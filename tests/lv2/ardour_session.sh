#!/usr/bin/env bash
# A DAW: Ardour's headless Lua session tool creates a session on its dummy
# backend, records its sine-wave input on a stereo track with the plugin on
# it, and bounces the recording through the track's processing. The bounced
# audio must be finite, not silent, and not the dry recording.
. "$(dirname "$0")/common.sh"
deadline 120

# Ardour keeps its configuration and plugin cache under HOME.
export HOME="$QV_WORK/home"
mkdir -p "$HOME"
bounded 90 ardour7-lua "$(dirname "$0")/ardour_session.lua" "$QV_WORK/session" "$URI" >ardour.log 2>&1 ||
  { cat ardour.log >&2; fail "ardour7-lua failed"; finish; }
grep -q '^bounced$' ardour.log || { cat ardour.log >&2; fail "the session bounced nothing"; finish; }

files="$QV_WORK/session/interchange/session/audiofiles"
for channel in L R; do
  bounced=$(ls "$files"/bounced*%"$channel".wav 2>/dev/null | head -n 1)
  dry=$(ls "$files"/Take*%"$channel".wav 2>/dev/null | head -n 1)
  if [ -z "$bounced" ] || [ -z "$dry" ]; then
    ls -R "$QV_WORK/session" >&2
    fail "no recording or bounce of channel $channel"
  elif "$QV_WAV_TOOL" alive "$dry" && "$QV_WAV_TOOL" alive "$bounced" "$dry"; then
    echo "ok: channel $channel"
  else
    fail "channel $channel: the bounce is not the processed recording"
  fi
done
finish
