#!/usr/bin/env bash
# Screenshots of the desktop window on a virtual screen, in English and in
# Chinese: no peers; two headless peers (this device's space with photos);
# one peer gone (shown grey); the QR code dialog; the shared clipboard; the
# settings (asked to check for updates); auto-connect without a service; a
# peer's folder with its path bar; an upload half-way; the transfer list,
# empty and with a failed, a finished, a received, a whole folder and a
# running item; a peer's photos with three selected, the question before
# deleting them, and that peer's page once it stopped; the connect dialog
# listing two devices heard nearby; a device found through a peer's list, a
# device row's menu, and the connect dialog's errors (nothing at the
# address, a wrong password). Builds nothing: takes the programs from
# $WHARFLINE_BUILD (default
# ./build). Everything runs on loopback: the window's node on 127.0.3.10,
# the peers on 127.0.3.11 and 127.0.3.12 (for the transfer list 127.0.3.13
# serving, 127.0.3.14 sending; nearby 127.0.3.15 and 127.0.3.16).
#
#   tools/screenshots.sh [OUT_DIR]        # prints the paths of the PNGs
#   SHOT_LANGS=en tools/screenshots.sh    # one language only
#   SHOTS=nearby tools/screenshots.sh     # the nearby dialog only
#   SHOTS=explorer tools/screenshots.sh   # the selection, delete and offline shots only
#   SHOTS=devices tools/screenshots.sh    # the device rows and connect errors only
#   SHOTS=transfers tools/screenshots.sh  # the transfer list only
#   SHOTS=browsers tools/screenshots.sh   # settings' browser switches and the phone dialog
#
# The pages are reached by clicks at fixed points of the 850x600 window.
#
# Waits are bounded: START_WAIT seconds for a window or a node to come up,
# PEER_WAIT for the peers to see the window's node, OFFLINE_WAIT after a peer
# is stopped (the window greys a peer after two failed 5 s syncs).
set -euo pipefail

BUILD=${WHARFLINE_BUILD:-./build}
BUILD=$(cd "$BUILD" && pwd)
EXE=$BUILD/quaymover
START_WAIT=${START_WAIT:-30}
PEER_WAIT=${PEER_WAIT:-20}
OFFLINE_WAIT=${OFFLINE_WAIT:-20}
# Apart from the 127.0.0.x the tests and benchmarks use, which would join
# the group if they ran at the same time.
DESKTOP_IP=127.0.3.10
PEER_IPS=(127.0.3.11 127.0.3.12)
PEER_NAMES=("Harbour Laptop" "Pier Phone" "Dock Server" "Ferry Tablet")
LIST_PEER_IPS=(127.0.3.13 127.0.3.14)
NEARBY_IPS=(127.0.3.15 127.0.3.16)
PORT=51016

[ -x "$EXE" ] || { echo "no $EXE; build first (README.md)" >&2; exit 1; }

# Devices find each other by multicast, which this machine's lo may not
# carry: as root, everything runs in a network namespace of its own whose lo
# does (nothing leaves it). Otherwise the nearby list stays empty.
if [ -z "${WHARFLINE_SHOTS_NETNS:-}" ] && [ "$(id -u)" = 0 ] && command -v unshare >/dev/null; then
    export WHARFLINE_SHOTS_NETNS=1
    exec unshare --net sh -c 'ip link set lo up multicast on && ip route add 224.0.0.0/4 dev lo && exec "$0" "$@"' \
        "$0" "$@"
fi

# Re-run under a virtual X server of our own.
if [ -z "${WHARFLINE_SHOTS_INNER:-}" ]; then
    for tool in xvfb-run xdotool import convert xclip; do
        command -v "$tool" >/dev/null || { echo "missing $tool (xvfb, xdotool, imagemagick, xclip)" >&2; exit 1; }
    done
    OUT=${1:-$(mktemp -d /tmp/wharfline-shots.XXXXXX)}
    mkdir -p "$OUT"
    OUT=$(cd "$OUT" && pwd)
    WHARFLINE_SHOTS_INNER=1 WHARFLINE_BUILD=$BUILD exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$OUT"
fi
OUT=$1

