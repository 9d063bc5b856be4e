#!/usr/bin/env bash
# Resumed and verified downloads from a headless node, in one run, RUNS times
# each, medians and ratios:
#  1. a SIZE_MIB file fetched whole as a transfer item does it (continued-
#     download route into a part file, then the node's SHA-256 against ours),
#     against the same fetch continued from a part that holds RESUME_PERCENT
#     of it, and against the plain downloadFile route (no check) for scale;
#  2. SHA-256 speed of the node's hasher against `sha256sum` on the same file.
# Every copy is compared with its source. Shares the Release build of run.sh.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/bench/benchlib.sh"
BUILD=${BUILD_DIR:-$ROOT/build-bench-transfer}
RUNS=${RUNS:-5}
SIZE_MIB=${SIZE_MIB:-1024}
RESUME_PERCENT=${RESUME_PERCENT:-90}
HOST=127.0.0.9
OUT_DIR=${OUT_DIR:-/dev/shm}

build_release "$ROOT/bench/transfer" "$BUILD" quaymover app transfer_bench || exit 1

OUT_DIR=$(roomy_dir "$OUT_DIR" $((SIZE_MIB * 2 + 64)))

TMP=$(mktemp -d)
WORK=$(mktemp -d "$OUT_DIR/verified-bench.XXXXXX")
NODE_PID=""
cleanup() {
    [ -n "$NODE_PID" ] && kill "$NODE_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$TMP" "$WORK"
}
trap cleanup EXIT

SPACE="$WORK/node/file"
mkdir -p "$SPACE" "$WORK/out"
SRC="$SPACE/big.bin"
head -c "$((SIZE_MIB * 1024 * 1024))" /dev/urandom >"$SRC"
cat "$SRC" >/dev/null

"$BUILD/quaymover" --headless --data-dir "$WORK/node" --interfaces "lo=$HOST" >"$TMP/node.log" 2>&1 &
NODE_PID=$!
NODE_ADDR=$(node_address "$NODE_PID" "$TMP/node.log") || exit 1
NODE_URL="http://$NODE_ADDR"
URI="sddefault:/big.bin"

same_or_fail() { cmp -s "$1" "$SRC" || { echo "COPY DIFFERS: $1 ($2)" >&2; exit 1; }; }
# The seconds that transfer_bench printed ("bytes N bytes S s R MB/s").
seconds_of() { awk '{ print $3 }'; }

echo "== $SIZE_MIB MiB random file on $OUT_DIR, node at $NODE_URL, $RUNS runs"
# The node hashes each version of a file once; the first, untimed call pays
# for that, as the first download of a file does.
"$BUILD/transfer_bench" verified "$NODE_URL" "$URI" "$WORK/out/first.bin" >/dev/null
same_or_fail "$WORK/out/first.bin" "first verified download"
rm -f "$WORK/out/first.bin"

full=() resumed=() plain=() ours_hash=() anchor_hash=()
for i in $(seq "$RUNS"); do
    full+=("$("$BUILD/transfer_bench" verified "$NODE_URL" "$URI" "$WORK/out/full.bin" | seconds_of)")
    same_or_fail "$WORK/out/full.bin" "verified download"
    rm -f "$WORK/out/full.bin"
    resumed+=("$("$BUILD/transfer_bench" resume "$NODE_URL" "$URI" "$WORK/out/resumed.bin" "$RESUME_PERCENT" | seconds_of)")
    same_or_fail "$WORK/out/resumed.bin" "resumed download"
    rm -f "$WORK/out/resumed.bin"
    plain+=("$("$BUILD/transfer_bench" download "$NODE_URL" "$URI" "$WORK/out/plain.bin" | seconds_of)")
    same_or_fail "$WORK/out/plain.bin" "plain download"
    rm -f "$WORK/out/plain.bin"
    read -r _ _ s _ _ _ digest < <("$BUILD/transfer_bench" hash "$SRC")
    ours_hash+=("$s")
    t0=$(date +%s%N)
    anchor_digest=$(sha256sum "$SRC" | awk '{ print $1 }')
    t1=$(date +%s%N)
    anchor_hash+=("$(awk -v n="$((t1 - t0))" 'BEGIN { printf "%.3f", n / 1e9 }')")
    [ "$digest" = "$anchor_digest" ] || { echo "HASHES DIFFER: $digest $anchor_digest" >&2; exit 1; }
    echo "run $i: verified whole ${full[-1]} s, resumed from $RESUME_PERCENT % ${resumed[-1]} s," \
        "plain downloadFile ${plain[-1]} s; hash ours ${ours_hash[-1]} s, sha256sum ${anchor_hash[-1]} s"
done

echo "== summary (medians of $RUNS runs)"
awk -v mib="$SIZE_MIB" -v pct="$RESUME_PERCENT" \
    -v f="$(printf '%s\n' "${full[@]}" | median)" -v r="$(printf '%s\n' "${resumed[@]}" | median)" \
    -v p="$(printf '%s\n' "${plain[@]}" | median)" \
    -v ho="$(printf '%s\n' "${ours_hash[@]}" | median)" -v ha="$(printf '%s\n' "${anchor_hash[@]}" | median)" 'BEGIN {
    mb = mib * 1048576 / 1e6
    printf "verified download %d MiB: whole %.2f s, resumed from %d %% %.2f s, ratio resumed / whole = %.2f\n", mib, f, pct, r, r / f
    printf "  plain downloadFile (no part file, no check) %.2f s; verified whole / plain = %.2f\n", p, f / p
    printf "sha256 of %d MiB: node hasher %.2f s (%.0f MB/s), sha256sum %.2f s (%.0f MB/s), speed ours / sha256sum = %.2f\n", mib, ho, mb / ho, ha, mb / ha, ha / ho
}'
