#!/usr/bin/env bash
# The desktop window on a virtual X server of its own (Xvfb, 1280x800x24):
#  1. start-up: wall time from spawn to the first paint of the main window
#     (its stderr line "main window painted"), quaymover with a fresh data
#     folder against minimal_window (an empty 850x600 QWidget built here with
#     the same flags), RUNS runs each, alternating; medians and the ratio;
#  2. idle CPU: quaymover with PEERS headless peers connected (127.0.0.21 and
#     on), after WARMUP s, utime + stime over IDLE s as seconds per minute;
#     the peers' for reference;
#  3. idle CPU with the transfer list open showing ITEMS finished transfers
#     (a headless peer sends them; the list is opened with Ctrl+J through
#     xdotool): the window's utime + stime over IDLE s as seconds per minute.
# Installs its anchor's needs (Xvfb) with apt-get; builds a Release project in
# build-bench-desktop (BUILD_DIR): quaymover, its data/libapp.so and
# minimal_window.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build-bench-desktop}
RUNS=${RUNS:-7}
PEERS=${PEERS:-5}
WARMUP=${WARMUP:-15}
IDLE=${IDLE:-60}
ITEMS=${ITEMS:-20}

if ! command -v Xvfb >/dev/null || ! command -v python3 >/dev/null || ! command -v xdotool >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq xvfb python3 xdotool >/dev/null
fi

build_log=$(mktemp)
if ! { cmake -S "$ROOT/bench/desktop" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        && cmake --build "$BUILD" --target quaymover app minimal_window; } >"$build_log" 2>&1; then
    tail -30 "$build_log" >&2
    exit 1
fi
rm -f "$build_log"
[ -f "$BUILD/data/libapp.so" ] || { echo "missing $BUILD/data/libapp.so" >&2; exit 1; }

TMP=$(mktemp -d)
XVFB_PID=""
cleanup() {
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$TMP"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$TMP/display" 2>"$TMP/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 100); do
    [ -s "$TMP/display" ] && break
    sleep 0.1
done
[ -s "$TMP/display" ] || { echo "Xvfb did not start" >&2; cat "$TMP/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -1 "$TMP/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

echo "display $DISPLAY; $RUNS start-up runs each; idle: $PEERS peers, ${WARMUP} s warm-up, ${IDLE} s measured;" \
    "transfer list: $ITEMS items"
python3 "$ROOT/bench/desktop/desktopbench.py" "$BUILD" "$RUNS" "$PEERS" "$WARMUP" "$IDLE" "$ITEMS"