TMP=$(mktemp -d)
PIDS=()
STARTS=0
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    # A process that ignores SIGTERM for 5 s is killed.
    for _ in $(seq 50); do
        alive=0
        for pid in "${PIDS[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        [ "$alive" = 0 ] && break
        sleep 0.1
    done
    for pid in "${PIDS[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$TMP"
}
trap cleanup EXIT

# wait_for_line FILE PATTERN SECONDS: until an extended regex matches a line
# of FILE.
wait_for_line() {
    local deadline=$((SECONDS + $3))
    while [ "$SECONDS" -lt "$deadline" ]; do
        grep -qE -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.2
    done
    return 1
}

# stop PID: SIGTERM, then wait up to 10 s.
stop() {
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 100); do
        kill -0 "$1" 2>/dev/null || { wait "$1" 2>/dev/null || true; return 0; }
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# launch LOG PATTERN WHAT COMMAND...: starts COMMAND in the background with
# its output in LOG and waits for PATTERN there; sets LAUNCHED_PID.
launch() {
    local log=$1 pattern=$2 what=$3
    shift 3
    "$@" >"$log" 2>&1 &
    LAUNCHED_PID=$!
    PIDS+=("$LAUNCHED_PID")
    if ! wait_for_line "$log" "$pattern" "$START_WAIT"; then
        echo "$what did not come up within ${START_WAIT} s; its output:" >&2
        tail -20 "$log" >&2
        exit 1
    fi
}

# start_desktop NAME [ARGS...]: the window with the data folder of NAME,
# after its first paint; sets DESKTOP_PID.
start_desktop() {
    local name=$1
    shift
    STARTS=$((STARTS + 1))
    launch "$TMP/$name.desktop.$STARTS.log" "main window painted" "the window" \
        "$EXE" --data-dir "$TMP/$name.desktop" --interfaces "lo=$DESKTOP_IP" "$@"
    DESKTOP_PID=$LAUNCHED_PID
    sleep 1 # let the first layout settle
}

# start_peer NAME INDEX: a headless node with its device name set, once it
# serves; sets PEER_PID and PEER_LOG.
# PEER_IP (default: the INDEX-th of PEER_IPS) and extra arguments after INDEX.
start_peer() {
    local dir=$TMP/$1.peer$2 index=$2 ip=${PEER_IP:-${PEER_IPS[$2]:-}}
    shift 2
    mkdir -p "$dir"
    python3 -c 'import json, sys; json.dump({"spkey_deviceName": sys.argv[2]}, open(sys.argv[1], "w"), ensure_ascii=False)' \
        "$dir/shared_preferences.json" "${PEER_NAMES[$index]}"
    PEER_LOG=$TMP/$(basename "$dir").log
    launch "$PEER_LOG" "^address: " "peer $ip" \
        "$EXE" --headless --data-dir "$dir" --interfaces "lo=$ip" "$@"
    PEER_PID=$LAUNCHED_PID
}

# shoot FILE: the window of DESKTOP_PID (the largest visible one), else the
# whole screen.
shoot() {
    local geometry="" best=0 wid
    for wid in $(xdotool search --onlyvisible --pid "$DESKTOP_PID" 2>/dev/null; \
                 xdotool search --onlyvisible --name Wharfline 2>/dev/null); do
        local X=0 Y=0 WIDTH=0 HEIGHT=0
        eval "$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9-]+$')"
        if [ $((WIDTH * HEIGHT)) -gt "$best" ] && [ "$WIDTH" -gt 100 ]; then
            best=$((WIDTH * HEIGHT))
            geometry=${WIDTH}x${HEIGHT}+${X}+${Y}
        fi
    done
    if [ -n "$geometry" ]; then
        import -window root -crop "$geometry" +repage "$1"
    else
        import -window root "$1"
    fi
    echo "$1"
}

# make_images DIR COUNT: small photo-like PNGs (thumbnails to look at).
make_images() {
    mkdir -p "$1"
    local colours=(tomato gold seagreen steelblue orchid coral khaki teal)
    for i in $(seq 0 $(($2 - 1))); do
        convert -size 320x240 "gradient:${colours[$((i % 8))]}-${colours[$(((i + 3) % 8))]}" \
            -fill white -draw "circle 160,120 160,$((60 + 10 * i))" "$1/photo_$((i + 1)).png"
    done
}

