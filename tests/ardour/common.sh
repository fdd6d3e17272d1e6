# Shared by the Ardour checks, on top of the host checks' own (tests/lv2/common.sh).
# CTest sets QV_FORMAT (LV2 or VST3) and, for VST3, QV_VST3, the built bundle.
. "$(dirname "${BASH_SOURCE[0]}")/../lv2/common.sh"

command -v ardour7-lua >/dev/null || { echo "skipped: ardour7-lua is not installed (Debian: ardour)"; exit 77; }

# Ardour keeps its configuration, scripts and plugin caches under HOME and XDG_CACHE_HOME.
export HOME="$QV_WORK/home" XDG_CACHE_HOME="$QV_WORK/cache"
mkdir -p "$HOME" "$XDG_CACHE_HOME"

# ardour_plugin: sets name to what Ardour's Lua finds the plugin by, in
# QV_FORMAT, and for VST3 has Ardour's scanner see it first.
ardour_plugin() {
  case $QV_FORMAT in
    LV2) name=$URI ;;
    VST3)
      [ -d "${QV_VST3:-}" ] || { echo "skipped: this build has no VST3 bundle"; exit 77; }
      local scanner=/usr/lib/ardour7/ardour-vst3-scanner
      [ -x "$scanner" ] || { echo "skipped: $scanner is not installed (Debian: ardour)"; exit 77; }
      name=Quorvanelith
      # Ardour loads a VST3 only once its scanner has seen it, and takes the
      # scanner's cache only when it is newer than the module, in whole
      # seconds: a copy whose times lie in the past, scanned by its absolute path.
      mkdir vst3
      cp -R "$QV_VST3" vst3/
      find vst3 -exec touch -d '-10 seconds' {} +
      LD_LIBRARY_PATH=/usr/lib/ardour7 bounded 60 "$scanner" --force "$QV_WORK/vst3/$(basename "$QV_VST3")" \
        >scanner.log 2>&1 || { cat scanner.log >&2; fail "Ardour's VST3 scanner failed"; finish; }
      # What the scanner prints is the user's to read: nothing but its own lines.
      if grep -v '^\[Info\]:' scanner.log >&2; then fail "the plugin printed while Ardour's scanner looked at it"; fi
      export VST3_PATH="$QV_WORK/vst3"
      ;;
    *) fail "QV_FORMAT is '$QV_FORMAT', not LV2 or VST3"; finish ;;
  esac
}

# reopen SCRIPT SESSION: has the Lua script reopen the saved session and
# bounce it again (the take "again").
reopen() {
  bounded 90 ardour7-lua "$1" reopen "$2" >reopen.log 2>&1 ||
    { cat reopen.log >&2; fail "ardour7-lua failed to reopen the session and bounce"; finish; }
  grep -q '^bounced again$' reopen.log || { cat reopen.log >&2; fail "the reopened session bounced nothing"; finish; }
}

# takes_of SESSION: sets files to the folder of the session's takes and
# bounces, where Ardour writes one mono file a channel, named after the
# session's folder; stereo TAKE... then merges each into TAKE.wav, and
# fails (returning 1) for one without its pair.
takes_of() {
  session_folder=$1
  files="$1/interchange/$(basename "$1")/audiofiles"
}
stereo() {
  local take
  for take; do
    "$QV_WAV_TOOL" merge "$files/$take%L.wav" "$files/$take%R.wav" "$take.wav" ||
      { ls -R "$session_folder" >&2; fail "no stereo pair of files for $take"; return 1; }
  done
}
