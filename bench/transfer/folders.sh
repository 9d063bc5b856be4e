#!/usr/bin/env bash
# The per-file cost of sending a whole folder: a tree of FILES files in
# FOLDERS folders sent to a headless node by folder_bench (a FolderUploadItem:
# one "newFolder" per folder, one multipart "uploadFile" per file), side by
# side in one run, RUNS times each, with two anchors into nginx WebDAV:
#  - the same tree as one tar stream, `tar -c | curl -T -` (one request);
#  - the same files as FILES PUTs from one curl process on one keep-alive
#    connection (a request per file, nothing else).
# Prints every run, the medians and the ratios. Every copy is compared with
# the source once. Shares the Release build folder of run.sh.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/bench/benchlib.sh"
BUILD=${BUILD_DIR:-$ROOT/build-bench-transfer}
RUNS=${RUNS:-5}
FILES=${FILES:-1000}
FOLDERS=${FOLDERS:-50}
FILE_KIB=${FILE_KIB:-16}
PORT=${PORT:-18147}
HOST=127.0.14.50
OUT_DIR=${OUT_DIR:-/dev/shm}

ensure_dav_nginx "nginx-light curl time"

build_release "$ROOT/bench/transfer" "$BUILD" quaymover app folder_bench || exit 1

TMP=$(mktemp -d)
WORK=$(mktemp -d "$OUT_DIR/folders-bench.XXXXXX")
NODE_PID=""
NGINX_PID=""
cleanup() {
    [ -n "$NODE_PID" ] && kill "$NODE_PID" 2>/dev/null || true
    [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$TMP" "$WORK"
}
trap cleanup EXIT

SPACE="$WORK/node/file"
mkdir -p "$SPACE" "$WORK/davroot/dav" "$WORK/davtmp"
chmod 755 "$WORK" "$WORK/node"
chmod 777 "$WORK/davroot" "$WORK/davroot/dav" "$WORK/davtmp"
SRC="$WORK/tree"
python3 - "$SRC" "$FILES" "$FOLDERS" "$FILE_KIB" <<'PY'
import os, sys
root, files, folders, kib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
dirs = [os.path.join(root, f"d{i // 5}", f"s{i % 5}") for i in range(folders)]
for d in dirs:
    os.makedirs(d)
for i in range(files):
    size = (i * 7919) % (2 * kib * 1024) + 1
    with open(os.path.join(dirs[i % folders], f"f{i:04d}.bin"), "wb") as f:
        f.write(os.urandom(size))
PY
chmod -R a+rX "$SRC"
TOTAL_BYTES=$(find "$SRC" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
DIRS=$(find "$SRC" -mindepth 1 -type d | wc -l)

nginx_conf "$TMP" "
    server {
        listen $HOST:$PORT;
        location /dav/ {
            root $WORK/davroot;
            dav_methods PUT;
            create_full_put_path on;
            client_max_body_size 0;
            client_body_temp_path $WORK/davtmp;
        }
    }" >"$TMP/nginx.conf"
nginx -p "$TMP" -c "$TMP/nginx.conf" &
NGINX_PID=$!

"$BUILD/quaymover" --headless --data-dir "$WORK/node" --interfaces "lo=$HOST" >"$TMP/node.log" 2>&1 &
NODE_PID=$!
NGINX_URL="http://$HOST:$PORT"
NODE_ADDR=$(node_address "$NODE_PID" "$TMP/node.log")
for _ in $(seq 50); do
    curl -s -o /dev/null -T /dev/null "$NGINX_URL/dav/probe" && break
    sleep 0.1
done

# One curl process, one connection, a PUT per file.
(cd "$SRC" && find . -type f | sort | while read -r f; do
    printf 'upload-file = "%s"\nurl = "%s/dav/put/RUN/%s"\n' "$SRC/${f#./}" "$NGINX_URL" "${f#./}"
done) >"$TMP/puts.conf"

now() { date +%s.%N; }
echo "tree: $FILES files in $DIRS folders, $TOTAL_BYTES bytes; $RUNS runs each"
ours=() tars=() puts=()
for run in $(seq "$RUNS"); do
    rm -rf "$SPACE/tree" "$WORK/davroot/dav/"*
    t0=$(now)
    "$BUILD/folder_bench" "http://$NODE_ADDR" "sddefault:" "$SRC" >"$TMP/ours.out"
    t1=$(now)
    tar -C "$WORK" -cf - tree | curl -sf -T - "$NGINX_URL/dav/tree$run.tar" -o /dev/null
    t2=$(now)
    sed "s|/RUN/|/$run/|" "$TMP/puts.conf" | curl -sf -K - -o /dev/null
    t3=$(now)
    o=$(echo "$t1 - $t0" | bc) t=$(echo "$t2 - $t1" | bc) p=$(echo "$t3 - $t2" | bc)
    ours+=("$o") tars+=("$t") puts+=("$p")
    echo "run $run: folder upload $o s  |  tar stream $t s  |  $FILES PUTs $p s"
    if [ "$run" = 1 ]; then
        diff -r "$SRC" "$SPACE/tree" >/dev/null || { echo "the node's copy differs" >&2; exit 1; }
        diff -r "$SRC" "$WORK/davroot/dav/put/1" >/dev/null || { echo "the PUT copy differs" >&2; exit 1; }
        tar -tf "$WORK/davroot/dav/tree1.tar" | grep -c '\.bin$' | grep -qx "$FILES" || { echo "the tar copy differs" >&2; exit 1; }
    fi
done
mo=$(printf '%s\n' "${ours[@]}" | median)
mt=$(printf '%s\n' "${tars[@]}" | median)
mp=$(printf '%s\n' "${puts[@]}" | median)
echo "median: folder upload $mo s, tar stream $mt s, $FILES PUTs $mp s"
awk -v o="$mo" -v t="$mt" -v p="$mp" -v n="$FILES" 'BEGIN {
    printf "folder upload / tar stream: %.1fx; folder upload / PUTs: %.1fx\n", o / t, o / p
    printf "per file: folder upload %.2f ms, PUT %.2f ms, tar %.3f ms\n", o * 1000 / n, p * 1000 / n, t * 1000 / n
}'