# click X Y [COUNT]: clicks at a point of the window (window coordinates).
click() {
    local wid
    wid=$(xdotool search --onlyvisible --name '^Wharfline$' | head -1)
    xdotool mousemove --window "$wid" "$1" "$2" sleep 0.2 click --repeat "${3:-1}" --delay 120 1
    sleep 1
}

# One language: the three states, then the pages.
session() {
    local lang=$1
    start_desktop "$lang"
    shoot "$OUT/${lang}_empty.png"
    stop "$DESKTOP_PID"

    # Something to browse: photos here, a folder of photos on the first peer,
    # and a file large enough to catch its upload half-way.
    make_images "$TMP/$lang.desktop/file" 5
    echo "minutes of the meeting" >"$TMP/$lang.desktop/file/notes.txt"
    mkdir -p "$TMP/$lang.desktop/file/Receipts"
    make_images "$TMP/$lang.peer0/file/Holiday photos" 9
    mkdir -p "$TMP/$lang.peer0/file/Holiday photos/Beach"
    truncate -s "${UPLOAD_SIZE:-3G}" "$TMP/$lang.big.iso"

    local peer_pids=() peer_logs=()
    for i in 0 1; do
        start_peer "$lang" "$i"
        peer_pids+=("$PEER_PID")
        peer_logs+=("$PEER_LOG")
    done
    start_desktop "$lang" --connect "${PEER_IPS[0]}:$PORT" --connect "${PEER_IPS[1]}:$PORT" \
        --share-text "$(printf 'Wi-Fi password: harbour-42\n会议室 3 楼，下午两点\nhttps://example.org/agenda')"
    # The peers list the window's node once it has reached them.
    for log in "${peer_logs[@]}"; do
        wait_for_line "$log" "^peers: .*${DESKTOP_IP//./\\.}[^;]* online" "$PEER_WAIT" \
            || echo "note: a peer did not list the window's node within ${PEER_WAIT} s" >&2
    done
    sleep 2
    shoot "$OUT/${lang}_peers.png"

    stop "${peer_pids[1]}"
    sleep "$OFFLINE_WAIT"
    shoot "$OUT/${lang}_offline.png"

    click 745 94 # the QR code button
    shoot "$OUT/${lang}_qr.png"
    xdotool key Escape
    sleep 0.5

    click 120 131 # the shared clipboard
    shoot "$OUT/${lang}_clipboard.png"
    click 701 20 # settings
    click 420 234 # "check for updates": without a service it says so
    shoot "$OUT/${lang}_settings.png"
    xdotool key Escape
    sleep 0.5
    # Without a service there is no feedback button, and auto-connect
    # answers with a toast.
    click 140 180
    shoot "$OUT/${lang}_auto_connect.png"

    click 120 231 # the first peer
    sleep 2 # its spaces, then the listing
    click 300 130 2 # its first folder
    shoot "$OUT/${lang}_peer_folder.png"

    # Last: the upload dialog stays until the file has arrived.
    printf 'file://%s\r\n' "$TMP/$lang.big.iso" >"$TMP/uris"
    xclip -quiet -selection clipboard -t text/uri-list "$TMP/uris" >/dev/null 2>&1 &
    PIDS+=("$!")
    click 540 500 # the empty part of the grid
    xdotool key ctrl+v
    sleep 1.5
    shoot "$OUT/${lang}_upload.png"

    stop "$DESKTOP_PID"
    stop "${peer_pids[0]}"
    transfer_list_session "$lang"
}

