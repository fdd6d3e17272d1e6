#!/usr/bin/env bash
# A live host's tempo: jalv under a JACK server with its dummy driver, and
# jack_transport as the timebase master at 127 BPM, rolling. jalv tells the
# plugin the tempo as time:Position; with Echo Sync on a dotted eighth, the
# echo is that note at 127 BPM (354.33 ms). One recorder takes the plugin's
# input (jack-play's, which resamples) and its output side by side, and the
# output must be the render tool's render of that input at --tempo 127, bit
# for bit, from the frame on which jalv started the plugin: the recorder
# starts first, the frame is one of its cycles' starts before the transport
# rolled, and the engine's ring, whose phase is in the bits, tells which.
. "$(dirname "$0")/common.sh"
deadline 50

"$QV_WAV_TOOL" signal in.wav 48000 96000

start_jackd tempo

# The timebase master stays up, fed by a FIFO, for as long as the check runs.
mkfifo transport
jack_transport <transport >transport.log 2>&1 &
background+=($!)
exec 4>transport
printf 'master\ntempo 127\nstop\nlocate 0\n' >&4

# Every degradation that draws by chance off; the echo loud and long.
settings='Stutter Amount=0;Dropout Amount=0;Noise Floor=0;Crackle Density=0;Warble Depth=0;Flutter Amount=0'
settings+=';Pitch Drift=0;Ghost Echo Mix=0.8;Ghost Echo Feedback=0.5;Output Gain=1;Mix=1'

JACK_PLAY_CONNECT_TO='none:%d' jack-play -t in.wav >play.log 2>&1 &
play=$!
background+=($play)
until_port "jack-play-$play:out_2" play.log
jack-record -n 4 -t 4 both.wav >record.log 2>&1 &
record=$!
background+=($record)
until_port "jack-record-$record:in_4" record.log

given=()
while read -r symbol value; do given+=(-c "$symbol=$value"); done < <(symbols "$settings")
mkfifo control
jalv -n fx "${given[@]}" -c echo_sync=9 "$URI" <control >jalv.log 2>&1 &
background+=($!)
exec 3>control
until_port fx:out_right jalv.log
for c in 1 2; do
  side=$([ $c = 1 ] && echo left || echo right)
  bounded 10 jack_connect "jack-play-$play:out_$c" "fx:in_$side"
  bounded 10 jack_connect "jack-play-$play:out_$c" "jack-record-$record:in_$c"
  bounded 10 jack_connect "fx:out_$side" "jack-record-$record:in_$((c + 2))"
done

echo play >&4
wait "$record" || fail "jack-record failed: $(cat record.log)"
exec 3>&- 4>&-

"$QV_WAV_TOOL" pairs both.wav input.wav output.wav || { fail "the recording is not four channels"; finish; }
"$QV_WAV_TOOL" alive input.wav || { fail "the plugin heard no signal"; finish; }
rolled=$("$QV_WAV_TOOL" onset input.wav)
# The cycles' starts from the roll back to the recording's first frame: the
# first whose render is the output, bit for bit.
started=
for ((from = rolled; from >= 0; from -= 256)); do
  "$QV_WAV_TOOL" skip input.wav "$from" heard.wav
  "$QV_WAV_TOOL" skip output.wav "$from" played.wav
  reference expected.wav heard.wav "$settings;Echo Sync=1/8D" --tempo 127
  if "$QV_WAV_TOOL" same played.wav expected.wav 2>/dev/null; then
    started=$from
    break
  fi
done
if [ -z "$started" ]; then
  fail "jalv at 127 BPM does not play the render at --tempo 127 from any frame it may have started on"
  finish
fi
reference untimed.wav heard.wav "$settings;Echo Sync=1/8D"
if "$QV_WAV_TOOL" same played.wav untimed.wav 2>/dev/null; then
  fail "jalv at 127 BPM plays what a render at 120 BPM plays"
else
  echo "ok: jalv at 127 BPM plays the render at --tempo 127, the echo on a dotted eighth (from frame $started)"
fi
finish
