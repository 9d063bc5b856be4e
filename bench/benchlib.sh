# What the benchmark scripts share; each sources this file.

# Median of the numbers on standard input (the mean of the middle two for an
# even count).
median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# An nginx configuration for one foreground worker keeping its pid and log in
# DIR; HTTP is the inside of the http block.
nginx_conf() {
    cat <<CONF
worker_processes 1;
daemon off;
pid $1/nginx.pid;
error_log $1/error.log;
events { worker_connections 64; }
http {
    access_log off;
$2
}
CONF
}

# Retries a curl request (its arguments) for up to 5 s until it succeeds.
wait_for_curl() {
    for _ in $(seq 50); do
        curl -sf -o /dev/null "$@" && return 0
        sleep 0.1
    done
    return 1
}

# The listing folder of the files and transfer benches: COUNT entries in
# ROOT, one folder in ten, a few names that need escaping, files of varied
# size.
make_listing_folder() {
    python3 - "$1" "$2" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
for i in range(count):
    name = f"entry{i:06d}" + ('"q\\b😀' if i % 1000 == 7 else "")
    if i % 10 == 0:
        os.mkdir(os.path.join(root, name))
    else:
        with open(os.path.join(root, name + ".dat"), "wb") as f:
            f.write(b"x" * (i % 97))
PY
}

# Configures the CMake project SRC in Release into BUILD and builds the
# TARGETS after them; shows the end of the log when that fails.
build_release() {
    local src=$1 build=$2 log
    shift 2
    log=$(mktemp)
    if ! { cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            && cmake --build "$build" --target "$@"; } >"$log" 2>&1; then
        tail -30 "$log" >&2
        rm -f "$log"
        return 1
    fi
    rm -f "$log"
}

# DIR when it has NEED_MIB free, else /tmp (disk-backed; said on stdout).
roomy_dir() {
    local avail
    avail=$(df -Pm "$1" | awk 'NR == 2 { print $4 }')
    if [ "$avail" -lt "$2" ]; then
        echo "note: $1 has ${avail} MiB free, $2 MiB needed; using /tmp instead (disk-backed)" >&2
        echo /tmp
    else
        echo "$1"
    fi
}

# nginx with the WebDAV module and curl, installed when missing (PACKAGES:
# what to install, e.g. "nginx-core curl time").
ensure_dav_nginx() {
    has_dav() { command -v nginx >/dev/null && grep -q http_dav_module <<<"$(nginx -V 2>&1)"; }
    if ! has_dav || ! command -v curl >/dev/null || [ ! -x /usr/bin/time ]; then
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $1 >/dev/null
    fi
    has_dav || { echo "nginx lacks the DAV module" >&2; return 1; }
}

# The address ("host:port") a headless node with process PID printed to its
# LOG on start; waits up to 10 s, and fails (showing the log) without it.
node_address() {
    local address=""
    for _ in $(seq 100); do
        address=$(sed -n 's/^address: //p' "$2" | head -1)
        [ -n "$address" ] && break
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$address" ] || { echo "node did not start" >&2; cat "$2" >&2; return 1; }
    echo "$address"
}