# The transfer list of a fresh window: empty; then a download that fails
# (its file vanished after the listing), one that finishes, a file a second
# peer sends here, and a large download caught running by pausing the
# serving peer (SIGSTOP) until the screenshot is taken; then the list of
# the next start, with that download paused.
transfer_list_session() {
    local lang=$1 serve=$TMP/$1.peer2/file
    mkdir -p "$serve"
    echo "gone before it is fetched" >"$serve/a-vanished.txt"
    head -c 300000 /dev/urandom >"$serve/b-report.pdf"
    truncate -s 8G "$serve/c-disk-image.iso"
    # A whole folder, shown as one row with its file count.
    make_images "$serve/Album" 3
    mkdir -p "$serve/Album/Beach"
    echo "sand and sea" >"$serve/Album/Beach/notes.txt"
    PEER_IP=${LIST_PEER_IPS[0]} start_peer "$lang" 2
    local serving_pid=$PEER_PID serving_log=$PEER_LOG
    start_desktop "$lang.list" --connect "${LIST_PEER_IPS[0]}:$PORT"
    wait_for_line "$serving_log" "^peers: .*${DESKTOP_IP//./\\.}[^;]* online" "$PEER_WAIT" \
        || echo "note: the serving peer did not list the window's node within ${PEER_WAIT} s" >&2
    xdotool key ctrl+j
    sleep 1
    shoot "$OUT/${lang}_transfers_empty.png"
    xdotool key Escape
    sleep 0.5

    click 120 231 # the serving peer
    sleep 2 # its space's listing
    rm -f "$serve/a-vanished.txt"
    # The folder comes first: its menu's second entry downloads it.
    local wid
    wid=$(xdotool search --onlyvisible --name '^Wharfline$' | head -1)
    xdotool mousemove --window "$wid" 290 150 click 3
    sleep 0.7
    xdotool key Down Down Return
    sleep 1
    click 420 188 # download: the first file's tile (no path bar at the root)
    click 517 188 # the second
    printf 'notes of the crossing\n' >"$TMP/$lang.Crossing notes.txt"
    PEER_IP=${LIST_PEER_IPS[1]} start_peer "$lang" 3 --connect "$DESKTOP_IP:$PORT" \
        --upload "$TMP/$lang.Crossing notes.txt=sddefault:"
    local sending_pid=$PEER_PID
    wait_for_line "$PEER_LOG" "^upload .*: done" "$PEER_WAIT" || echo "note: the sending peer's upload did not finish" >&2

    xdotool mousemove --window "$wid" 614 188 click 1 # the third: the large one
    sleep 0.4
    kill -STOP "$serving_pid"
    xdotool key ctrl+j
    sleep 2.5
    shoot "$OUT/${lang}_transfers.png"
    xdotool key Escape
    stop "$DESKTOP_PID"
    kill -CONT "$serving_pid"
    stop "$serving_pid"
    stop "$sending_pid"

    # The next start lists the large download paused: its peer is not
    # connected, so it waits for "继续" or for the peer.
    start_desktop "$lang.list"
    xdotool key ctrl+j
    sleep 1
    shoot "$OUT/${lang}_transfers_paused.png"
    xdotool key Escape
    stop "$DESKTOP_PID"
}

# A peer's space of photos with three of them selected (Ctrl-clicks), the
# question Delete asks about them, and the peer's page after the peer
# stopped: the node list marks it offline and the page says so.
explorer_session() {
    local lang=$1
    make_images "$TMP/$lang.explorer.peer0/file" 8
    PEER_IP=${PEER_IPS[0]} start_peer "$lang.explorer" 0
    local peer_pid=$PEER_PID
    start_desktop "$lang.explorer" --connect "${PEER_IPS[0]}:$PORT"
    wait_for_line "$PEER_LOG" "^peers: .*${DESKTOP_IP//./\\.}[^;]* online" "$PEER_WAIT" \
        || echo "note: the peer did not list the window's node within ${PEER_WAIT} s" >&2
    click 120 231 # the peer
    sleep 2 # its spaces, then the listing
    local wid
    wid=$(xdotool search --onlyvisible --name '^Wharfline$' | head -1)
    for x in 387 484 678; do # the second, third and fifth photo
        xdotool mousemove --window "$wid" "$x" 150 keydown ctrl click 1 keyup ctrl
        sleep 0.3
    done
    sleep 0.5
    shoot "$OUT/${lang}_selection.png"
    xdotool key Delete
    sleep 1
    shoot "$OUT/${lang}_delete_question.png"
    xdotool key Escape
    sleep 0.5
    stop "$peer_pid"
    sleep "$OFFLINE_WAIT"
    shoot "$OUT/${lang}_peer_offline.png"
    stop "$DESKTOP_PID"
}

