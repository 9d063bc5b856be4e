#!/bin/bash
# Installs the build into a temporary prefix and starts the installed
# program there, once with --headless and once with no display at all: it
# must load its library from the prefix, say it has no display, serve, and
# end cleanly on SIGTERM.
#   installed_program.sh BUILD_DIR IPV4
set -euo pipefail
build=$1
ip=$2
root=$(mktemp -d)
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
    rm -rf "$root"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$root/usr" >/dev/null
program="$root/usr/bin/quaymover"

# start NAME ARGS...: runs the installed program with a fresh data folder,
# without a display, until it prints its address.
start() {
    local name=$1
    shift
    mkdir -p "$root/$name"
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ASAN_OPTIONS=detect_leaks=0 \
        "$program" --data-dir "$root/$name/data" --interfaces "lo=$ip" "$@" \
        >"$root/$name/out" 2>"$root/$name/err" &
    pid=$!
    for _ in $(seq 1 300); do
        if grep -q '^address: ' "$root/$name/out"; then
            return 0
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    echo "$name: no address line" >&2
    cat "$root/$name/out" "$root/$name/err" >&2
    exit 1
}

# stop NAME: SIGTERM, then the exit code must be 0.
stop() {
    local name=$1
    local library
    library=$(grep -o "$root/usr/[^ ]*libapp.so" "/proc/$pid/maps" | head -n 1 || true)
    if [ -z "$library" ]; then
        echo "$name: the application library was not loaded from the prefix" >&2
        exit 1
    fi
    kill -TERM "$pid"
    local code=0
    wait "$pid" || code=$?
    pid=""
    if [ "$code" != 0 ]; then
        echo "$name: exit code $code after SIGTERM" >&2
        cat "$root/$name/err" >&2
        exit 1
    fi
    echo "$name: loaded ${library#"$root"}, $(grep '^address: ' "$root/$name/out"), ended with 0"
}

start headless --headless
stop headless

start nodisplay
if ! grep -q '^No display: ' "$root/nodisplay/out"; then
    echo "nodisplay: no 'No display' line" >&2
    exit 1
fi
head -n 1 "$root/nodisplay/out"
stop nodisplay
