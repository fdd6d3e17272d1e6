#!/usr/bin/env bash
# The editor under real input (xdotool's pointer and keys on the X server),
# for the format QV_FORMAT, where the editor's layout (plugins/editor/layout.h,
# asked through editor_host's where) puts each control.
#
# Every control: a value the host sets (automation) moves its knob's pixels.
# A control of each kind (linear, logarithmic in time and in frequency,
# stepped, the output gain in dB): a double click puts it back to its
# default; a drag up raises it, and a drag with shift held less than the
# same drag without; the wheel up raises it; its value typed as the editor
# shows it sets it so; a number past its range sets its end; text that is no
# number changes nothing. The bypass switch toggles on a click. Each gesture
# reaches the host as one edit, begin, values, end, of that control alone,
# and the plugin then holds the last value the host was given.
. "$(dirname "$0")/editor.sh"
deadline 150
start_display

host_start "$QV_FORMAT" --open
host_window "Quorvanelith editor host" && window=$REPLY
expect '^opened '
sync_host
sleep 0.3
editor_window "$window" && editor=$REPLY

send controls
declare -A low high default
while expect '^control ' 2; do
  read -r _ _ id lo hi def <<<"$REPLY"
  low[$id]=$lo high[$id]=$hi default[$id]=$def
  [ "$id" = enabled ] && break
done

# edits_since LINE: the edit lines the host printed after line LINE, up to
# the last line seen.
edits_since() { sed -n "$(($1 + 1)),${HOST_SEEN}p" host.out | grep -E '^(begin|value|end) ' || true; }

# gesture ID WHAT FROM: the edit the host got since line FROM, which is
# begin, values, end, of that control alone; sets REPLY to the last value.
gesture() {
  local id=$1 what=$2 from=$3 last="" line
  # The pointer's events reach the editor on their own way, past the host's
  # commands: the gesture is over once its end has come.
  expect "^end $id\$" 5 || return 1
  while read -r line; do
    case $line in
      "begin $id" | "end $id" | "") ;;
      "value $id "*) last=${line##* } ;;
      *) fail "$what on $id edited another control: $line" ;;
    esac
  done < <(edits_since "$from")
  edits_since "$from" | grep -E "^(begin|end) $id\$" | tr '\n' ' ' |
    grep -qx "begin $id end $id " || fail "$what on $id was not one edit, begun and ended"
  [ -n "$last" ] || fail "$what on $id gave the host no value"
  REPLY=$last
}

# held ID: sets REPLY to the value the plugin holds.
held() {
  local from=$HOST_SEEN
  send state
  expect '^state end$'
  REPLY=$(sed -n "$((from + 1)),${HOST_SEEN}p" host.out | awk -v id="$1" '$1 == "state" && $2 == id { print $3 }')
}

# shown ID VALUE: sets REPLY to the value as the editor writes it.
shown() {
  send "shown $1 $2"
  expect "^shown $1 " && REPLY=${REPLY#shown $1 }
}

# knob_pixels ID: sets REPLY to a digest of the knob's pixels on the screen.
knob_pixels() {
  local kx ky kw kh
  send "where $1"
  expect "^at $1 " || return 1
  read -r kx ky kw kh _ <<<"${REPLY#at $1 }"
  editor_shot "$editor" knob.png "${kw}x${kh}+$kx+$ky" || return 1
  REPLY=$(md5sum <knob.png | cut -c1-32)
}

# host_sets ID VALUE: the host's automation, drawn before the next gesture.
host_sets() {
  send "set $1 $2" "wait 150"
  sync_host
}

at_fraction() { awk -v lo="${low[$1]}" -v hi="${high[$1]}" -v f="$2" 'BEGIN { printf "%.6g", lo + (hi - lo) * f }'; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
same() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 1e-4 * (b < 0 ? -b : b) + 1e-6) }'; }

