#!/usr/bin/env bash
# A live host: jalv under a JACK server with its dummy driver (no sound card,
# no real-time privileges), fed by jack-play and recorded by jack-record.
# Output Gain is lowered through jalv's command input while it plays; the
# recording must be finite, not silent, and drop in level after the change,
# gliding down rather than stepping. Every degradation that moves the level
# by chance is off. jack-play resamples, so this is not a bit-exact check.
. "$(dirname "$0")/common.sh"
deadline 40

"$QV_WAV_TOOL" signal in.wav 48000 288000

start_jackd live

# jalv reads commands from its standard input and ends when it closes, so a
# FIFO held open here feeds it.
mkfifo control
# Every degradation that moves the level by chance off (steady), from the
# library's full gain, so that the drop to 0.1 is a tenfold one.
steady+=(-c "output_gain=1")
jalv -n fx "${steady[@]}" "$URI" <control >jalv.log 2>&1 &
background+=($!)
exec 3>control
until_port fx:out_right jalv.log

echo stop | bounded 10 jack_transport >/dev/null
JACK_PLAY_CONNECT_TO='none:%d' jack-play -t in.wav >play.log 2>&1 &
play=$!
background+=($play)
until_port "jack-play-$play:out_2" play.log
bounded 10 jack_connect "jack-play-$play:out_1" fx:in_left
bounded 10 jack_connect "jack-play-$play:out_2" fx:in_right

jack-record -n 2 -t 4 out.wav >record.log 2>&1 &
record=$!
background+=($record)
until_port "jack-record-$record:in_2" record.log
bounded 10 jack_connect fx:out_left "jack-record-$record:in_1"
bounded 10 jack_connect fx:out_right "jack-record-$record:in_2"

echo play | bounded 10 jack_transport >/dev/null
sleep 1.6
echo "set output_gain 0.1" >&3
wait "$record" || fail "jack-record failed: $(cat record.log)"
exec 3>&-

"$QV_WAV_TOOL" glides out.wav 1.2 2.8 || fail "the live output did not glide to the change"
finish
