#!/usr/bin/env bash
# The editor while audio plays through the plugin in real time (48 kHz in
# blocks of 256 on the host's audio thread), for the format QV_FORMAT: its
# frames, as the X server counts them, none while nothing changes, silent
# or playing (at most 30 a second once it shows meters), and some while the
# host resizes it; 40 resizes while it plays, with no error; and the host's
# CPU time with the editor closed and open, idle and playing, said for the
# record (in percent of one core).
. "$(dirname "$0")/editor.sh"
deadline 110
start_display

SECONDS_EACH=2
TITLE="Quorvanelith editor host"
figures=()

# phase NAME [WINDOW]: the CPU the host takes over SECONDS_EACH, and the
# frames drawn in the window meanwhile when given.
phase() {
  local before wall_before
  sync_host
  cpu
  before=$CPU wall_before=$WALL
  if [ -n "${2:-}" ]; then
    redraws "$2" "$SECONDS_EACH"
  else
    sleep "$SECONDS_EACH"
  fi
  cpu
  PERCENT=$(awk -v a="$before" -v b="$CPU" -v s="$wall_before" -v e="$WALL" 'BEGIN { printf "%.1f", 100 * (b - a) / (e - s) }')
  figures+=("$1 $PERCENT%")
}

host_start "$QV_FORMAT" --title "$TITLE"
phase "closed, idle"
send "audio on"
phase "closed, playing"
send open
host_window "$TITLE" && window=$REPLY
expect '^opened '
sync_host
sleep 0.5  # the first frames
editor_window "$window" && editor=$REPLY
phase "open, playing" "$editor"
[ "$FRAMES" -le $((30 * SECONDS_EACH)) ] || fail "$FRAMES frames in $SECONDS_EACH s while playing, over 30 a second"
[ "$FRAMES" -eq 0 ] || echo "note: $FRAMES frames in $SECONDS_EACH s while playing"
# Silence in, and with the hiss, the crackle, the stutter and the dropouts
# off (whose lamps light on silence too) silence out, once the echo's tail
# has died and the meters have fallen to the floor (their hold, then 24 dB a
# second): nothing changes, so nothing is drawn; nor once the host stops
# running the plugin.
send "set noise_floor 0" "set crackle_density 0" "set stutter_amount 0" "set dropout_amount 0" "audio silence"
sleep 5
phase "open, silent input" "$editor"
[ "$FRAMES" -eq 0 ] || fail "$FRAMES frames in $SECONDS_EACH s of silent input"
send "audio off"
sleep 0.5
phase "open, not running" "$editor"
[ "$FRAMES" -eq 0 ] || fail "$FRAMES frames in $SECONDS_EACH s with the plugin not running"

# Resized while it plays: 40 sizes, each given 50 ms, the editor drawing.
send "audio on"
sync_host
said=$(wc -l <host.out)
"$QV_REDRAW_COUNT" "$editor" 4 >resize_frames.txt &
counter=$!
sleep 0.2
for i in $(seq 40); do send "resize $((960 + (i % 5) * 96)) $((540 + (i % 5) * 54))" "wait 50"; done
sync_host
wait "$counter" || fail "the resizes' frames were not counted"
frames=$(awk '$1 == "frames" { print $2 }' resize_frames.txt)
[ "${frames:-0}" -gt 0 ] || fail "the editor drew no frame while it was resized"
resizes=$(tail -n +"$((said + 1))" host.out | grep -c '^resize ' || true)
[ "$resizes" -eq 40 ] || fail "$resizes of 40 resizes answered"
send state
expect '^state end$'
host_quit

echo "frames while resized: ${frames:-0} for 40 resizes"
echo "CPU of the host, $QV_FORMAT: $(IFS=';'; echo "${figures[*]}" | sed 's/;/, /g')"
finish
