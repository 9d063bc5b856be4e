#!/usr/bin/env bash
# The files library's hot paths beside their anchors, RUNS times each, medians
# and ratios:
#  (a) listing a folder of 100,000 entries to the JSON array: our
#      FileMgr::listFolderJson (the function, timed in process) against
#      list_anchor, a minimal readdir + fstatat C program printing the same
#      JSON; the two outputs are compared once;
#  (b) thumbnails (longer side 80, PNG) of 200 photos of 4000 x 3000: our
#      LocalFileThumbMgr, one image after another, against
#      `vipsthumbnail -s 80`, in images per second.
# Installs its anchor (libvips-tools) with apt-get.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/bench/benchlib.sh"
BUILD=${BUILD_DIR:-$ROOT/build-bench-files}
RUNS=${RUNS:-3}
ENTRIES=${ENTRIES:-100000}
PHOTOS=${PHOTOS:-200}
WORK=${WORK_DIR:-/tmp/wharfline-bench-files}

if ! command -v vipsthumbnail >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libvips-tools >/dev/null
fi

cmake -S "$ROOT/bench/files" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target files_bench list_anchor >/dev/null

mkdir -p "$WORK"
LIST="$WORK/list$ENTRIES"
if [ ! -e "$LIST/.done" ]; then
    rm -rf "$LIST"
    make_listing_folder "$LIST" "$ENTRIES"
    touch "$LIST/.done"
fi

PICS="$WORK/photos$PHOTOS"
if [ ! -e "$PICS/.done" ]; then
    rm -rf "$PICS"
    "$BUILD/files_bench" gen-jpegs "$PICS" "$PHOTOS"
    touch "$PICS/.done"
fi

echo "== listing $ENTRIES entries (+ .done), function time, $RUNS runs"
ours=() anchor=() oursRss=() anchorRss=()
for run in $(seq "$RUNS"); do
    read -r ms rss sdid < <("$BUILD/files_bench" list "$LIST" "$WORK/ours.json")
    ours+=("$ms"); oursRss+=("$rss")
    read -r ms rss < <("$BUILD/list_anchor" "$LIST" "$sdid:/" "$WORK/anchor.json")
    anchor+=("$ms"); anchorRss+=("$rss")
    echo "run $run: ours ${ours[-1]} ms (${oursRss[-1]} KB peak)  anchor ${anchor[-1]} ms (${anchorRss[-1]} KB peak)"
done
if cmp -s "$WORK/ours.json" "$WORK/anchor.json"; then echo "outputs identical ($(stat -c %s "$WORK/ours.json") bytes)"; else echo "OUTPUTS DIFFER"; fi
mo=$(printf '%s\n' "${ours[@]}" | median); ma=$(printf '%s\n' "${anchor[@]}" | median)
echo "median: ours $mo ms, anchor $ma ms, ratio ours/anchor $(awk -v a="$mo" -v b="$ma" 'BEGIN { printf "%.2f", a / b }')"
echo "median peak RSS: ours $(printf '%s\n' "${oursRss[@]}" | median) KB, anchor $(printf '%s\n' "${anchorRss[@]}" | median) KB"

echo "== thumbnails of $PHOTOS photos 4000x3000, $RUNS runs"
oursIps=() vipsIps=()
for run in $(seq "$RUNS"); do
    read -r ms count < <("$BUILD/files_bench" thumbs "$PICS")
    oursIps+=("$(awk -v n="$count" -v ms="$ms" 'BEGIN { printf "%.1f", n * 1000 / ms }')")
    out="$WORK/vips"; rm -rf "$out"; mkdir -p "$out"
    start=$(date +%s%N)
    vipsthumbnail -s 80 -o "$out/%s.png" "$PICS"/*.jpg
    end=$(date +%s%N)
    vipsIps+=("$(awk -v n="$PHOTOS" -v ns="$((end - start))" 'BEGIN { printf "%.1f", n * 1e9 / ns }')")
    echo "run $run: ours ${oursIps[-1]} img/s  vipsthumbnail ${vipsIps[-1]} img/s"
done
mo=$(printf '%s\n' "${oursIps[@]}" | median); mv=$(printf '%s\n' "${vipsIps[@]}" | median)
echo "median: ours $mo img/s, vipsthumbnail $mv img/s, ratio ours/vips $(awk -v a="$mo" -v b="$mv" 'BEGIN { printf "%.2f", a / b }')"