# The connect dialog listing the devices heard nearby: two peers that are
# not connected, found without typing anything.
nearby_session() {
    local lang=$1 pids=()
    for i in 2 3; do
        PEER_IP=${NEARBY_IPS[$((i - 2))]} start_peer "$lang.nearby" "$i"
        pids+=("$PEER_PID")
    done
    start_desktop "$lang.nearby"
    click 219 180 # the add-device button
    sleep 1
    shoot "$OUT/${lang}_nearby.png"
    xdotool key Escape
    stop "$DESKTOP_PID"
    for pid in "${pids[@]}"; do stop "$pid"; done
}

# Harbour Laptop knows Pier Phone; the window connects Harbour Laptop only,
# so Pier Phone is listed as found through it. Then the row menu of Pier
# Phone and its rename dialog, an address where nothing answers, and a
# wrong password for a third device (nearby address, "pw").
devices_session() {
    local lang=$1 pids=()
    PEER_IP=${PEER_IPS[1]} start_peer "$lang.devices" 1
    pids+=("$PEER_PID")
    PEER_IP=${PEER_IPS[0]} start_peer "$lang.devices" 0 --connect "${PEER_IPS[1]}:$PORT"
    pids+=("$PEER_PID")
    PEER_IP=${NEARBY_IPS[0]} start_peer "$lang.devices" 2 --node-password pw
    pids+=("$PEER_PID")
    start_desktop "$lang.devices" --connect "${PEER_IPS[0]}:$PORT"
    sleep 2
    shoot "$OUT/${lang}_found_via.png"
    local wid
    wid=$(xdotool search --onlyvisible --name '^Wharfline$' | head -1)
    xdotool mousemove --window "$wid" 120 291 click 3 # the second peer's row
    sleep 1
    shoot "$OUT/${lang}_device_menu.png"
    xdotool key Return # its first entry: rename
    sleep 1
    shoot "$OUT/${lang}_rename.png"
    xdotool key Escape
    sleep 0.5

    click 219 180 # the add-device button
    xdotool type --delay 40 "${NEARBY_IPS[1]}:$PORT"
    xdotool key Return
    sleep 1.5
    shoot "$OUT/${lang}_unreachable.png"
    sleep 3 # the toast goes

    click 219 180
    xdotool type --delay 40 "${NEARBY_IPS[0]}:$PORT"
    xdotool key Return
    sleep 1.5 # the password prompt
    xdotool type --delay 40 "nope"
    xdotool key Return
    sleep 2.5 # a wrong password is answered late on purpose
    shoot "$OUT/${lang}_wrong_password.png"
    xdotool key Escape
    stop "$DESKTOP_PID"
    for pid in "${pids[@]}"; do stop "$pid"; done
}

# Settings with the browser switches, and "用手机打开" with the page's
# address and its QR code.
browsers_session() {
    local lang=$1
    start_desktop "$lang.browsers"
    click 701 20 # settings
    shoot "$OUT/${lang}_settings_browsers.png"
    # The switches are at the end of the list.
    xdotool mousemove --window "$(xdotool search --onlyvisible --name '^Wharfline$' | head -1)" 420 300 \
        click --repeat 10 --delay 50 5
    sleep 0.5
    shoot "$OUT/${lang}_settings_browsers_end.png"
    click 420 335 # "用手机打开"
    shoot "$OUT/${lang}_phone_page.png"
    xdotool key Escape
    sleep 0.5
    stop "$DESKTOP_PID"
}

# SHOTS=nearby, SHOTS=explorer, SHOTS=devices, SHOTS=transfers or
# SHOTS=browsers: those shots only.
for lang in ${SHOT_LANGS:-en zh}; do
    case $lang in
    en) export LANG=en_US.UTF-8 LANGUAGE=en LC_ALL= ;;
    zh) export LANG=zh_CN.UTF-8 LANGUAGE=zh_CN LC_ALL= ;;
    esac
    case ${SHOTS:-all} in
    nearby) nearby_session "$lang" ;;
    explorer) explorer_session "$lang" ;;
    devices) devices_session "$lang" ;;
    transfers) transfer_list_session "$lang" ;;
    browsers) browsers_session "$lang" ;;
    *)
        session "$lang"
        explorer_session "$lang"
        nearby_session "$lang"
        devices_session "$lang"
        ;;
    esac
done
