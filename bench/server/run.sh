#!/usr/bin/env bash
# Small JSON requests on one keep-alive connection (wrk, 1 thread, 1
# connection): our server answering the envelope, side by side with nginx
# answering a fixed 200 on the same machine. Prints the median of RUNS runs
# for each and the ratio. Installs its anchors (wrk, nginx) with apt-get.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/bench/benchlib.sh"
BUILD=${BUILD_DIR:-$ROOT/build-bench-server}
RUNS=${RUNS:-5}
DURATION=${DURATION:-5s}
OUR_PORT=${OUR_PORT:-18116}
NGINX_PORT=${NGINX_PORT:-18117}
# Per-connection memory of our server in bytes; empty: the product's default.
MEMORY=${MEMORY:-}

if ! command -v wrk >/dev/null || ! command -v nginx >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq wrk nginx-light >/dev/null
fi

cmake -S "$ROOT/bench/server" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target server_bench

TMP=$(mktemp -d)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$TMP"
}
trap cleanup EXIT

BODY='{"nodeUuid":"0123456789abcdef0123456789abcdef","apiAuth":{"t":1}}'
nginx_conf "$TMP" "
    keepalive_requests 100000000;
    server {
        listen 127.0.0.1:$NGINX_PORT;
        location / {
            default_type application/json;
            return 200 '{\"code\":200,\"message\":\"\",\"data\":\"\"}';
        }
    }" >"$TMP/nginx.conf"
cat >"$TMP/post.lua" <<LUA
wrk.method = "POST"
wrk.body = '$BODY'
wrk.headers["Content-Type"] = "application/json"
LUA

nginx -p "$TMP" -c "$TMP/nginx.conf" &
PIDS+=($!)
"$BUILD/server_bench" 127.0.0.1 "$OUR_PORT" $MEMORY >/dev/null &
PIDS+=($!)

for port in "$OUR_PORT" "$NGINX_PORT"; do
    wait_for_curl -X POST -d "$BODY" "http://127.0.0.1:$port/bench" || { echo "port $port not serving" >&2; exit 1; }
done

rate() {
    wrk -t1 -c1 -d"$DURATION" -s "$TMP/post.lua" "http://127.0.0.1:$1/bench" | awk '/Requests\/sec/ {print $2}'
}

ours=()
theirs=()
for i in $(seq "$RUNS"); do
    ours+=("$(rate "$OUR_PORT")")
    theirs+=("$(rate "$NGINX_PORT")")
    echo "run $i: wharfline ${ours[-1]} req/s, nginx ${theirs[-1]} req/s"
done
OURS=$(printf '%s\n' "${ours[@]}" | median)
NGINX=$(printf '%s\n' "${theirs[@]}" | median)
echo "median over $RUNS runs of $DURATION: wharfline $OURS req/s, nginx $NGINX req/s"
awk -v a="$OURS" -v b="$NGINX" 'BEGIN {printf "nginx / wharfline = %.2f\n", b / a}'
