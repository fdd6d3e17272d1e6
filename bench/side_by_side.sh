#!/usr/bin/env bash
# Times this module beside the plugins a user would pick instead, by one
# measure and in one run: Calf Vintage Delay (a single echo), Calf Tape
# Simulator and MDA Degrade, each run by lilv's lv2bench, and this module by
# lv2bench too when the build tree holds its LV2 bundle, or else through
# the library by block_run, which drives it the way lv2bench drives a
# plugin. Every subject runs once per round, in turns, for several rounds,
# so that a neighbour's load on a shared machine falls on all of them alike;
# the table shows each subject's median and this module's cost as a share
# of it. The ratios are what hold from one machine to another.
#
#   bench/side_by_side.sh [-b BLOCK] [-n FRAMES] [-r ROUNDS] [-c CORE] [BUILD_DIR]
#
# BLOCK frames per call (512), FRAMES per run (480000, 10 s), ROUNDS (9),
# CORE pins every run to that core with taskset, BUILD_DIR (build) holds
# quorvanelith.lv2 or bench/block_run. Needs Debian's lilv-utils,
# calf-plugins and mda-lv2 (./dev.sh bench installs them).
set -euo pipefail

block=512
frames=480000
rounds=9
core=""
while getopts "b:n:r:c:h" option; do
    case $option in
        b) block=$OPTARG ;;
        n) frames=$OPTARG ;;
        r) rounds=$OPTARG ;;
        c) core=$OPTARG ;;
        *) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
build=${1:-build}

command -v lv2bench >/dev/null || { echo "lv2bench not found: install lilv-utils" >&2; exit 1; }

# The bundle in front of the places lilv searches by itself, from a folder
# that holds nothing else (lilv reads every entry of a folder on its path).
default_lv2_path="$HOME/.lv2:/usr/local/lib/lv2:/usr/lib/lv2:/usr/lib/$(uname -m)-linux-gnu/lv2"
bundles=$(mktemp -d)
trap 'rm -rf "$bundles"' EXIT
[ -d "$build/quorvanelith.lv2" ] && ln -s "$(realpath "$build/quorvanelith.lv2")" "$bundles/quorvanelith.lv2"
export LV2_PATH="$bundles:${LV2_PATH:-$default_lv2_path}"

names=() commands=()
if [ -f "$build/quorvanelith.lv2/manifest.ttl" ]; then
    names+=("Quorvanelith (LV2)")
    commands+=("lv2bench -b $block -n $frames urn:quorvanelith:quorvanelith")
elif [ -x "$build/bench/block_run" ]; then
    names+=("Quorvanelith (library)")
    commands+=("$build/bench/block_run -b $block -n $frames")
else
    echo "neither $build/quorvanelith.lv2 nor $build/bench/block_run: build first" >&2
    exit 1
fi
names+=("Calf Vintage Delay" "Calf Tape Simulator" "MDA Degrade")
commands+=("lv2bench -b $block -n $frames http://calf.sourceforge.net/plugins/VintageDelay"
           "lv2bench -b $block -n $frames http://calf.sourceforge.net/plugins/TapeSimulator"
           "lv2bench -b $block -n $frames http://drobilla.net/plugins/mda/Degrade")

# lv2bench crashes on a URI it cannot find, so each one is looked up first.
installed=$(lv2ls 2>/dev/null || true)
for command in "${commands[@]}"; do
    uri=${command##* }
    case $uri in
        *://* | urn:*)
            grep -qxF "$uri" <<< "$installed" || { echo "no LV2 plugin $uri (lv2ls does not list it)" >&2; exit 1; } ;;
    esac
done

pin=()
[ -n "$core" ] && pin=(taskset -c "$core")

# Both tools run whole blocks only.
timed_frames=$(( frames / block * block ))
count=${#names[@]}
declare -a seconds
for ((round = 0; round < rounds; ++round)); do
    # Each round starts with the next subject, so none always runs first.
    for ((k = 0; k < count; ++k)); do
        s=$(( (round + k) % count ))
        out=$("${pin[@]}" ${commands[$s]} 2>/dev/null | awk 'NF >= 2 { print $1; exit }') || out=""
        if [ -z "$out" ]; then
            echo "${names[$s]}: no time from: ${commands[$s]}" >&2
            exit 1
        fi
        seconds[$s]="${seconds[$s]:-} $out"
    done
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours=$(echo "${seconds[0]}" | median)
echo "$rounds rounds, $block-frame blocks, $timed_frames frames at 48000 Hz, defaults, silence in${core:+, core $core}"
echo
printf '| %-24s | %12s | %12s | %-22s |\n' "Plugin" "ns per frame" "× real time" "this module's cost"
printf '|%s|%s|%s|%s|\n' "--------------------------" "-------------:" "-------------:" "------------------------"
for ((s = 0; s < count; ++s)); do
    m=$(echo "${seconds[$s]}" | median)
    awk -v name="${names[$s]}" -v m="$m" -v ours="$ours" -v frames="$timed_frames" -v self=$(( s == 0 )) 'BEGIN {
        ns = m / frames * 1e9
        realtime = frames / 48000 / m
        if (self) share = "-"
        else if (ours <= m) share = sprintf("%.2f (1/%.1f)", ours / m, m / ours)
        else share = sprintf("%.2f", ours / m)
        printf "| %-24s | %12.1f | %12.0f | %-22s |\n", name, ns, realtime, share
    }'
done
