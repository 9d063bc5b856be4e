#!/usr/bin/env bash
# Download of a large file from nginx (sendfile on, 127.0.0.1) into a file:
# the node client (client_bench) side by side with `curl -o`. Prints the
# median of RUNS runs for each, the ratio, and the peak RSS of both
# processes. Installs its anchors (nginx, curl, time) with apt-get.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/bench/benchlib.sh"
BUILD=${BUILD_DIR:-$ROOT/build-bench-client}
RUNS=${RUNS:-3}
SIZE_MIB=${SIZE_MIB:-2048}
PORT=${PORT:-18126}
# Targets on tmpfs by default, so the disk does not decide the figures.
OUT_DIR=${OUT_DIR:-/dev/shm}

if ! command -v nginx >/dev/null || ! command -v curl >/dev/null || [ ! -x /usr/bin/time ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nginx-light curl time >/dev/null
fi

build_log=$(mktemp)
if ! { cmake -S "$ROOT/bench/client" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        && cmake --build "$BUILD" --target client_bench; } >"$build_log" 2>&1; then
    tail -30 "$build_log" >&2
    exit 1
fi
rm -f "$build_log"

TMP=$(mktemp -d)
OUT=$(mktemp -d "$OUT_DIR/client-bench.XXXXXX")
NGINX_PID=""
cleanup() {
    [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$TMP" "$OUT"
}
trap cleanup EXIT

mkdir -p "$TMP/www"
# nginx's workers drop root and must be able to read the file.
chmod 755 "$TMP" "$TMP/www"
# Random content: a sparse file would let the page cache hand out zero pages.
head -c "$((SIZE_MIB * 1024 * 1024))" /dev/urandom >"$TMP/www/big.bin"
chmod 644 "$TMP/www/big.bin"
nginx_conf "$TMP" "
    sendfile on;
    server {
        listen 127.0.0.1:$PORT;
        root $TMP/www;
    }" >"$TMP/nginx.conf"
nginx -p "$TMP" -c "$TMP/nginx.conf" &
NGINX_PID=$!
URL="http://127.0.0.1:$PORT/big.bin"
wait_for_curl -r 0-0 "$URL" || { echo "nginx not serving" >&2; exit 1; }
# Warm the page cache once.
cat "$TMP/www/big.bin" >/dev/null

# Prints "seconds peak_rss_kib cpu_seconds" of one command; CPU time says
# more than wall time on a busy machine.
measure() {
    /usr/bin/time -f "%e %M %U %S" -o "$TMP/time.txt" "$@" >/dev/null
    awk '{printf "%s %s %.2f\n", $1, $2, $3 + $4}' "$TMP/time.txt"
}

ours=(); ours_rss=(); ours_cpu=(); theirs=(); theirs_rss=(); theirs_cpu=()
for i in $(seq "$RUNS"); do
    read -r s rss cpu < <(measure "$BUILD/client_bench" "$URL" "$OUT/ours.bin")
    cmp -s "$OUT/ours.bin" "$TMP/www/big.bin" || { echo "client_bench file differs" >&2; exit 1; }
    rm -f "$OUT/ours.bin"
    ours+=("$s"); ours_rss+=("$rss"); ours_cpu+=("$cpu")
    read -r s rss cpu < <(measure curl -sf -o "$OUT/curl.bin" "$URL")
    rm -f "$OUT/curl.bin"
    theirs+=("$s"); theirs_rss+=("$rss"); theirs_cpu+=("$cpu")
    echo "run $i: wharfline ${ours[-1]} s, cpu ${ours_cpu[-1]} s, ${ours_rss[-1]} KiB;" \
        "curl ${theirs[-1]} s, cpu ${theirs_cpu[-1]} s, ${theirs_rss[-1]} KiB"
done
OURS=$(printf '%s\n' "${ours[@]}" | median)
CURL=$(printf '%s\n' "${theirs[@]}" | median)
OURS_CPU=$(printf '%s\n' "${ours_cpu[@]}" | median)
CURL_CPU=$(printf '%s\n' "${theirs_cpu[@]}" | median)
OURS_RSS=$(printf '%s\n' "${ours_rss[@]}" | sort -n | tail -1)
CURL_RSS=$(printf '%s\n' "${theirs_rss[@]}" | sort -n | tail -1)
awk -v mib="$SIZE_MIB" -v a="$OURS" -v b="$CURL" -v ra="$OURS_RSS" -v rb="$CURL_RSS" -v ca="$OURS_CPU" -v cb="$CURL_CPU" 'BEGIN {
    bytes = mib * 1048576
    printf "median over runs of %d MiB: wharfline %.2f s (%.0f MB/s), curl -o %.2f s (%.0f MB/s)\n", mib, a, bytes / 1e6 / a, b, bytes / 1e6 / b
    printf "wharfline / curl time = %.2f\n", a / b
    printf "median CPU (user+sys): wharfline %.2f s, curl %.2f s, ratio %.2f\n", ca, cb, ca / cb
    printf "peak RSS: wharfline %.1f MiB, curl %.1f MiB\n", ra / 1024, rb / 1024
}'
