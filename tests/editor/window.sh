#!/usr/bin/env bash
# The editor's window in a host, for the format QV_FORMAT: the size the
# editor gives at 100% (its own word, the first "opened" line), exactly
# twice and three times that at the content scales 2 and 3 given before it
# is attached, and the host's window and the editor's own X window both of
# that size; drawn (a screenshot holds more than one colour); a new scale
# given while it is open resizes it the same way; a host's resize keeps the
# editor's aspect and its 100% size as the least.
. "$(dirname "$0")/editor.sh"
deadline 90
start_display

TITLE="Quorvanelith editor host"

# window_is W H WHAT: the host's window and the editor's inside it are W x H
# (under wine, which draws a child's OpenGL where X does not see it, the
# host's window alone).
window_is() {
  geometry "$window" || return 0
  [ "$WIDTH" -eq "$1" ] && [ "$HEIGHT" -eq "$2" ] || fail "$3: the host's window is ${WIDTH}x$HEIGHT, not $1x$2"
  [ -z "${QV_WINE:-}" ] || return 0
  editor_window "$window" || return 0
  geometry "$REPLY" || return 0
  [ "$WIDTH" -eq "$1" ] && [ "$HEIGHT" -eq "$2" ] || fail "$3: the editor's window is ${WIDTH}x$HEIGHT, not $1x$2"
}

base_w=0 base_h=0
for scale in 1 2 3; do
  host_start "$QV_FORMAT" --open --scale "$scale" --title "$TITLE"
  host_window "$TITLE" && window=$REPLY
  if expect '^opened '; then
    read -r _ w h <<<"$REPLY"
    if [ "$scale" -eq 1 ]; then
      base_w=$w base_h=$h
      echo "the editor at 100%: ${w}x$h"
      [ "$w" -ge 200 ] && [ "$h" -ge 100 ] || fail "an editor of ${w}x$h"
    fi
    [ "$w" -eq $((base_w * scale)) ] && [ "$h" -eq $((base_h * scale)) ] ||
      fail "at scale $scale the editor is ${w}x$h, not $((base_w * scale))x$((base_h * scale))"
    sync_host
    sleep 0.3  # its first frame
    window_is "$w" "$h" "at scale $scale"
    colours "$window"
    [ "$REPLY" -gt 1 ] || fail "at scale $scale the editor drew nothing (one colour)"
  fi
  host_quit
done

# The scale changing while the editor is open, then the host resizing it.
host_start "$QV_FORMAT" --open --title "$TITLE"
host_window "$TITLE" && window=$REPLY
expect '^opened '
for scale in 2 3 1; do
  send "scale $scale"
  if expect "^scaled $scale "; then
    read -r _ _ w h <<<"$REPLY"
    [ "$w" -eq $((base_w * scale)) ] && [ "$h" -eq $((base_h * scale)) ] ||
      fail "scaled to $scale while open, the editor is ${w}x$h, not $((base_w * scale))x$((base_h * scale))"
    sync_host
    sleep 0.2
    window_is $((base_w * scale)) $((base_h * scale)) "scaled to $scale while open"
  fi
done

# constrained W H: the size the editor takes for W x H, as its aspect and
# least size bound it (the framework's arithmetic: the side that breaks the
# aspect follows the other, rounded, then each side at least 100%).
constrained() {
  awk -v w="$1" -v h="$2" -v bw="$base_w" -v bh="$base_h" 'BEGIN {
    ratio = bw / bh
    if (w / h > ratio) w = int(h * ratio + 0.5); else if (w / h < ratio) h = int(w / ratio + 0.5)
    if (w < bw) w = bw
    if (h < bh) h = bh
    print w, h }'
}
while read -r name w h; do
  read -r ew eh < <(constrained "$w" "$h")
  send "resize $w $h"
  if expect '^resize '; then
    read -r _ got_w got_h <<<"$REPLY"
    [ "$got_w" -eq "$ew" ] && [ "$got_h" -eq "$eh" ] || fail "$name: ${w}x$h gave ${got_w}x$got_h, not ${ew}x$eh"
    sync_host
    sleep 0.2
    window_is "$ew" "$eh" "$name"
  fi
done <<EOF
wider-than-the-aspect $((base_w * 3 / 2)) $((base_h * 5 / 4))
taller-than-the-aspect $((base_w * 5 / 4)) $((base_h * 3 / 2))
smaller-than-100% $((base_w / 2)) $((base_h / 2))
EOF
host_quit
finish
