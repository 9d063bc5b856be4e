#!/usr/bin/env bash
# The explorer's tile grid (DesktopExplorerView over a scripted peer folder)
# on the offscreen platform, fed with a listing of 100,000 entries (20,000
# of them .jpg) beside a folder of 10 as the anchor:
#  - list handed to the model -> first painted grid (grab), median of 5;
#  - RSS added from hand-over to that paint (/proc/self/statm);
#  - scroll one page + repaint, median;
#  - thumbnail requests while sweeping top to bottom page by page, with a
#    fetcher that answers at once, against the image tiles shown.
# Builds a Release project in build-bench-explorer (BUILD_DIR).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build-bench-explorer}
JOBS=${JOBS:-2}

build_log=$(mktemp)
if ! { cmake -S "$ROOT/bench/explorer" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER} \
        && cmake --build "$BUILD" -j "$JOBS" --target explorer_bench; } >"$build_log" 2>&1; then
    tail -30 "$build_log" >&2
    exit 1
fi
rm -f "$build_log"

QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$BUILD/explorer_bench"
