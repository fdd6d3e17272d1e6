#!/usr/bin/env bash
# The editor under real input (xdotool's pointer and keys on the X server),
# for the format QV_FORMAT, on each control the editor lays out (where the
# editor's layout, plugins/editor/layout.h, says it is): a drag up raises it,
# a drag with shift held moves it less than the same drag without, the
# wheel up raises it, a double click puts it back to its default, a click
# and a typed value set that value. Each gesture reaches the host as one
# edit: begin, values, end, of that control alone; and the plugin then holds
# the last value the host was given. Until the editor lays out a control,
# the check skips.
. "$(dirname "$0")/editor.sh"
deadline 150
start_display

host_start "$QV_FORMAT" --open
host_window "Quorvanelith editor host" && window=$REPLY
expect '^opened '
sync_host
sleep 0.3
editor_window "$window" && editor=$REPLY

# The controls, with their ranges, and those the editor shows.
send controls
declare -A low high default
laid_out=()
while expect '^control ' 2; do
  read -r _ _ id lo hi def <<<"$REPLY"
  low[$id]=$lo high[$id]=$hi default[$id]=$def
  [ "$id" = enabled ] && break
done
for id in "${!default[@]}"; do
  if have_layout "$id"; then laid_out+=("$id"); fi
done
if [ ${#laid_out[@]} -eq 0 ]; then
  echo "skipped: the editor lays out no control yet (plugins/editor/layout.h)"
  host_quit
  exit 77
fi

# gesture ID WHAT: after a gesture on the control, its edit as the host got
# it, begin, values, end, and nothing of another control; sets REPLY to the
# last value.
gesture() {
  local id=$1 from=$HOST_SEEN last="" line
  sync_host
  while read -r line; do
    case $line in
      "begin $id" | "end $id") ;;
      "value $id "*) last=${line##* } ;;
      begin\ * | value\ * | end\ *) fail "$2 on $id edited another control: $line" ;;
    esac
  done < <(sed -n "$((from + 1)),${HOST_SEEN}p" host.out)
  sed -n "$((from + 1)),${HOST_SEEN}p" host.out | grep -E "^(begin|end) $id\$" | tr '\n' ' ' |
    grep -qx "begin $id end $id " || fail "$2 on $id was not one edit, begun and ended"
  [ -n "$last" ] || fail "$2 on $id gave the host no value"
  REPLY=$last
}

# held ID: sets REPLY to the value the plugin holds.
held() {
  local from=$HOST_SEEN
  send state
  expect '^state end$'
  REPLY=$(sed -n "$((from + 1)),${HOST_SEEN}p" host.out | awk -v id="$1" '$1 == "state" && $2 == id { print $3 }')
}

above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
same() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 1e-4 * (b < 0 ? -b : b) + 1e-6) }'; }

for id in "${laid_out[@]}"; do
  [ "$id" = enabled ] || [ "$id" = seed ] && continue
  double_click "$id" "$editor"
  gesture "$id" "a double click"
  same "$REPLY" "${default[$id]}" || fail "a double click on $id gave $REPLY, not its default ${default[$id]}"
  start=$REPLY

  drag "$id" "$editor" 0 -60
  gesture "$id" "a drag up"
  plain=$REPLY
  above "$plain" "$start" || fail "a drag up on $id went from $start to $plain"
  held "$id"
  same "$REPLY" "$plain" || fail "after a drag on $id the plugin holds $REPLY, not $plain"

  double_click "$id" "$editor"
  gesture "$id" "a double click"
  shift_drag "$id" "$editor" 0 -60
  gesture "$id" "a drag up with shift"
  fine=$REPLY
  above "$fine" "$start" || fail "a fine drag up on $id went from $start to $fine"
  above "$plain" "$fine" || fail "a fine drag on $id moved it as far as a plain one ($fine, $plain)"

  double_click "$id" "$editor"
  gesture "$id" "a double click"
  wheel "$id" "$editor" 3
  gesture "$id" "the wheel up"
  above "$REPLY" "$start" || fail "the wheel up on $id went from $start to $REPLY"

  typed=$(awk -v lo="${low[$id]}" -v hi="${high[$id]}" 'BEGIN { printf "%g", lo + (hi - lo) / 4 }')
  click_type "$id" "$editor" "$typed"
  gesture "$id" "a typed value"
  same "$REPLY" "$typed" || fail "typing $typed on $id gave $REPLY"
done
host_quit
finish
