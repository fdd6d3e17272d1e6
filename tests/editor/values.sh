#!/usr/bin/env bash
# The host's values reaching the plugin, and its editor, with the editor
# open, for the format QV_FORMAT: an automation value given while nothing
# plays and while audio runs, and a program (for CLAP a preset loaded as
# the plugin's state), each in the plugin's saved state after; for VST3,
# whose controller tells its view in messages the host can watch, the view
# told each value (while nothing plays too, not only with the next block),
# and after the program the values it moved, so that what the editor was
# told last of each control is the plugin's value. Two instances keep apart.
. "$(dirname "$0")/editor.sh"
deadline 60
start_display

# state_of ID: sets REPLY to the control's value in the plugin's saved
# state, which state.txt holds whole after it, a control a line.
state_of() {
  local from=$HOST_SEEN
  send state
  expect '^state end$' || return 1
  sed -n "$((from + 1)),$((HOST_SEEN - 1))p" host.out | grep '^state ' >state.txt
  REPLY=$(awk -v id="$1" '$2 == id { v = $3 } END { print v }' state.txt)
}

# same A B: whether two values are the same float, written two ways.
same() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; m = a < 0 ? -a : a; exit !(d <= 1e-6 * (m > 1 ? m : 1)) }'; }

watch=()
[ "$QV_FORMAT" = vst3 ] && watch=(--watch)
host_start "$QV_FORMAT" --open "${watch[@]}"
expect '^opened '
sync_host

send "set output_gain 0.5" "wait 300"
if [ "$QV_FORMAT" = vst3 ]; then
  expect '^told output_gain 0.5$'
  # ...before any audio ran.
  sync_host
fi
state_of output_gain
same "$REPLY" 0.5 || fail "output_gain 0.5 set with no audio running, the plugin holds $REPLY"

send "audio on" "set warble_depth 2.5" "wait 300"
[ "$QV_FORMAT" = vst3 ] && expect '^told warble_depth 2.5$'
state_of warble_depth
same "$REPLY" 2.5 || fail "warble_depth 2.5 set while playing, the plugin holds $REPLY"

send "program 3" "wait 300"
state_of program
[ "$REPLY" = 3 ] || fail "after program 3 the state names program ${REPLY:-none}"
if [ "$QV_FORMAT" = vst3 ]; then
  declare -A told
  while read -r _ id value; do told[$id]=$value; done < <(head -n "$HOST_SEEN" host.out | grep '^told ')
  checked=0
  while read -r _ id value; do
    [ -n "${told[$id]:-}" ] || continue
    checked=$((checked + 1))
    same "${told[$id]}" "$value" || fail "after program 3 the view was last told $id ${told[$id]}, the plugin holds $value"
  done <state.txt
  [ "$checked" -ge 20 ] || fail "only $checked controls of the state were ever told to the view"
fi
host_quit

# Two instances, each its own: a value given to the second stays there.
host_start "$QV_FORMAT" --instances 2 --open
expect '^#2 opened '
send "#2 set output_gain 0.75" "wait 200" "#1 state" "#2 state"
expect '^#1 state end$'
first=$(grep '^#1 state output_gain ' host.out | tail -n 1)
expect '^#2 state end$'
second=$(grep '^#2 state output_gain ' host.out | tail -n 1)
same "${second##* }" 0.75 || fail "the second instance holds output_gain ${second##* }, not 0.75"
same "${first##* }" 0.75 && fail "the first instance took the second's output_gain"
host_quit
finish
