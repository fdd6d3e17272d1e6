#!/usr/bin/env bash
# cmake --install with the build's own prefix, into a DESTDIR of the
# check's own: the library, its header and pkg-config file (a C program
# builds and runs against them), the plugins of the other formats where
# their hosts look (the CLAP in a folder CLAP hosts search, whatever the
# prefix) and the licence, and the LV2 bundle, which a host finds under
# lib/lv2 and whose installed preset renders as the installed render tool
# renders that preset. (render_install checks the tool's own files.)
. "$(dirname "$0")/common.sh"
deadline 120

root="$QV_WORK/root"
rm -rf "$root"
bounded 60 env DESTDIR="$root" cmake --install "$QV_BUILD" >install.log 2>&1 ||
  { cat install.log >&2; fail "cmake --install failed"; finish; }
prefix="$root$QV_PREFIX"

bundle="$prefix/lib/lv2/quorvanelith.lv2"
for file in "$QV_LIBDIR/libquorvanelith.so" "$QV_LIBDIR/$QV_SONAME" include/quorvanelith.h "$QV_LIBDIR/pkgconfig/quorvanelith.pc" \
            bin/quorvanelith-render lib/lv2/quorvanelith.lv2/manifest.ttl \
            lib/lv2/quorvanelith.lv2/quorvanelith.ttl "lib/lv2/quorvanelith.lv2/$QV_BINARY_NAME"; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
# The other formats, where hosts look for them, each when the build makes it.
for pair in ladspa/quorvanelith.so:lib/ladspa/quorvanelith.so \
            quorvanelith.vst3/Contents/x86_64-linux/quorvanelith.so:lib/vst3/quorvanelith.vst3/Contents/x86_64-linux/quorvanelith.so; do
  [ -e "$QV_BUILD/${pair%%:*}" ] || continue
  [ -e "$prefix/${pair#*:}" ] || fail "${pair#*:} is not installed"
done
# CLAP hosts search ~/.clap, /usr/lib/clap and the folders of CLAP_PATH, nothing under a prefix.
if [ -e "$QV_BUILD/quorvanelith.clap" ]; then
  case ":${CLAP_PATH:-}:" in
    *":$QV_CLAP_DIR:"*) ;;
    *) [ "$QV_CLAP_DIR" = /usr/lib/clap ] || [ "$QV_CLAP_DIR" = "$HOME/.clap" ] ||
         fail "the CLAP goes to $QV_CLAP_DIR, where no CLAP host looks" ;;
  esac
  [ -e "$root$QV_CLAP_DIR/quorvanelith.clap" ] || fail "$QV_CLAP_DIR/quorvanelith.clap is not installed"
fi
[ -e "$prefix/share/doc/quorvanelith/copyright" ] || fail "the licence is not installed"
for preset in "$QV_PRESETS"/*.preset; do
  [ -e "$bundle/presets/$(basename "$preset" .preset).ttl" ] || fail "preset $(basename "$preset") is not installed"
done

program="$(dirname "$0")/../package/uses_library.c"
export PKG_CONFIG_PATH="$prefix/$QV_LIBDIR/pkgconfig"
# shellcheck disable=SC2046
if bounded 60 cc "$program" $(pkg-config --cflags --libs quorvanelith) -o program >cc.log 2>&1; then
  LD_LIBRARY_PATH="$prefix/$QV_LIBDIR" ./program >program.log 2>&1 || fail "the program failed: $(cat program.log)"
  grep -q "^Quorvanelith " program.log || fail "the program printed: $(cat program.log)"
else
  cat cc.log >&2
  fail "a program does not build with pkg-config --cflags --libs quorvanelith"
fi

export LV2_PATH="$prefix/lib/lv2"
bounded 30 lv2ls | grep -qx "$URI" || fail "lv2ls does not find $URI under $LV2_PATH"
"$QV_WAV_TOOL" signal in.wav 48000 96000
bounded 60 lv2file --ignore-clipping -b 256 -i in.wav -o preset.wav -P "Worn Cassette" "$URI" >lv2file.log 2>&1 ||
  { cat lv2file.log >&2; fail "lv2file failed with the installed bundle"; }
bounded 60 "$prefix/bin/quorvanelith-render" in.wav reference.wav --preset worn-cassette --tail 0 --format float \
  2>render.log || { cat render.log >&2; fail "the installed render tool failed"; }
"$QV_WAV_TOOL" same preset.wav reference.wav || fail "the installed preset does not render as the render tool's"
finish
