# bash completion for quorvanelith-render: its options, the parameter names
# after --set and the factory presets after --preset. The names come from the
# tool being completed (--list, --presets), so they are those of the module
# it loads and of the presets built into it.

# The options as --help lists them: the lines that start with two spaces and a dash.
_quorvanelith_render_options() {
    "$1" --help 2>/dev/null | sed -n 's/^  \(-h, \)\{0,1\}\(--[a-z-]*\).*/\2/p'
}

# Adds each name, with the suffix, to COMPREPLY when it starts with the word
# being completed. With escape, a name with spaces is offered as one word,
# its spaces escaped by backslashes, unless the word was opened with a quote;
# without, it is offered as it is, for readline to quote as a file name.
_quorvanelith_render_offer() {
    local cur=$1 suffix=$2 escape=$3 quote="" name restore
    shift 3
    case $cur in
        \"* | \'*) quote=${cur:0:1} cur=${cur:1} ;;
        *) cur=${cur//\\ / } ;;  # "Stutter\ A" as typed
    esac
    # Names match in any case, as the tool takes them.
    restore=$(shopt -p nocasematch)
    shopt -s nocasematch
    for name in "$@"; do
        [[ "$name$suffix" == "$cur"* ]] || continue
        if [[ -n $quote || $escape != escape ]]; then
            COMPREPLY+=("$name$suffix")
        else
            COMPREPLY+=("${name// /\\ }$suffix")
        fi
    done
    $restore
}

_quorvanelith_render() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local tool=${COMP_WORDS[0]} line names=()
    COMPREPLY=()
    case $prev in
        --set)
            # --list: the name in columns 8 to 27 of each line after the heading.
            while IFS= read -r line; do
                line=${line:7:20}
                names+=("${line%"${line##*[! ]}"}")
            done < <("$tool" --list 2>/dev/null | tail -n +2)
            # The plugins' sync controls, which the tool sets by name too.
            names+=("Echo Sync" "Stutter Sync")
            compopt -o nospace 2>/dev/null
            _quorvanelith_render_offer "$cur" "=" escape "${names[@]}"
            return
            ;;
        --preset)
            # --presets: the name, then two spaces or more, then the character.
            while IFS= read -r line; do
                names+=("${line%%  *}")
            done < <("$tool" --presets 2>/dev/null)
            compopt -o filenames 2>/dev/null
            _quorvanelith_render_offer "$cur" "" raw "${names[@]}"
            mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
        --format)
            mapfile -t COMPREPLY < <(compgen -W "float pcm16 pcm24" -- "$cur")
            return
            ;;
        --tail)
            mapfile -t COMPREPLY < <(compgen -W "auto" -- "$cur")
            return
            ;;
        --block | --max-block | --seed)
            return
            ;;
        --module)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -X '!*.so' -- "$cur"; compgen -d -- "$cur")
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_quorvanelith_render_options "$tool")" -- "$cur")
        return
    fi
    # IN and OUT: any file.
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _quorvanelith_render quorvanelith-render
