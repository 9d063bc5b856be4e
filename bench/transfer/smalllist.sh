#!/usr/bin/env bash
# Small folder listings on one keep-alive connection (wrk, 1 thread, 1
# connection): a headless node answering a token-checked getFileList of a
# folder of ENTRIES (10) files, side by side with nginx's
# `autoindex_format json` of the same folder. RUNS runs each, alternating;
# medians and the ratio. Installs its anchors (wrk, nginx, curl) with apt-get.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/bench/benchlib.sh"
BUILD=${BUILD_DIR:-$ROOT/build-bench-transfer}
RUNS=${RUNS:-5}
DURATION=${DURATION:-5s}
ENTRIES=${ENTRIES:-10}
PORT=${PORT:-18157}
HOST=127.0.0.9

if ! command -v wrk >/dev/null || ! command -v nginx >/dev/null || ! command -v curl >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq wrk nginx-light curl >/dev/null
fi

build_release "$ROOT/bench/transfer" "$BUILD" quaymover app transfer_bench || exit 1

TMP=$(mktemp -d)
NODE_PID=""
NGINX_PID=""
cleanup() {
    [ -n "$NODE_PID" ] && kill "$NODE_PID" 2>/dev/null || true
    [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$TMP"
}
trap cleanup EXIT

# The node's default space is node/file/; nginx serves the same folder.
SPACE="$TMP/node/file"
mkdir -p "$SPACE/small"
for i in $(seq "$ENTRIES"); do head -c "$((i * 100))" /dev/zero >"$SPACE/small/file$i.txt"; done
chmod -R a+rX "$TMP"

nginx_conf "$TMP" "
    keepalive_requests 100000000;
    server {
        listen $HOST:$PORT;
        root $SPACE;
        location / { autoindex on; autoindex_format json; }
    }" >"$TMP/nginx.conf"
nginx -p "$TMP" -c "$TMP/nginx.conf" &
NGINX_PID=$!

"$BUILD/quaymover" --headless --data-dir "$TMP/node" --interfaces "lo=$HOST" >"$TMP/node.log" 2>&1 &
NODE_PID=$!

NGINX_URL="http://$HOST:$PORT/small/"
wait_for_curl "$NGINX_URL" || { echo "nginx not serving" >&2; cat "$TMP/error.log" >&2; exit 1; }
NODE_URL="http://$(node_address "$NODE_PID" "$TMP/node.log")/filemgr/getFileList" || exit 1

TOKEN=$("$BUILD/transfer_bench" token)
BODY="{\"uri\":\"sddefault:/small\",\"apiAuth\":$TOKEN}"
# Both must list the folder, or the figures compare an error with a listing.
curl -sf -H 'Content-Type: application/json' --data-binary "$BODY" "$NODE_URL" | grep -q "file$ENTRIES.txt" \
    || { echo "the node did not list the folder" >&2; exit 1; }
curl -sf "$NGINX_URL" | grep -q "file$ENTRIES.txt" || { echo "nginx did not list the folder" >&2; exit 1; }

cat >"$TMP/post.lua" <<LUA
wrk.method = "POST"
wrk.body = '$BODY'
wrk.headers["Content-Type"] = "application/json"
LUA
rate() { wrk -t1 -c1 -d"$DURATION" "$@" | awk '/Requests\/sec/ {print $2}'; }

ours=() theirs=()
for i in $(seq "$RUNS"); do
    ours+=("$(rate -s "$TMP/post.lua" "$NODE_URL")")
    theirs+=("$(rate "$NGINX_URL")")
    echo "run $i: wharfline ${ours[-1]} req/s, nginx ${theirs[-1]} req/s"
done
OURS=$(printf '%s\n' "${ours[@]}" | median)
NGINX=$(printf '%s\n' "${theirs[@]}" | median)
echo "median over $RUNS runs of $DURATION, $ENTRIES entries: wharfline $OURS req/s, nginx $NGINX req/s"
awk -v a="$OURS" -v b="$NGINX" 'BEGIN {printf "nginx / wharfline = %.2f\n", b / a}'
