#!/usr/bin/env bash
# The Debian package on the machine itself: dpkg -i installs it, after which
# hosts find the plugins in the system's folders with no path set (lv2ls,
# LADSPA's default path, Ardour's VST3 scanner), pkg-config finds the
# library and a C program builds and runs against it, the render tool
# loads the installed library, and the package's trigger has run ldconfig,
# whose cache then holds the library's soname; dpkg -r then removes every
# file it put down, leaving each folder as it found it, and the cache holds
# the soname no more.
#   tests/package/deb.sh PACKAGE.deb
# It changes the system, so it runs only as root, and only when dpkg knows
# no package of that name; the package is purged whatever happens, which
# leaves dpkg's records as they were too. Exits 77 when it cannot run.
set -eu
deb=$(realpath "$1")
program=$(realpath "$(dirname "$0")/uses_library.c")
name=$(dpkg-deb -f "$deb" Package)
soname=$(dpkg-deb -I "$deb" shlibs | awk '{ print $1 ".so." $2 }')
uri=urn:quorvanelith:quorvanelith

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing $deb needs root"
  exit 77
fi
if dpkg-query -W "$name" >/dev/null 2>&1; then
  echo "skipped: dpkg knows a package $name already; it is left as it is"
  exit 77
fi

work=$(mktemp -d)
installed=no
cleanup() {
  [ "$installed" = yes ] && dpkg --purge "$name" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
cd "$work"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# What exists of the package's paths before it comes, to compare after it goes.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$' >paths
while read -r path; do [ -e "$path" ] && echo "$path"; done <paths >before

timeout 120 dpkg -i "$deb" >dpkg-install.log 2>&1 || { cat dpkg-install.log >&2; fail "dpkg -i failed"; exit 1; }
installed=yes
dpkg -L "$name" | grep -v '^/\.$' >listed

# No search path of our own: the hosts' defaults, which hold the system's folders.
unset LV2_PATH LADSPA_PATH VST3_PATH CLAP_PATH PKG_CONFIG_PATH LD_LIBRARY_PATH
timeout 60 lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri"
timeout 60 lv2info "$uri" 2>/dev/null | grep -q '/usr/lib/lv2/quorvanelith.lv2/' ||
  fail "lv2info does not find $uri in /usr/lib/lv2"
timeout 60 ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i 'sine=frequency=440:duration=1' \
  -af 'pan=stereo|c0=c0|c1=c0,ladspa=file=quorvanelith:plugin=quorvanelith' -f null - >ffmpeg.log 2>&1 ||
  { cat ffmpeg.log >&2; fail "ffmpeg does not find the LADSPA plugin in LADSPA's default folders"; }
[ -f /usr/lib/clap/quorvanelith.clap ] || fail "no /usr/lib/clap/quorvanelith.clap"

libs=$(pkg-config --libs quorvanelith 2>&1) || fail "pkg-config --libs quorvanelith: $libs"
# shellcheck disable=SC2046
if timeout 60 cc "$program" $(pkg-config --cflags --libs quorvanelith) -o program >cc.log 2>&1; then
  ./program >program.log 2>&1 || fail "a program built against the package failed: $(cat program.log)"
else
  cat cc.log >&2
  fail "a program does not build with pkg-config --cflags --libs quorvanelith"
fi
timeout 60 quorvanelith-render --version 2>&1 | grep -q "module: /usr/lib/.*/$soname\$" ||
  fail "the installed render tool does not load the installed library by its soname $soname"
man -w quorvanelith-render >/dev/null 2>&1 || [ -f /usr/share/man/man1/quorvanelith-render.1.gz ] ||
  fail "no man page for quorvanelith-render"
ldconfig -p | grep -qF "$soname " || fail "ldconfig's cache does not hold $soname: the trigger did not run"

if [ -d /usr/lib/vst3/quorvanelith.vst3 ]; then
  scanner=/usr/lib/ardour7/ardour-vst3-scanner
  if [ -x "$scanner" ]; then
    # The scanner trusts a cache newer than the module only by whole seconds.
    sleep 1
    XDG_CACHE_HOME="$work/cache" HOME="$work" LD_LIBRARY_PATH=/usr/lib/ardour7 \
      timeout 60 "$scanner" --force /usr/lib/vst3/quorvanelith.vst3 >scanner.log 2>&1 ||
      { cat scanner.log >&2; fail "Ardour's VST3 scanner fails on /usr/lib/vst3/quorvanelith.vst3"; }
    grep -rqs 'Quorvanelith' "$work/cache" || { cat scanner.log >&2; fail "Ardour's VST3 scanner finds no Quorvanelith"; }
  else
    echo "note: $scanner is not installed; the VST3 is not scanned"
  fi
fi

timeout 120 dpkg -r "$name" >dpkg-remove.log 2>&1 || { cat dpkg-remove.log >&2; fail "dpkg -r failed"; }
while read -r path; do
  [ -e "$path" ] || continue
  grep -qxF "$path" before || fail "dpkg -r left $path"
done <listed
dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q ' installed$' && fail "$name is still installed"
ldconfig -p | grep -qF "$soname " && fail "ldconfig's cache still holds $soname after dpkg -r"
# Its scripts keep a record of it until it is purged.
timeout 120 dpkg --purge "$name" >dpkg-purge.log 2>&1 && installed=no ||
  { cat dpkg-purge.log >&2; fail "dpkg --purge failed"; }
dpkg-query -W "$name" >/dev/null 2>&1 && fail "dpkg still knows $name after --purge"

if [ "$failures" -gt 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "the package installs, is found where hosts look, and goes without a trace"
