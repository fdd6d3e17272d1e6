#!/usr/bin/env bash
# A DAW's own automation: Ardour's headless Lua tool (tests/ardour/automation.lua)
# makes a session on its dummy backend with the plugin, in the format named by
# QV_FORMAT (LV2 or VST3), on a stereo track, every random degradation off as
# in the LV2 playing test. Each continuous control is stepped across its range
# and back by an automation lane of Ardour's, one bounce a control, and must be
# heard without a click: the bounce high-passed at 3 kHz (fourth-order
# Butterworth) peaks at most -60 dBFS in the 200 ms after each step, or, for a
# control whose sound itself reaches above 3 kHz, at most 1 dB over the louder
# of its two settings held, each in a bounce of its own without a step. Each
# moved bounce must be finite and not silent, and depart from the one held at
# the first setting no sooner than the first step is heard and before the
# second: the lane moved that control, where it was drawn. And the dummy
# backend's clicks, recorded and bounced at Mix 0, must come out on the frames
# they were recorded on, bit for bit: the plugin delays its dry by the latency
# it reports, and Ardour takes that off again.
. "$(dirname "$0")/common.sh"
deadline 130
ardour_plugin

# The tone to listen through is not the dummy backend's "Sine Wave": that is
# -18 dBFS, and each channel's period is drawn at random, between 5 and 2404
# frames, every time the engine starts. Runs here drew 22 and 37 Hz, 45 and
# 26 Hz, whose takes were -147 dBFS above 3 kHz; but one run in a few dozen
# would draw a tone of its own near or above 3 kHz. A Lua processor of the
# check's own (tests/ardour/sine.lua) plays a tone at -6 dBFS in its place,
# as the playing test does, at 203 Hz rather than its 200: 200 Hz repeats
# every 5 ms, and so do the stutters and dropouts at round rates, which then
# meet the tone at one phase only, so that the settings held show one edge
# of theirs and the first event after a step another. Through the clean
# settings, at the plugin's default Output Gain, the tone leaves -107 dBFS
# above 3 kHz, the 16-bit word length's own noise.
sine="Quorvanelith Test Sine"
mkdir -p "$HOME/.config/ardour7/scripts"
cp "$(dirname "$0")/sine.lua" "$HOME/.config/ardour7/scripts/"

# Controls by index among the plugin's (the core's order, in every format):
# every degradation that draws at random off, the filters at their widest.
clean=0=0,4=0,6=0,7=0,10=0,11=0,13=0,16=0,17=0,8=16,9=1,21=20000,22=20

# Every continuous control across its range and back, as the playing test
# steps it: name, index, the value held, the value stepped to, whether the
# ceiling is flat or the held settings' own sound ("held"), and what the
# control needs around it to be heard. A rate is taken when the next event
# is drawn, so it is held at its fast end, where the step is heard at once.
# Pitch Drift's own sound reaches above 3 kHz: each time the drift sets out
# for a new target, every 250 ms, it peaks at about -53 dBFS there at 1, and
# once at about -62 dBFS on its way back after a step to 0 (the playing
# test's window, 200 ms after its step, ends before the drift's first new
# target).
controls=(
  "Stutter Amount|0|0|1|held|"
  "Stutter Rate|1|20|0.1|held|0=1"
  "Stutter Length|2|10|500|held|0=1"
  "Warble Depth|4|0|15|flat|"
  "Warble Rate|5|0.05|8|flat|4=3"
  "Flutter Amount|6|0|1|held|"
  "Pitch Drift|7|0|1|held|"
  "Bitcrush Bits|8|16|1|held|"
  "Noise Floor|10|0|1|held|"
  "Crackle Density|11|0|200|held|"
  "Crackle Intensity|12|0|1|held|11=200"
  "Dropout Amount|13|0|1|held|"
  "Dropout Rate|14|20|0.5|held|13=1"
  "Dropout Length|15|5|300|held|13=1"
  "Distortion Drive|16|0|1|held|"
  "Ghost Echo Mix|17|0|1|flat|"
  "Ghost Echo Time|18|50|1500|flat|17=0.25"
  "Ghost Echo Feedback|19|0|0.95|flat|17=0.25"
  "Ghost Echo Darken|20|0|1|flat|17=0.25"
  "Lowpass Muffle|21|20000|200|flat|"
  "Highpass Rumble|22|20|2000|flat|"
  "Mix|23|1|0|flat|"
  "Output Gain|24|2|0|flat|"
)

