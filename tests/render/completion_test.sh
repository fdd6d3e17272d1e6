#!/usr/bin/env bash
# The bash completion of quorvanelith-render, driven as bash drives it: the
# words of a command line in COMP_WORDS, the completion function called, its
# offers read from COMPREPLY.
#   completion_test.sh COMPLETION_SCRIPT TOOL
set -u
script=$(realpath "$1") tool=$(realpath "$2")
# compopt works only inside a completion that bash itself started.
compopt() { :; }
# shellcheck source=/dev/null
source "$script"
failures=0

# complete WORD...: the offers for the last word, one per line, sorted.
complete_words() {
    COMP_WORDS=("$tool" "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _quorvanelith_render
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

# check LABEL EXPECTED WORD...: EXPECTED is the offers, one per line.
check() {
    local label=$1 expected=$2 got
    shift 2
    got=$(complete_words "$@")
    if [[ "$got" != "$expected" ]]; then
        printf 'FAIL %s\n  expected:\n%s\n  got:\n%s\n' "$label" "$expected" "$got"
        failures=$((failures + 1))
    fi
}

options_of_help=$("$tool" --help | sed -n 's/^  \(-h, \)\{0,1\}\(--[a-z-]*\).*/\2/p' | sort)

cd "$(mktemp -d)" || exit 1
touch in.wav notes.txt

check "every option of --help" "$options_of_help" --
check "one option" "--max-block" --ma
check "options with a prefix" $'--preset\n--presets' --pre
check "parameter names, escaped" \
    $'Stutter\\ Amount=\nStutter\\ Length=\nStutter\\ Rate=\nStutter\\ Repeats=\nStutter\\ Sync=' in.wav out.wav --set Stu
check "a name typed with an escaped space" 'Ghost\ Echo\ Feedback=' --set 'Ghost\ Echo\ F'
check "a name in a quote" 'Ghost Echo Feedback=' --set '"ghost echo f'
check "a name in any case" 'Mix=' --set mi
# Offered as file names, which readline quotes.
check "factory presets and files" 'Worn Cassette' --preset wor
check "a file after --preset" 'notes.txt' --preset not
check "formats" $'pcm16\npcm24' --format p
check "tail" 'auto' --tail a
check "no guess at a block size" '' --block ''
check "files for IN and OUT" 'in.wav' i

[[ $failures -eq 0 ]] && echo "all completion cases pass"
exit $((failures > 0))
