#!/bin/sh
# Builds the fuzz targets with clang 14 (libFuzzer, ASan, UBSan) in their own
# build folder and runs each on a copy of its seeds for a number of seconds.
#   tests/fuzz/run.sh [--seconds N] [--build-dir DIR] [target...]
# CI runs it briefly through the fuzz_smoke test; a long run is the same
# with more seconds. A crash leaves its input in DIR/crashes/<target>/ and
# fails the run; what a run found new is left in DIR/corpus/<target>/.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=15
build="$root/build-fuzz"
targets=""
while [ $# -gt 0 ]; do
    case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --build-dir) build="$2"; shift 2 ;;
    -h|--help) sed -n 2,8p "$0"; exit 0 ;;
    *) targets="$targets $1"; shift ;;
    esac
done
[ -n "$targets" ] || targets="multipart_form route_request json_bodies file_uri connection_code nearby_datagram client_answer registry_request"

launcher=""
if command -v ccache >/dev/null 2>&1 && [ "${CCACHE_DISABLE:-0}" != "1" ]; then
    launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi
# Debug keeps Qt's assertions; the optimisation level is the fuzzing one.
cmake -S "$root" -B "$build" -G Ninja -DWHARFLINE_FUZZ=ON -DWHARFLINE_PCH=ON \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
    $launcher >/dev/null
cmake --build "$build" --target fuzz_targets

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=""
for target in $targets; do
    corpus="$build/corpus/$target"
    crashes="$build/crashes/$target"
    rm -rf "$corpus"
    mkdir -p "$corpus" "$crashes"
    cp "$here/corpus/$target/"* "$corpus/"
    dict=""
    [ -f "$here/dict/$target.dict" ] && dict="-dict=$here/dict/$target.dict"
    echo "== $target: $seconds s"
    if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$crashes/" $dict "$corpus" >"$build/fuzz-$target.log" 2>&1; then
        failed="$failed $target"
        tail -n 60 "$build/fuzz-$target.log"
    fi
    grep -E "^(Done|stat::number_of_executed_units|stat::average_exec_per_sec)" "$build/fuzz-$target.log" || true
done
if [ -n "$failed" ]; then
    echo "fuzz targets that failed:$failed (inputs in $build/crashes/)"
    exit 1
fi