# Ardour bounces in cycles of 8192 frames. It splits an LV2's cycle at each
# point of a lane, while a VST3 hears a point anywhere in a cycle from the
# cycle's start: steps drawn on that grid come at their frame in both.
cycle=8192
up=$((12 * cycle)) down=$((24 * cycle)) length=$((36 * cycle))
# Ardour plays a lane to the plugin at the frame the plugin takes in, and
# takes the plugin's latency (the tape's 8 ms, 384 frames at 48 kHz) off its
# output: a step drawn at frame F is heard in the bounce from F - 384 (in
# LV2, which hears it a frame after the point, from the next frame of the
# plugin's 32-frame grid on).
latency=384
heard_up=$((up - latency)) heard_down=$((down - latency))
after=9600 # 200 ms
# The held settings are measured from 1.2 s into their bounces, once the
# tone's echoes through the default feedback have built up to within 0.1 dB
# of their level.
settled=57600

steps=()
for row in "${controls[@]}"; do
  IFS='|' read -r _ index from to _ around <<<"$row"
  steps+=("$index:$from:$to${around:+:$around}")
done
session="$QV_WORK/session"
bounded 100 ardour7-lua "$(dirname "$0")/automation.lua" "$session" "$QV_FORMAT" "$name" "$sine" "$clean" \
  "$up,$down,$length" "${steps[@]}" >ardour.log 2>&1 ||
  { cat ardour.log >&2; fail "ardour7-lua failed to automate and bounce"; finish; }
if [ "$(grep -c '^bounced ' ardour.log)" -ne $((1 + 3 * ${#controls[@]})) ]; then
  cat ardour.log >&2
  fail "the session bounced less than it was asked to"
  finish
fi

takes_of "$session"

if stereo Take1_T-1 && stereo dry; then
  if "$QV_WAV_TOOL" alive Take1_T-1.wav && "$QV_WAV_TOOL" same dry.wav Take1_T-1.wav; then
    echo "ok: $QV_FORMAT, at Mix 0 the bounce is the recorded clicks, each on its frame"
  else
    fail "$QV_FORMAT: at Mix 0 the bounce is not the recorded clicks, each on its frame"
  fi
fi

for row in "${controls[@]}"; do
  IFS='|' read -r label index from to ceiling around <<<"$row"
  if ! grep -qx "control $index $label" ardour.log; then
    fail "$QV_FORMAT: Ardour's parameter $index is not $label"
    continue
  fi
  stereo "held-$index" || continue
  stereo "still-$index" || continue
  stereo "moved-$index" || continue
  if ! { "$QV_WAV_TOOL" alive "still-$index.wav" && "$QV_WAV_TOOL" alive "moved-$index.wav" "still-$index.wav"; }; then
    fail "$QV_FORMAT, $label: the bounces are not a signal that moved"
    continue
  fi
  if ! departs=$("$QV_WAV_TOOL" departs "still-$index.wav" "moved-$index.wav"); then
    fail "$QV_FORMAT, $label: the step moved nothing"
    continue
  fi
  # The setting held at TO may be silence (no output gain), but clicks
  # refuses a bounce that is not finite.
  if ! stepped=$("$QV_WAV_TOOL" clicks "moved-$index.wav" "$heard_up" $((heard_up + after)) \
    "$heard_down" $((heard_down + after))) ||
    ! held_from=$("$QV_WAV_TOOL" clicks "still-$index.wav" "$settled" "$length") ||
    ! held_to=$("$QV_WAV_TOOL" clicks "held-$index.wav" "$settled" "$length"); then
    fail "$QV_FORMAT, $label: cannot measure the bounces"
    continue
  fi
  if ! awk -v format="$QV_FORMAT" -v label="$label" -v from="$from" -v to="$to" -v kind="$ceiling" \
    -v heard="$((departs - heard_up))" -v until="$((heard_down - heard_up))" -v stepped="$stepped" \
    -v held_from="$held_from" -v held_to="$held_to" 'BEGIN {
      split(stepped, peak, "\n")
      held = held_from > held_to ? held_from : held_to
      ceiling = kind == "flat" ? -60 : held + 1
      ok = heard >= 0 && heard < until && peak[1] <= ceiling && peak[2] <= ceiling
      printf "%s %-19s %5s to %-5s and back: heard %6.1f ms after its point, %6.1f and %6.1f dBFS after the steps, held %6.1f, ceiling %6.1f dBFS: %s\n",
        format, label, from, to, heard / 48, peak[1], peak[2], held, ceiling, ok ? "ok" : "FAIL"
      exit !ok
    }'; then
    fail "$QV_FORMAT, $label: a click, or the step not heard where it was drawn"
  fi
done
finish
