# Shared by the host checks. CTest sets, for each of them:
#   QV_BUNDLE    the built bundle (quorvanelith.lv2)
#   QV_WAV_TOOL  tests/lv2/wav_tool, which writes and compares audio files
#   QV_RENDER    quorvanelith-render, the reference renders
#   QV_WORK      a directory of the check's own, emptied first
#   QV_SKIP      why the check cannot run in this build, or empty
# A check that skips exits with 77. Every host runs under a time limit, so
# that one that hangs fails the check instead of holding up the run: a
# command the check waits for goes through bounded, and a check that waits
# on processes in the background sets a deadline for the whole of it, which
# ends the check and them.
set -eu

if [ -n "${QV_SKIP:-}" ]; then
  echo "skipped: $QV_SKIP"
  exit 77
fi

URI=urn:quorvanelith:quorvanelith
rm -rf "$QV_WORK"
mkdir -p "$QV_WORK/lv2"
cd "$QV_WORK"
# Hosts search LV2_PATH for bundles; a folder holding only ours keeps the
# other plugins installed on the machine out of the checks.
ln -s "$QV_BUNDLE" lv2/quorvanelith.lv2
export LV2_PATH="$QV_WORK/lv2"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# bounded SECONDS COMMAND...: the command, killed when it takes longer.
bounded() {
  local seconds=$1
  shift
  timeout --kill-after=5 "$seconds" "$@"
}

# Processes the check starts in the background, by id; they end with it,
# the last started first, so that a server outlives its clients.
background=()
stop_background() {
  local i pid
  for ((i = ${#background[@]} - 1; i >= 0; i--)); do
    pid=${background[i]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap stop_background EXIT
trap 'echo "FAIL: interrupted or out of time" >&2; exit 1' TERM INT

# deadline SECONDS: the check ends, and with it everything it started,
# after that long.
deadline() {
  (
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    sleep "$1" &
    sleeper=$!
    wait "$sleeper" && kill -TERM $$
  ) >/dev/null 2>&1 &
  background+=($!)
}

# start_jackd NAME: a JACK server of the check's own (its dummy driver at
# 48 kHz in periods of 256), apart from other JACK clients on the machine and
# from checks running at the same time, up before it returns.
start_jackd() {
  export JACK_DEFAULT_SERVER="quorvanelith-$1-$$" JACK_NO_AUDIO_RESERVATION=1
  jackd --no-realtime -d dummy -r 48000 -p 256 </dev/null >jackd.log 2>&1 &
  background+=($!)
  bounded 10 jack_wait -w -t 10 >/dev/null 2>&1 || { cat jackd.log >&2; fail "jackd did not start"; finish; }
}

# until_port PORT LOG: waits up to 10 s for the JACK port to appear; else
# the check fails with LOG, the log of what should have made it.
until_port() {
  local i
  for i in $(seq 100); do
    bounded 10 jack_lsp 2>/dev/null | grep -qx -- "$1" && return 0
    sleep 0.1
  done
  cat "$2" >&2
  fail "no JACK port $1"
  finish
}

# finish: the check's exit status.
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures failed" >&2
    exit 1
  fi
  echo "all passed"
}

# jalv's options that turn off every degradation that moves the level by
# chance, so that the output's level follows the controls alone.
steady=()
for control in stutter_amount dropout_amount noise_floor crackle_density warble_depth flutter_amount \
  pitch_drift ghost_echo_mix; do
  steady+=(-c "$control=0")
done

# symbols NAME=VALUE;NAME=VALUE: the settings as SYMBOL VALUE lines, the
# symbol being the display name in lowercase with '_' for each space.
symbols() {
  local IFS=';' pair
  for pair in $1; do
    [ -n "$pair" ] || continue
    printf '%s %s\n' "$(printf '%s' "${pair%%=*}" | tr 'A-Z ' 'a-z_')" "${pair#*=}"
  done
}

# reference OUT IN SETTINGS [RENDER OPTIONS...]: what the plugins play for IN,
# by the render tool: the exported library's engine initialised with IN's
# rate and a largest block of 512, processing blocks of 512, with the
# settings given by display name, and the dry mixed in as the plugins align
# it (at Mix 1, the library's output to the bit).
reference() {
  local out=$1 in=$2 settings=$3 pair
  shift 3
  local args=() tail=(--tail 0) option
  local IFS=';'
  for pair in $settings; do [ -n "$pair" ] && args+=(--set "$pair"); done
  unset IFS
  # No tail, unless the options give one.
  for option in "$@"; do [ "$option" = --tail ] && tail=(); done
  bounded 60 "$QV_RENDER" "$in" "$out" --block 512 --max-block 512 "${tail[@]}" --format float --aligned \
    "${args[@]}" "$@" 2>render.log || { cat render.log >&2; return 1; }
}

# played SETTINGS: the settings as a plugin given them plays them: under
# them, every control whose default in the bundle's description is not the
# library's (the render tool's --list) at the bundle's, as a host that sets
# nothing starts it.
played() {
  local own
  own=$(awk -F '\t' 'NR == FNR { library[$1] = $2; next }
      ($1 in library) && $2 + 0 != library[$1] + 0 { printf "%s%s=%s", n++ ? ";" : "", $1, $2 }' \
    <("$QV_RENDER" --list | sed -nE 's/^ *[0-9]+  +(.*[^ ]) +[-0-9.e]+ +[-0-9.e]+ +([-0-9.e]+).*/\1\t\2/p') \
    <(sed -nE 's/^ *lv2:name "(.*)" ;$/\1/p; s/^ *lv2:default ([-0-9.e]+) ;$/default \1/p' "$QV_BUNDLE/quorvanelith.ttl" |
      awk '/^default / { if (name != "") print name "\t" $2; name = ""; next } { name = $0 }'))
  printf '%s' "$own${own:+${1:+;}}$1"
}

