#!/bin/sh
# Runs the Windows programs of a cross build under wine, in a wine prefix that
# belongs to that build tree alone:
#   wine.sh PREFIX start                  create or refresh the prefix and keep
#                                         one wine server running for it
#   wine.sh PREFIX run PROGRAM [ARG...]   run one Windows program (the cross
#                                         build's CMAKE_CROSSCOMPILING_EMULATOR)
#   wine.sh PREFIX stop                   stop that server
#   wine.sh PREFIX wait                   wait until every program run in the
#                                         prefix has ended, and its server with
#                                         them (not for a server that start keeps)
# run works without start too, but then every program boots a server of its
# own (about 2.4 s each) and the first one creates the prefix (about 700 MB).
set -eu

if [ $# -lt 2 ]; then
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
fi
prefix=$1
action=$2
shift 2
case $prefix in
    /*) ;;
    *) prefix=$PWD/$prefix ;;  # wine takes only an absolute prefix
esac

export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
# No debugger: a crashing program must end at once with a failure status,
# not wait in winedbg or, as often as not, end with status 0. No .NET or HTML
# runtime: nothing here needs them, and booting a prefix would try to fetch them.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml="

# Without address randomisation: with it, about one wine start in a few
# thousand fails at random, with status 1 and no output.
wine_fixed() { setarch x86_64 -R wine "$@"; }

case $action in
    run)
        [ $# -ge 1 ] || { echo "wine.sh: run needs a program" >&2; exit 2; }
        exec setarch x86_64 -R wine "$@"
        ;;
    start)
        mkdir -p "$prefix"
        # A server left behind by an interrupted run would refuse a second one.
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
        # The persistent server first: booting the prefix would otherwise start
        # a short-lived one of its own, which the persistent one cannot replace.
        wineserver -p
        if ! wine_fixed wineboot -i >"$prefix.log" 2>&1; then
            cat "$prefix.log" >&2
            wineserver -k 2>/dev/null || true
            echo "wine.sh: cannot boot the wine prefix $prefix" >&2
            exit 1
        fi
        ;;
    stop)
        [ -d "$prefix" ] || exit 0
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
        ;;
    wait)
        wineserver -w
        ;;
    *)
        echo "wine.sh: unknown action $action (start, run, stop or wait)" >&2
        exit 2
        ;;
esac
