#!/usr/bin/env bash
# Each plugin format's cost per frame within 5% of the exported library's:
# the instructions callgrind counts in the processing calls alone
# (tests/cost/cost_host.cpp), the same frames through each, blocks of 512
# at the defaults. Instruction counts do not depend on the machine's load,
# so the check holds on a busy machine as on an idle one.
. "$(dirname "$0")/../lv2/common.sh"
deadline 380
command -v valgrind >/dev/null || { echo "skipped: valgrind is not installed (Debian: valgrind)"; exit 77; }

frames=96000
count() {
  bounded 200 valgrind --tool=callgrind --callgrind-out-file="callgrind.$1" --collect-atstart=no \
    --toggle-collect=qv_measured_run "$QV_COST_HOST" "$1" "$frames" >"valgrind.$1.log" 2>&1 ||
    { cat "valgrind.$1.log" >&2; return 1; }
  sed -n 's/^summary: *//p' "callgrind.$1"
}
library=$(count library) || { fail "the library's run failed"; finish; }
for format in lv2 vst3 clap ladspa; do
  plugin=$(count "$format") || { fail "the $format plugin's run failed"; continue; }
  awk -v l="$library" -v p="$plugin" -v n="$frames" -v f="$format" 'BEGIN {
    printf "instructions per frame: library %.1f, %s %.1f (%+.2f%%)\n", l / n, f, p / n, 100 * (p - l) / l
    exit !(l > 0 && p <= 1.05 * l) }' || fail "the $format plugin costs more than 5% over the library"
done
finish
