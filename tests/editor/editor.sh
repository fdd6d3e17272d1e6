# Shared by the editor checks, over tests/lv2/common.sh (deadline, bounded,
# fail, finish, the check's own QV_WORK). CTest sets, besides common.sh's:
#   QV_EDITOR_HOST   tests/editor/editor_host (editor_host.exe in the Windows build)
#   QV_VST3, QV_CLAP the plugins' binaries
#   QV_REDRAW_COUNT  tests/editor/redraw_count, or empty where it was not built
#   QV_SANITIZE      the sanitizer the build was made with, or empty
#   QV_WINE          cmake/wine.sh and the build's wine prefix, in the Windows build
# Each check runs an X server of its own (Xvfb), and one editor_host at a
# time: commands go to it with send, and expect waits for the events it
# prints (see tests/editor/editor_host.cpp for both).
. "$(dirname "$0")/../lv2/common.sh"

# A host that dies leaves its command pipe without a reader: the check
# hears of it from expect, rather than being ended by the signal.
trap '' PIPE

# start_display: an X server of the check's own on the first free display
# (Xvfb takes the number itself, so that checks running at once never share
# one), with OpenGL in software (Mesa), and DISPLAY naming it.
start_display() {
  # Under wine, the X server the wine server was started on (dev.sh starts
  # one): wine's desktop belongs to the display its server first saw.
  if [ -n "${QV_WINE:-}" ] && [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    wine_unmanaged
    return 0
  fi
  command -v Xvfb >/dev/null || { echo "skipped: no Xvfb (Debian: xvfb)"; exit 77; }
  local i
  rm -f display.txt
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>display.txt >xvfb.log 2>&1 &
  background+=($!)
  for i in $(seq 200); do
    [ -s display.txt ] && break
    sleep 0.05
  done
  [ -s display.txt ] || { cat xvfb.log >&2; fail "Xvfb did not start"; finish; }
  export DISPLAY=":$(head -n 1 display.txt)"
  [ -z "${QV_WINE:-}" ] || wine_unmanaged
}

# Xvfb runs no window manager, and wine waits up to 2 s for one to take away
# each window it unmaps: its windows are told to be their own. On the
# display: wine's desktop starts with the first program it runs, and one
# started without a display leaves every later window without a driver.
wine_unmanaged() {
  bounded 60 "${host_launch[@]}" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
    echo "wine's windows stay managed: each closes 2 s late"
}

# How the host is started. A build with AddressSanitizer keeps the system's
# OpenGL libraries loaded for the whole process, as a host that draws with
# OpenGL itself does: else every editor's display unloads Mesa's driver, and
# the caches it never frees count as leaks (of the driver's, not ours).
host_launch=()
if [ -n "${QV_WINE:-}" ]; then
  read -r -a host_launch <<<"$QV_WINE"
  host_launch+=(run)
elif [ "${QV_SANITIZE:-}" = address ]; then
  preload=$(ldd "$QV_EDITOR_HOST" | awk '/libasan/ { print $3 }')
  for library in libGL.so.1 libGLX_mesa.so.0; do
    found=$(ldconfig -p | awk -v name="$library" '$1 == name { print $NF; exit }')
    [ -n "$found" ] && preload="$preload $found"
  done
  for driver in /usr/lib/*/dri/swrast_dri.so; do
    [ -e "$driver" ] && preload="$preload $driver" && break
  done
  host_launch=(env "LD_PRELOAD=$preload")
fi

# host_start FORMAT [OPTION...]: editor_host with the format's plugin (vst3
# or clap), reading commands from a FIFO held open on fd 4 and writing its
# events to host.out, its complaints to host.err.
HOST_PID=
HOST_SEEN=0
host_start() {
  local format=$1 plugin
  shift
  case $format in
    vst3) plugin=$QV_VST3 ;;
    clap) plugin=$QV_CLAP ;;
    *) fail "no format $format"; return 1 ;;
  esac
  rm -f host.in host.out host.err
  mkfifo host.in
  HOST_SEEN=0
  "${host_launch[@]}" "$QV_EDITOR_HOST" "$format" "$plugin" "$@" <host.in >host.out 2>host.err &
  HOST_PID=$!
  background+=($HOST_PID)
  exec 4>host.in
}

# send LINE...: each a command to the host.
send() {
  local line
  for line in "$@"; do printf '%s\n' "$line" >&4 2>/dev/null || true; done
}

# expect PATTERN [SECONDS]: waits (20 s unless told) for the next line of the
# host's that matches the extended regular expression, past the lines seen
# so far, and sets REPLY to it; fails the check if none comes.
expect() {
  local pattern=$1 seconds=${2:-20} i found alive=1
  for ((i = 0; i <= seconds * 20; i++)); do
    # Once the host is gone, what it wrote is all there will be.
    kill -0 "$HOST_PID" 2>/dev/null || alive=0
    if found=$(tail -n +"$((HOST_SEEN + 1))" host.out | grep -n -m 1 -E -- "$pattern"); then
      HOST_SEEN=$((HOST_SEEN + ${found%%:*}))
      REPLY=${found#*:}
      return 0
    fi
    [ "$alive" -eq 1 ] || break
    sleep 0.05
  done
  fail "editor_host gave no line matching '$pattern'; it said:"
  sed 's/^/  | /' host.out >&2
  sed 's/^/  ! /' host.err >&2
  return 1
}

# sync_host: every command sent so far is done.
sync_host() {
  send ping
  expect '^pong$'
}

# host_quit: the host ends, by itself, with status 0, having said quit and
# nothing amiss: no error line, no X error, no sanitizer's report and no
# failed assertion of the framework's.
host_quit() {
  local status=0 i
  send quit
  exec 4>&-
  for ((i = 0; i < 600; i++)); do
    kill -0 "$HOST_PID" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$HOST_PID" 2>/dev/null && { fail "editor_host did not end on quit"; kill -KILL "$HOST_PID"; }
  wait "$HOST_PID" || status=$?
  [ "$status" -eq 0 ] || fail "editor_host ended with status $status"
  grep -q '^quit$' host.out || fail "editor_host did not say quit"
  if grep -E '^(error|xerrors|left) ' host.out >&2; then fail "editor_host saw the above"; fi
  if grep -E 'ERROR: (Address|Leak)Sanitizer|runtime error:|WARNING: ThreadSanitizer|assertion failure' host.err >/dev/null; then
    sed 's/^/  ! /' host.err >&2
    fail "editor_host's errors above"
  fi
  HOST_PID=
}

# host_window TITLE [PREFIX]: sets REPLY to the X window of the host's that
# holds the editor, from the host's window line (PREFIX "#N " for instance N
# of several); on Windows the title names it, as wine gives the window's
# handle no X meaning.
host_window() {
  expect "^${2:-}window " || return 1
  if [ -n "${QV_WINE:-}" ]; then
    local i
    for i in $(seq 100); do
      REPLY=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1) && [ -n "$REPLY" ] && return 0
      sleep 0.05
    done
    fail "no window named $1"
    return 1
  fi
  REPLY=${REPLY#"${2:-}"window }
}

# geometry WINDOW: sets WIDTH, HEIGHT, X and Y (on the screen) of the window.
geometry() {
  local info
  info=$(xwininfo -id "$1" 2>/dev/null) || { fail "no window $1"; WIDTH=0 HEIGHT=0 X=0 Y=0; return 1; }
  WIDTH=$(printf '%s\n' "$info" | awk '/^ *Width:/ { print $2 }')
  HEIGHT=$(printf '%s\n' "$info" | awk '/^ *Height:/ { print $2 }')
  X=$(printf '%s\n' "$info" | awk '/Absolute upper-left X:/ { print $4 }')
  Y=$(printf '%s\n' "$info" | awk '/Absolute upper-left Y:/ { print $4 }')
}

# editor_window WINDOW: sets REPLY to the window the editor made inside the
# host's, the largest of its children; under wine, where the editor's window
# is wine's own and no X window, the host's, which it fills.
editor_window() {
  if [ -n "${QV_WINE:-}" ]; then
    REPLY=$1
    return 0
  fi
  REPLY=$(xwininfo -children -id "$1" 2>/dev/null |
    awk '/^ +0x[0-9a-f]+ / { split($0, a, /\)  /); split(a[2], g, /[x+]/); print g[1] * g[2], $1 }' |
    sort -n | tail -n 1 | awk '{ print $2 }')
  [ -n "$REPLY" ] || { fail "the window $1 holds no editor"; return 1; }
}

# wine_drawables: the X windows wine draws its programs' OpenGL child
# windows in, each the size of its window: wine keeps them off the screen,
# inside a 1x1 window at -1,-1, and on this X server (no compositing
# manager) never copies their pixels into the visible window.
wine_drawables() {
  xwininfo -root -tree | awk '
    /^     0x[0-9a-f]+ .* 1x1\+-1\+-1 / { inside = 1; next }
    /^     0x/ { inside = 0 }
    inside && /^        0x[0-9a-f]+ / { print $1 }'
}

# editor_shot WINDOW FILE [CROP]: a screenshot of what of the window is on
# the screen (an editor at scale 2 or 3 is larger than the X server's
# screen), or of the part CROP (WxH+X+Y, from the window's corner). Under
# wine, of the editor's own drawable of the window's size (wine_drawables),
# the first that holds more than one colour.
editor_shot() {
  local window=$1 file=$2 crop=${3:-} screen_w screen_h w h drawable
  geometry "$window" || return 1
  if [ -n "${QV_WINE:-}" ]; then
    w=$WIDTH h=$HEIGHT
    for drawable in $(wine_drawables); do
      geometry "$drawable" && [ "$WIDTH" -eq "$w" ] && [ "$HEIGHT" -eq "$h" ] || continue
      rm -f "$file"
      bounded 20 import -window "$drawable" ${crop:+-crop "$crop" +repage} "$file" 2>import.log || continue
      [ "$(convert "$file" -format '%k' info:)" -gt 1 ] && return 0
      [ -n "$crop" ] && return 0
    done
    [ -e "$file" ] || { fail "no screenshot of the editor in $window"; return 1; }
    return 0
  fi
  if [ -z "$crop" ]; then
    read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
    w=$((X + WIDTH > screen_w ? screen_w - X : WIDTH))
    h=$((Y + HEIGHT > screen_h ? screen_h - Y : HEIGHT))
    crop="${w}x${h}+0+0"
  fi
  local cw ch cx cy
  IFS='x+' read -r cw ch cx cy <<<"$crop"
  rm -f "$file"
  if ! bounded 20 import -window root -crop "${cw}x${ch}+$((X + cx))+$((Y + cy))" +repage "$file" 2>import.log; then
    cat import.log >&2
    fail "no screenshot of $window"
    return 1
  fi
}

# colours WINDOW: sets REPLY to the number of colours in a screenshot of the
# window (editor_shot).
colours() {
  REPLY=0
  editor_shot "$1" shot.png || return 1
  REPLY=$(convert shot.png -format '%k' info:)
}

# redraws WINDOW SECONDS: sets FRAMES to how often the window and the ones
# inside it were drawn during SECONDS (tests/editor/redraw_count.c); with
# no counter built, the check skips.
redraws() {
  [ -n "${QV_REDRAW_COUNT:-}" ] || { echo "skipped: no redraw counter (Debian: libxdamage-dev)"; exit 77; }
  FRAMES=$(bounded $(($2 + 10)) "$QV_REDRAW_COUNT" "$1" "$2" | awk '$1 == "frames" { print $2 }')
  [ -n "$FRAMES" ] || { fail "the redraws of $1 were not counted"; FRAMES=0; }
}

# cpu: sets CPU to the host process's CPU seconds so far (user and system)
# and WALL to its seconds of life, as it says them.
cpu() {
  send cpu
  expect '^cpu ' || { CPU=0 WALL=0; return 1; }
  read -r _ user system WALL <<<"$REPLY"
  CPU=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.3f", u + s }')
}

# ---------------------------------------------------------------------------
# Interaction, with real input events from xdotool at a control's place in
# the editor. The editor's layout says where each control is, at a scale
# (plugins/editor/layout.h, asked through editor_host's where); while it
# says nothing, a control's place is a stand-in, the editor's middle, and
# have_layout says so.

# have_layout ID: whether the editor says where the control is.
have_layout() {
  send "where $1"
  expect "^at $1 " && [ "${REPLY#at $1 }" != none ]
}

# control_position ID EDITOR_WINDOW [PART]: sets CX and CY to the middle on
# the screen of the control's knob (PART dial, the default) or its value
# (PART value); the stand-in's, the editor's middle, when the editor does
# not say.
control_position() {
  local rect kx ky kw kh vx vy vw vh
  geometry "$2" || return 1
  send "where $1"
  expect "^at $1 " || return 1
  rect=${REPLY#at $1 }
  if [ "$rect" = none ]; then
    CX=$((X + WIDTH / 2)) CY=$((Y + HEIGHT / 2))
  else
    read -r kx ky kw kh vx vy vw vh <<<"$rect"
    if [ "${3:-dial}" = value ]; then
      CX=$((X + vx + vw / 2)) CY=$((Y + vy + vh / 2))
    else
      CX=$((X + kx + kw / 2)) CY=$((Y + ky + kh / 2))
    fi
  fi
}

# drag ID EDITOR_WINDOW DX DY [MODIFIER]: presses on the control, moves by
# DX, DY in steps as a hand does, and lets go, with the modifier key held
# (shift, ctrl) when given.
drag() {
  local id=$1 window=$2 dx=$3 dy=$4 modifier=${5:-} step
  control_position "$id" "$window" || return 1
  xdotool mousemove "$CX" "$CY"
  [ -n "$modifier" ] && xdotool keydown "$modifier"
  xdotool mousedown 1
  for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((CX + dx * step / 8)) $((CY + dy * step / 8))
    sleep 0.02
  done
  xdotool mouseup 1
  [ -n "$modifier" ] && xdotool keyup "$modifier"
  return 0
}
shift_drag() { drag "$1" "$2" "$3" "$4" shift; }

# wheel ID EDITOR_WINDOW CLICKS: the wheel turned over the control, up for
# positive clicks, down for negative.
wheel() {
  local button=4 n=$3 i
  [ "$n" -lt 0 ] && button=5 n=$((-n))
  control_position "$1" "$2" || return 1
  xdotool mousemove "$CX" "$CY"
  for ((i = 0; i < n; i++)); do xdotool click "$button"; done
}

# double_click ID EDITOR_WINDOW: a double click on the control.
double_click() {
  control_position "$1" "$2" || return 1
  xdotool mousemove "$CX" "$CY" click --repeat 2 --delay 80 1
}

# click_type ID EDITOR_WINDOW TEXT: a click on the control's value, then
# TEXT typed and Return.
click_type() {
  control_position "$1" "$2" value || return 1
  xdotool mousemove "$CX" "$CY" click 1
  sleep 0.1
  xdotool type --delay 30 -- "$3"
  xdotool key Return
}
