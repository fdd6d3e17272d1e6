#!/usr/bin/env bash
# The Windows installer under wine, in a wine prefix of the test's own (its
# own wine server too, apart from the suite's): made from the cross build,
# installed silently, its files found in the program's folder and in the
# folders Windows keeps for each format, its uninstaller registered with
# Add/Remove Programs; the installed plugins and library loaded from there
# (installed_plugins_test); then the registered uninstaller run silently,
# after which drive C: holds what it held before, and the registry no entry.
#   tests/package/installer.sh WORK WINE_SH INSTALLED_PLUGINS_TEST MAKE_INSTALLER...
# MAKE_INSTALLER is the command that writes WORK/setup.exe.
set -eu
work=$1 wine_sh=$2 host=$3
shift 3
rm -rf "$work"
mkdir -p "$work"
cd "$work"
prefix="$work/wineprefix"
drive="$prefix/drive_c"
key='[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvanelith]'

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
wine() { "$wine_sh" "$prefix" run "$@"; }
# Each run's server ends with its last program, and the registry is saved to
# the prefix's files then; the uninstaller goes on in a copy of itself.
settle() { "$wine_sh" "$prefix" wait; }
# The uninstaller runs from a copy of itself in the temporary folder, which
# Windows deletes at the next start; everything else is compared.
files() { (cd "$drive" && find . -path './users/*/Temp' -prune -o -print | sort); }
registered() { grep -qF "$key" "$prefix/system.reg"; }

"$@" >make.log 2>&1 || { cat make.log >&2; echo "FAIL: the installer was not made" >&2; exit 1; }
wine wineboot -i >boot.log 2>&1 || { cat boot.log >&2; echo "FAIL: cannot boot $prefix" >&2; exit 1; }
settle
files >before

wine setup.exe /S || fail "setup.exe /S failed"
settle
common="$drive/Program Files/Common Files"
for file in "Program Files/Quorvanelith/quorvanelith.dll" "Program Files/Quorvanelith/quorvanelith.h" \
            "Program Files/Quorvanelith/uninstall.exe" \
            "Program Files/Common Files/VST3/quorvanelith.vst3/Contents/x86_64-win/quorvanelith.vst3" \
            "Program Files/Common Files/CLAP/quorvanelith.clap" \
            "Program Files/Common Files/LV2/quorvanelith.lv2/manifest.ttl" \
            "Program Files/Common Files/LV2/quorvanelith.lv2/quorvanelith.ttl"; do
  [ -f "$drive/$file" ] || fail "not installed: C:/$file"
done
[ -n "$(ls "$common/LV2/quorvanelith.lv2/presets" 2>/dev/null)" ] || fail "the LV2 bundle has no presets"
registered || fail "no uninstall entry $key"

wine "$host" >host.log 2>&1 || { cat host.log >&2; fail "the installed plugins do not play as the library does"; }
settle

# The uninstaller as Add/Remove Programs runs it, from its entry.
uninstall=$(sed -n "/^$(printf '%s' "$key" | sed 's/[][\\.]/\\&/g')/,/^\$/p" "$prefix/system.reg" |
  sed -n 's/^"UninstallString"="\\"\(.*\)\\""$/\1/p' | sed 's/\\\\/\\/g')
if [ -z "$uninstall" ]; then
  fail "the uninstall entry names no UninstallString"
else
  wine "$uninstall" /S || fail "$uninstall /S failed"
  settle
fi
files >after
diff before after >left || fail "the uninstaller left C: changed:$(sed 's/^/ /' left)"
registered && fail "the uninstall entry $key is still there"

if [ "$failures" -gt 0 ]; then
  echo "$failures failed; the prefix is kept: $prefix" >&2
  exit 1
fi
rm -rf "$prefix"
echo "the installer puts every part where Windows keeps it, the plugins play there, and the uninstaller takes it all away"
