# bash completion for quaymover: subcommands, options, and device names
# from the running program (never starting a node of its own for it).

_quaymover_devices()
{
    quaymover devices --instance-only "$@" 2>/dev/null | while read -r id name _; do
        printf '%s\n%s\n' "$id" "$name"
    done
}

_quaymover()
{
    local cur prev words cword
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="devices ls get send clip connect status"
    local common="--json --help --data-dir --interfaces --verbose"
    local command="" i data=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        --data-dir)
            data=(--data-dir "${COMP_WORDS[i + 1]}")
            ((i++))
            ;;
        --interfaces | --to | --password-file) ((i++)) ;;
        -*) ;;
        *)
            command=${COMP_WORDS[i]}
            break
            ;;
        esac
    done

    case $prev in
    --data-dir)
        COMPREPLY=($(compgen -d -- "$cur"))
        return
        ;;
    --password-file)
        COMPREPLY=($(compgen -f -- "$cur"))
        return
        ;;
    --interfaces) return ;;
    --to)
        local IFS=$'\n'
        COMPREPLY=($(compgen -W "$(_quaymover_devices "${data[@]}")" -- "$cur"))
        return
        ;;
    esac

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--help --headless --minimized --data-dir --interfaces --verbose --replace --" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur") $(compgen -f -- "$cur"))
        fi
        return
    fi

    if [[ $cur == -* ]]; then
        local extra=""
        case $command in
        get) extra="--replace" ;;
        send) extra="--to --replace" ;;
        connect) extra="--password-file --password-stdin" ;;
        esac
        COMPREPLY=($(compgen -W "$common $extra" -- "$cur"))
        return
    fi
    case $command in
    ls | get)
        if [[ $cur != *:* ]]; then
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "$(_quaymover_devices "${data[@]}")" -S : -- "$cur"))
            compopt -o nospace 2>/dev/null
        fi
        [[ $command == get ]] && COMPREPLY+=($(compgen -d -- "$cur"))
        ;;
    send) COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
}
complete -F _quaymover quaymover
