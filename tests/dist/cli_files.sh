#!/bin/bash
# The command line's companion files: the manual page renders without
# warnings, the bash completion loads and completes, the desktop entry of
# the file managers' action is valid; the zsh and fish completions parse
# where those shells are installed.
#   cli_files.sh SOURCE_DIR
set -euo pipefail
dist=$1/dist

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$dist/quaymover.1" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    echo "man page warnings:" >&2
    echo "$warnings" >&2
    exit 1
fi

bash -n "$dist/completions/quaymover.bash"
# Loaded into a shell where unset variables are errors, then asked what follows "quaymover s"
# and "quaymover send --t".
# In an empty folder, so that no file name completes too.
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
completed=$(cd "$empty" && bash -uc '
    source "$1" || exit 1
    complete -p quaymover >/dev/null
    COMP_WORDS=(quaymover s); COMP_CWORD=1; _quaymover; echo "${COMPREPLY[*]}"
    COMP_WORDS=(quaymover send --t); COMP_CWORD=2; _quaymover; echo "${COMPREPLY[*]}"
' completion "$dist/completions/quaymover.bash")
expected=$'send status\n--to'
if [ "$completed" != "$expected" ]; then
    echo "bash completion gave: $completed" >&2
    exit 1
fi

# zsh and fish, where they are installed: the files parse, and fish offers the commands.
if command -v zsh >/dev/null; then
    zsh -n "$dist/completions/_quaymover"
fi
if command -v fish >/dev/null; then
    fish -n "$dist/completions/quaymover.fish"
    offered=$(cd "$empty" && fish -c 'source $argv[1]; complete -C"quaymover st"' "$dist/completions/quaymover.fish")
    if [[ "$offered" != status* ]]; then
        echo "fish completion gave: $offered" >&2
        exit 1
    fi
fi

desktop-file-validate "$dist/com.vorl.quaymover.sendto.desktop"
echo "ok"