# The host moves every control, and its knob shows it.
for id in "${!default[@]}"; do
  [ "$id" = enabled ] && continue
  knob_pixels "$id" || continue
  before=$REPLY
  host_sets "$id" "$(at_fraction "$id" 0.75)"
  sleep 0.1
  knob_pixels "$id" || continue
  [ "$REPLY" != "$before" ] || fail "the host set $id to $(at_fraction "$id" 0.75) and its knob did not move"
  host_sets "$id" "${default[$id]}"
done

# stutter_amount linear, ghost_echo_time logarithmic in ms, lowpass_muffle in
# Hz up to its default at the range's end, stutter_repeats stepped,
# output_gain in dB.
for id in stutter_amount ghost_echo_time lowpass_muffle stutter_repeats output_gain; do
  start=$(at_fraction "$id" 0.15)
  host_sets "$id" "$start"
  held "$id"
  start=$REPLY

  from=$HOST_SEEN
  double_click "$id" "$editor"
  gesture "$id" "a double click" "$from"
  same "$REPLY" "${default[$id]}" || fail "a double click on $id gave $REPLY, not its default ${default[$id]}"

  host_sets "$id" "$start"
  from=$HOST_SEEN
  drag "$id" "$editor" 0 -60
  gesture "$id" "a drag up" "$from"
  plain=$REPLY
  above "$plain" "$start" || fail "a drag up on $id went from $start to $plain"
  held "$id"
  same "$REPLY" "$plain" || fail "after a drag on $id the plugin holds $REPLY, not $plain"

  host_sets "$id" "$start"
  from=$HOST_SEEN
  shift_drag "$id" "$editor" 0 -60
  if [ "$id" = stutter_repeats ]; then
    # A tenth of the drag is less than one of its steps.
    sleep 0.3
    sync_host
    [ -z "$(edits_since "$from")" ] || fail "a fine drag on $id of less than a step edited it: $(edits_since "$from" | tr '\n' ' ')"
  else
    gesture "$id" "a drag up with shift" "$from"
    above "$REPLY" "$start" || fail "a fine drag up on $id went from $start to $REPLY"
    above "$plain" "$REPLY" || fail "a fine drag on $id moved it as far as a plain one ($REPLY, $plain)"
  fi

  host_sets "$id" "$start"
  from=$HOST_SEEN
  wheel "$id" "$editor" 3
  sleep 0.5  # the wheel at rest ends its gesture
  gesture "$id" "three notches of the wheel" "$from"
  above "$REPLY" "$start" || fail "the wheel up on $id went from $start to $REPLY"

  shown "$id" "$(at_fraction "$id" 0.8)"
  text=$REPLY
  from=$HOST_SEEN
  click_type "$id" "$editor" "$text"
  gesture "$id" "typing $text" "$from"
  shown "$id" "$REPLY"
  [ "$REPLY" = "$text" ] || fail "typing '$text' on $id set what shows as '$REPLY'"

  from=$HOST_SEEN
  click_type "$id" "$editor" 1e9
  gesture "$id" "typing 1e9" "$from"
  same "$REPLY" "${high[$id]}" || fail "typing 1e9 on $id gave $REPLY, not its end ${high[$id]}"

  held "$id"
  before=$REPLY
  from=$HOST_SEEN
  click_type "$id" "$editor" "loud"
  sleep 0.3
  sync_host
  [ -z "$(edits_since "$from")" ] || fail "typing 'loud' on $id edited it: $(edits_since "$from" | tr '\n' ' ')"
  held "$id"
  [ "$REPLY" = "$before" ] || fail "typing 'loud' on $id moved it from $before to $REPLY"
done

# The bypass switch, clicked twice: each click one edit, bypassed then not.
# These formats give the host the framework's bypass, 1 when bypassed, in
# the place of "Enabled".
for expected in 1 0; do
  from=$HOST_SEEN
  control_position enabled "$editor" && xdotool mousemove "$CX" "$CY" click 1
  sleep 0.5  # past a double click
  gesture enabled "a click on the switch" "$from"
  held dpf_bypass
  [ "$REPLY" = "$expected" ] || fail "after a click on the switch the plugin holds bypass $REPLY, not $expected"
done
host_quit
finish
