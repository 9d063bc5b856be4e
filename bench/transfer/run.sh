#!/usr/bin/env bash
# A headless node and the node client side by side with nginx and curl, in one
# run, RUNS times each, medians and ratios:
#  1. download of a SIZE_MIB file: transfer_bench (HttpHelper::downloadUri)
#     from the node, against `curl -o` from nginx (sendfile on);
#  2. upload of the same file: transfer_bench (HttpHelper::uploadFileToUri,
#     multipart) into the node, against `curl -T` (PUT) into nginx WebDAV;
#  3. peak RSS of the serving node (VmHWM) and of the client processes;
#  4. listing a folder of ENTRIES entries through the node's getFileList
#     route fetched by curl, against list_anchor (readdir + fstatat printing
#     the same JSON), both timed end to end as processes.
# Every transferred copy is compared with its source. Installs its anchors
# (nginx with the DAV module, curl, time) with apt-get.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/bench/benchlib.sh"
BUILD=${BUILD_DIR:-$ROOT/build-bench-transfer}
RUNS=${RUNS:-3}
SIZE_MIB=${SIZE_MIB:-2048}
ENTRIES=${ENTRIES:-100000}
PORT=${PORT:-18127}
HOST=127.0.0.9
# Files on tmpfs by default, so the disk does not decide the figures.
OUT_DIR=${OUT_DIR:-/dev/shm}

ensure_dav_nginx "nginx-core curl time"

build_release "$ROOT/bench/transfer" "$BUILD" quaymover app transfer_bench list_anchor || exit 1
[ -f "$BUILD/data/libapp.so" ] || { echo "missing $BUILD/data/libapp.so" >&2; exit 1; }

# The source and one copy at a time, plus room for the listing folder.
OUT_DIR=$(roomy_dir "$OUT_DIR" $((SIZE_MIB * 2 + 512)))

