#!/usr/bin/env bash
# The LV2 plugin's editor in a real host: jalv.gtk3 (through Debian's suil)
# on an X server of the check's own, under a JACK server with its dummy
# driver, playing a sine through the plugin. jalv chooses the editor, an
# X11 UI, shows it at its size, drawn; a value the host starts a control at
# shows on its knob; and the editor's edits by real input (typing a value, a
# double click, the wheel, a drag) reach the plugin's control port, heard in
# the plugin's own output meter, which jalv prints as it changes.
. "$(dirname "$0")/editor.sh"
deadline 100
command -v jalv.gtk3 >/dev/null || { echo "skipped: no jalv.gtk3 (Debian: jalv)"; exit 77; }
start_display

start_jackd editor

# Every degradation that moves the level by chance off (steady), so that
# the output's peak follows the output gain alone.

# jalv_start NAME [OPTION...]: jalv.gtk3 as JACK client NAME, its X window of
# the editor in EDITOR once shown. jalv ends when its standard input closes.
JALV_PID=
jalv_start() {
  local name=$1 i
  shift
  rm -f "$name.in"
  mkfifo "$name.in"
  jalv.gtk3 --print-controls -x --jack-name "$name" "${steady[@]}" "$@" "$URI" <"$name.in" >"$name.out" 2>&1 &
  JALV_PID=$!
  background+=($JALV_PID)
  exec 5>"$name.in"
  EDITOR=
  for i in $(seq 200); do
    EDITOR=$(xwininfo -root -tree 2>/dev/null | awk '/"Drelt-Quorvanelith"/ { print $1; exit }')
    [ -n "$EDITOR" ] && break
    sleep 0.05
  done
  [ -n "$EDITOR" ] || { sed 's/^/  | /' "$name.out" >&2; fail "jalv.gtk3 showed no editor of ours"; return 1; }
  grep -q "^UI: *$URI#editor\$" "$name.out" || fail "jalv.gtk3 did not choose the editor: $(grep '^UI:' "$name.out")"
}
jalv_stop() {
  exec 5>&-
  kill "$JALV_PID" 2>/dev/null || true
  wait "$JALV_PID" 2>/dev/null || true
}

# The editor's layout, which editor_host knows, in place of editor.sh's
# asking the host it runs: sets CX and CY to the middle of the control's
# knob (or of its value, PART value) on the screen.
control_position() {
  local kx ky kw kh vx vy vw vh
  geometry "$2" || return 1
  read -r kx ky kw kh vx vy vw vh < <("$QV_EDITOR_HOST" where "$1")
  if [ "${3:-dial}" = value ]; then
    CX=$((X + vx + vw / 2)) CY=$((Y + vy + vh / 2))
  else
    CX=$((X + kx + kw / 2)) CY=$((Y + ky + kh / 2))
  fi
}

# The knob's pixels of a control, in a screenshot of the editor.
knob_pixels() {
  local kx ky kw kh
  read -r kx ky kw kh _ < <("$QV_EDITOR_HOST" where "$1")
  editor_shot "$EDITOR" knob.png "${kw}x${kh}+$kx+$ky" || return 1
  REPLY=$(md5sum <knob.png | cut -c1-32)
}

# The editor as jalv shows it, and its output_gain knob at the default.
jalv_start first
sleep 1  # its first frame
geometry "$EDITOR" && { [ "$WIDTH" -eq 960 ] && [ "$HEIGHT" -eq 520 ] || fail "jalv shows the editor at ${WIDTH}x$HEIGHT, not 960x520"; }
colours "$EDITOR"
[ "$REPLY" -gt 1 ] || fail "the editor in jalv drew nothing (one colour)"
knob_pixels output_gain && at_default=$REPLY
jalv_stop

# A value the host starts the control at, shown on the knob; then played.
"$QV_WAV_TOOL" signal in.wav 48000 2880000  # a minute of sine
jalv_start fx -c output_gain=1
sleep 1
knob_pixels output_gain && [ "$REPLY" != "${at_default:-}" ] || fail "output_gain started at 1 shows as at its default"

JACK_PLAY_CONNECT_TO='none:%d' jack-play -t in.wav >play.log 2>&1 &
play=$!
background+=($play)
until_port "jack-play-$play:out_2" play.log
bounded 10 jack_connect "jack-play-$play:out_1" fx:in_left
bounded 10 jack_connect "jack-play-$play:out_2" fx:in_right
echo play | bounded 10 jack_transport >/dev/null

# peak_after SECONDS: sets REPLY to the output peak (dBFS) jalv printed last,
# SECONDS after now: the glide and the meters' hold have passed by then. The
# last line may be half written; the one before it is whole.
peak_after() {
  sleep "$1"
  REPLY=$(grep '^output_peak = ' fx.out | tail -n 2 | head -n 1 | awk '{ print $3 }')
  [ -n "$REPLY" ] || { fail "jalv printed no output peak"; REPLY=-90; }
}
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# Once the sine plays through (jack-play starts with the transport).
for i in $(seq 40); do
  peak_after 0.25
  above "$REPLY" -30 && break
done
peak_after 1.5
unity=$REPLY
above "$unity" -30 || fail "at output_gain 1 the output peaks at $unity dBFS"

click_type output_gain "$EDITOR" "-20 dB"
peak_after 1.5
near "$REPLY" "$(awk -v u="$unity" 'BEGIN { print u - 20 }')" 0.5 ||
  fail "typed -20 dB, the output went from $unity to $REPLY dBFS"

double_click output_gain "$EDITOR"
peak_after 1.5
at_default_gain=$REPLY
near "$REPLY" "$(awk -v u="$unity" 'BEGIN { print u + 20 * log(0.32) / log(10) }')" 0.5 ||
  fail "after a double click (the default, 0.32) the output peaks at $REPLY dBFS, at gain 1 $unity"

wheel output_gain "$EDITOR" 3
peak_after 1.5
above "$REPLY" "$(awk -v d="$at_default_gain" 'BEGIN { print d + 1 }')" ||
  fail "three notches of the wheel up took the output from $at_default_gain to $REPLY dBFS"
wheeled=$REPLY

drag output_gain "$EDITOR" 0 60
peak_after 1.5
above "$wheeled" "$(awk -v d="$REPLY" 'BEGIN { print d + 1 }')" ||
  fail "a drag down took the output from $wheeled to $REPLY dBFS"
jalv_stop
finish