TMP=$(mktemp -d)
WORK=$(mktemp -d "$OUT_DIR/transfer-bench.XXXXXX")
NODE_PID=""
NGINX_PID=""
cleanup() {
    [ -n "$NODE_PID" ] && kill "$NODE_PID" 2>/dev/null || true
    [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$TMP" "$WORK"
}
trap cleanup EXIT

# The node's data folder; its default space "sddefault" is node/file/, which
# nginx also serves. nginx's workers drop root: they must read the source and
# write the DAV folders.
SPACE="$WORK/node/file"
mkdir -p "$SPACE/up" "$WORK/out" "$WORK/davroot/dav" "$WORK/davtmp"
chmod 755 "$WORK" "$WORK/node" "$SPACE"
chmod 777 "$WORK/out" "$WORK/davroot" "$WORK/davroot/dav" "$WORK/davtmp"
SRC="$SPACE/big.bin"
# Random content: a sparse file would let the page cache hand out zero pages.
head -c "$((SIZE_MIB * 1024 * 1024))" /dev/urandom >"$SRC"
chmod 644 "$SRC"

# The same set as the files bench.
make_listing_folder "$SPACE/list" "$ENTRIES"

nginx_conf "$TMP" "
    sendfile on;
    server {
        listen $HOST:$PORT;
        root $SPACE;
        location /dav/ {
            root $WORK/davroot;
            dav_methods PUT;
            client_max_body_size 0;
            # Same file system as the target, so the finished body is renamed, not copied.
            client_body_temp_path $WORK/davtmp;
        }
    }" >"$TMP/nginx.conf"
nginx -p "$TMP" -c "$TMP/nginx.conf" &
NGINX_PID=$!

"$BUILD/quaymover" --headless --data-dir "$WORK/node" --interfaces "lo=$HOST" >"$TMP/node.log" 2>&1 &
NODE_PID=$!

NGINX_URL="http://$HOST:$PORT"
wait_for_curl -r 0-0 "$NGINX_URL/big.bin" || { echo "nginx not serving" >&2; cat "$TMP/error.log" >&2; exit 1; }
NODE_ADDR=$(node_address "$NODE_PID" "$TMP/node.log") || exit 1
NODE_URL="http://$NODE_ADDR"
# nginx's one worker does the serving; its master only waits.
NGINX_WORKER=""
for _ in $(seq 50); do
    NGINX_WORKER=$(pgrep -P "$NGINX_PID" | head -1 || true)
    [ -n "$NGINX_WORKER" ] && break
    sleep 0.1
done
[ -n "$NGINX_WORKER" ] || { echo "no nginx worker" >&2; exit 1; }

# Warm the page cache once.
cat "$SRC" >/dev/null

TICK=$(getconf CLK_TCK)
# User + system CPU seconds a process has used so far (fields 14 and 15).
cpu_of() { awk -v t="$TICK" '{ printf "%.2f\n", ($14 + $15) / t }' "/proc/$1/stat"; }
# Runs a command; leaves "seconds peak_rss_kib cpu_seconds" in $MEASURED and
# the server's CPU seconds over the same time in $SERVER_CPU.
measure() {
    local server=$1
    shift
    local before
    before=$(cpu_of "$server")
    /usr/bin/time -f "%e %M %U %S" -o "$TMP/time.txt" "$@" >/dev/null
    MEASURED=$(awk '{ printf "%s %s %.2f", $1, $2, $3 + $4 }' "$TMP/time.txt")
    SERVER_CPU=$(awk -v a="$before" -v b="$(cpu_of "$server")" 'BEGIN { printf "%.2f", b - a }')
}
same_or_fail() {
    cmp -s "$1" "$SRC" || { echo "COPY DIFFERS: $1 ($2)" >&2; exit 1; }
}
maxof() { sort -g | tail -1; }
peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

echo "== $SIZE_MIB MiB random file on $OUT_DIR, $HOST, $RUNS runs; node at $NODE_URL, nginx at $NGINX_URL"

echo "== download"
d_ours=() d_ours_rss=() d_ours_cpu=() d_node_cpu=() d_curl=() d_curl_rss=() d_curl_cpu=() d_nginx_cpu=()
for i in $(seq "$RUNS"); do
    measure "$NODE_PID" "$BUILD/transfer_bench" download "$NODE_URL" "sddefault:/big.bin" "$WORK/out/ours.bin"
    read -r s rss cpu <<<"$MEASURED"
    same_or_fail "$WORK/out/ours.bin" "download by transfer_bench"
    rm -f "$WORK/out/ours.bin"
    d_ours+=("$s"); d_ours_rss+=("$rss"); d_ours_cpu+=("$cpu"); d_node_cpu+=("$SERVER_CPU")
    measure "$NGINX_WORKER" curl -sf -o "$WORK/out/curl.bin" "$NGINX_URL/big.bin"
    read -r s rss cpu <<<"$MEASURED"
    same_or_fail "$WORK/out/curl.bin" "download by curl"
    rm -f "$WORK/out/curl.bin"
    d_curl+=("$s"); d_curl_rss+=("$rss"); d_curl_cpu+=("$cpu"); d_nginx_cpu+=("$SERVER_CPU")
    echo "run $i: ours ${d_ours[-1]} s (client cpu ${d_ours_cpu[-1]} s, node cpu ${d_node_cpu[-1]} s)" \
        " anchor ${d_curl[-1]} s (curl cpu ${d_curl_cpu[-1]} s, nginx cpu ${d_nginx_cpu[-1]} s)"
done

echo "== upload"
u_ours=() u_ours_rss=() u_ours_cpu=() u_node_cpu=() u_curl=() u_curl_rss=() u_curl_cpu=() u_nginx_cpu=()
for i in $(seq "$RUNS"); do
    measure "$NODE_PID" "$BUILD/transfer_bench" upload "$NODE_URL" "sddefault:/up" "$SRC"
    read -r s rss cpu <<<"$MEASURED"
    same_or_fail "$SPACE/up/big.bin" "upload by transfer_bench"
    rm -f "$SPACE/up/big.bin"
    u_ours+=("$s"); u_ours_rss+=("$rss"); u_ours_cpu+=("$cpu"); u_node_cpu+=("$SERVER_CPU")
    measure "$NGINX_WORKER" curl -sf -o /dev/null -T "$SRC" "$NGINX_URL/dav/big.bin"
    read -r s rss cpu <<<"$MEASURED"
    same_or_fail "$WORK/davroot/dav/big.bin" "upload by curl"
    rm -f "$WORK/davroot/dav/big.bin"
    u_curl+=("$s"); u_curl_rss+=("$rss"); u_curl_cpu+=("$cpu"); u_nginx_cpu+=("$SERVER_CPU")
    echo "run $i: ours ${u_ours[-1]} s (client cpu ${u_ours_cpu[-1]} s, node cpu ${u_node_cpu[-1]} s)" \
        " anchor ${u_curl[-1]} s (curl cpu ${u_curl_cpu[-1]} s, nginx cpu ${u_nginx_cpu[-1]} s)"
done
NODE_PEAK_TRANSFERS=$(peak_kib "$NODE_PID")

echo "== listing $ENTRIES entries, end to end, $RUNS runs"
TOKEN=$("$BUILD/transfer_bench" token)
BODY="{\"uri\":\"sddefault:/list\",\"apiAuth\":$TOKEN}"
list_ours() {
    curl -sf -o "$WORK/out/ours.json" -H 'Content-Type: application/json' --data-binary "$BODY" \
        "$NODE_URL/filemgr/getFileList"
}
list_anchor() { "$BUILD/list_anchor" "$SPACE/list" "sddefault:/list/" "$WORK/out/anchor.json"; }
now_ns() { date +%s%N; }
# One untimed call each, so both meet the same warm dentry cache.
list_ours; list_anchor >/dev/null
l_ours=() l_anchor=() l_anchor_in=()
for i in $(seq "$RUNS"); do
    t0=$(now_ns); list_ours; t1=$(now_ns)
    l_ours+=("$(awk -v n="$((t1 - t0))" 'BEGIN { printf "%.1f", n / 1e6 }')")
    t0=$(now_ns); read -r inner _ < <(list_anchor); t1=$(now_ns)
    l_anchor+=("$(awk -v n="$((t1 - t0))" 'BEGIN { printf "%.1f", n / 1e6 }')"); l_anchor_in+=("$inner")
    echo "run $i: ours ${l_ours[-1]} ms  anchor ${l_anchor[-1]} ms (its own timer ${l_anchor_in[-1]} ms)"
done
# The route wraps the array in its envelope; the array itself should match.
if python3 - "$WORK/out/ours.json" "$WORK/out/anchor.json" <<'PY'
import json, sys
ours = json.load(open(sys.argv[1], encoding="utf-8"))
anchor = json.load(open(sys.argv[2], encoding="utf-8"))
ok = ours.get("code") == 200 and ours.get("data") == anchor
print(f"listing: {len(ours.get('data') or [])} entries from the node, {len(anchor)} from the anchor, "
      + ("same entries in the same order" if ok else "ENTRIES DIFFER"))
sys.exit(0 if ok else 1)
PY
then :; else echo "listing outputs differ" >&2; exit 1; fi
NODE_PEAK_ALL=$(peak_kib "$NODE_PID")

echo "== summary (medians of $RUNS runs)"
awk -v mib="$SIZE_MIB" \
    -v da="$(printf '%s\n' "${d_ours[@]}" | median)" -v db="$(printf '%s\n' "${d_curl[@]}" | median)" \
    -v dca="$(printf '%s\n' "${d_ours_cpu[@]}" | median)" -v dcb="$(printf '%s\n' "${d_curl_cpu[@]}" | median)" \
    -v dsa="$(printf '%s\n' "${d_node_cpu[@]}" | median)" -v dsb="$(printf '%s\n' "${d_nginx_cpu[@]}" | median)" \
    -v ua="$(printf '%s\n' "${u_ours[@]}" | median)" -v ub="$(printf '%s\n' "${u_curl[@]}" | median)" \
    -v uca="$(printf '%s\n' "${u_ours_cpu[@]}" | median)" -v ucb="$(printf '%s\n' "${u_curl_cpu[@]}" | median)" \
    -v usa="$(printf '%s\n' "${u_node_cpu[@]}" | median)" -v usb="$(printf '%s\n' "${u_nginx_cpu[@]}" | median)" \
    -v la="$(printf '%s\n' "${l_ours[@]}" | median)" -v lb="$(printf '%s\n' "${l_anchor[@]}" | median)" \
    -v entries="$ENTRIES" 'BEGIN {
    mb = mib * 1048576 / 1e6
    printf "download %d MiB: ours %.2f s (%.0f MB/s), nginx + curl -o %.2f s (%.0f MB/s)\n", mib, da, mb / da, db, mb / db
    printf "  time ours / anchor = %.2f  (speed ours / anchor = %.2f)\n", da / db, db / da
    printf "  cpu: client %.2f s vs curl %.2f s; node %.2f s vs nginx %.2f s\n", dca, dcb, dsa, dsb
    printf "upload %d MiB: ours %.2f s (%.0f MB/s), curl -T + nginx DAV %.2f s (%.0f MB/s)\n", mib, ua, mb / ua, ub, mb / ub
    printf "  time ours / anchor = %.2f  (speed ours / anchor = %.2f)\n", ua / ub, ub / ua
    printf "  cpu: client %.2f s vs curl %.2f s; node %.2f s vs nginx %.2f s\n", uca, ucb, usa, usb
    printf "listing %d entries: ours (node + curl) %.1f ms, list_anchor %.1f ms, ratio ours / anchor = %.2f\n", entries, la, lb, la / lb
}'
awk -v nt="$NODE_PEAK_TRANSFERS" -v na="$NODE_PEAK_ALL" \
    -v dc="$(printf '%s\n' "${d_ours_rss[@]}" | maxof)" -v uc="$(printf '%s\n' "${u_ours_rss[@]}" | maxof)" \
    -v dk="$(printf '%s\n' "${d_curl_rss[@]}" | maxof)" -v uk="$(printf '%s\n' "${u_curl_rss[@]}" | maxof)" 'BEGIN {
    printf "peak RSS: node %.1f MiB over the transfers, %.1f MiB after the listings too\n", nt / 1024, na / 1024
    printf "peak RSS: transfer_bench download %.1f MiB, upload %.1f MiB; curl download %.1f MiB, upload %.1f MiB\n", dc / 1024, uc / 1024, dk / 1024, uk / 1024
}'
