#!/usr/bin/env bash
# The registry under lookups: a Release wharfline-registry on 127.0.0.70
# holding NODES nodes (half of them registered with a node key) answers
# getNodeInfoList requests of IDS ids each from CONNS keep-alive connections
# (wrk) for DURATION, RUNS times. Prints each run's requests per second, their
# median, and the size of the database file after the service has stopped.
# Anchor: the same query on the same file straight through Python's sqlite3
# module in one thread, without HTTP or JSON, for as long. Installs wrk with
# apt-get when missing.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/bench/benchlib.sh"
BUILD=${BUILD_DIR:-$ROOT/build-bench-registry}
RUNS=${RUNS:-5}
DURATION=${DURATION:-10s}
NODES=${NODES:-10000}
IDS=${IDS:-100}
CONNS=${CONNS:-4}
ADDRESS=${ADDRESS:-127.0.0.70}
PORT=${PORT:-18170}

if ! command -v wrk >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq wrk >/dev/null
fi

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWHARFLINE_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$BUILD" --target wharfline-registry >/dev/null

TMP=$(mktemp -d)
PID=""
cleanup() {
    if [ -n "$PID" ]; then kill "$PID" 2>/dev/null || true; wait "$PID" 2>/dev/null || true; fi
    rm -rf "$TMP"
}
trap cleanup EXIT

# The nodes registered below are all sent from here, all at once.
"$BUILD/wharfline-registry" --listen "$ADDRESS:$PORT" --data-dir "$TMP/data" --any-node-address \
    --new-nodes-per-minute 0 >"$TMP/out.txt" &
PID=$!
for _ in $(seq 100); do grep -q "listening on" "$TMP/out.txt" && break; sleep 0.1; done
grep -q "listening on" "$TMP/out.txt" || { echo "registry did not start" >&2; exit 1; }

# Registers the nodes over one keep-alive connection and writes the lookup
# script: BODIES request bodies of IDS distinct stored ids each, which wrk's
# connections take in turn.
python3 - "$ADDRESS" "$PORT" "$NODES" "$IDS" "$TMP/lookup.lua" <<'PY'
import http.client, json, random, sys
address, port, nodes, ids, script = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
uuids = [f"{i:08d}-bench-node-{random.getrandbits(64):016x}" for i in range(nodes)]
conn = http.client.HTTPConnection(address, port, timeout=10)
headers = {"Content-Type": "application/json"}
for i, uuid in enumerate(uuids):
    node = {"nodeUuid": uuid, "ipAddress": f"10.{i >> 16 & 255}.{i >> 8 & 255}.{i & 255}", "port": 1024 + i % 60000,
            "updateTimeMs": 1700000000000 + i, "userId": ""}
    if i % 2 == 0:
        node["nodeKey"] = f"{random.getrandbits(256):064x}"
    conn.request("POST", "/api/quaymover/updateNodeInfo", json.dumps(node), headers)
    answer = json.loads(conn.getresponse().read())
    if answer["code"] != 200:
        sys.exit(f"registering {uuid} failed: {answer}")
sample = random.sample(uuids, ids)
conn.request("POST", "/api/quaymover/getNodeInfoList", json.dumps({"nodeUuidList": sample}), headers)
found = json.loads(conn.getresponse().read())["data"]
if len(found) != ids:
    sys.exit(f"a lookup of {ids} stored ids found {len(found)}")
bodies = [json.dumps({"nodeUuidList": random.sample(uuids, ids)}) for _ in range(64)]
with open(script + ".bodies", "w") as f:
    f.write("\n".join(bodies))
with open(script, "w") as f:
    f.write("local bodies = {\n")
    for body in bodies:
        f.write("  [[" + body + "]],\n")
    f.write("}\nlocal n = 0\n")
    f.write('wrk.method = "POST"\nwrk.headers["Content-Type"] = "application/json"\n')
    f.write("request = function()\n  n = n % #bodies + 1\n")
    f.write('  return wrk.format(nil, "/api/quaymover/getNodeInfoList", nil, bodies[n])\nend\n')
    f.write("response = function(status, headers, body)\n")
    f.write('  if status ~= 200 or not body:find(\'"code":200\', 1, true) then error("bad answer " .. status) end\nend\n')
print(f"stored {nodes} nodes; a lookup of {ids} ids found all {len(found)}")
PY

rates=()
for i in $(seq "$RUNS"); do
    out=$(wrk -t1 -c"$CONNS" -d"$DURATION" -s "$TMP/lookup.lua" "http://$ADDRESS:$PORT")
    if grep -q "Non-2xx" <<<"$out"; then echo "$out" >&2; exit 1; fi
    rates+=("$(awk '/Requests\/sec/ {print $2}' <<<"$out")")
    echo "run $i: ${rates[-1]} lookups/s ($IDS ids each, $CONNS connections)"
done
echo "median over $RUNS runs of $DURATION: $(printf '%s\n' "${rates[@]}" | median) lookups/s of $IDS ids against $NODES nodes"

# A clean stop folds the write-ahead log into the file.
kill -TERM "$PID"
wait "$PID" || true
PID=""
python3 - "$TMP/data/registry.sqlite" "$TMP/lookup.lua.bodies" "${DURATION%s}" <<'PY'
import json, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1])
bodies = [json.dumps(json.loads(line)["nodeUuidList"]) for line in open(sys.argv[2])]
query = ("SELECT node_uuid, ip_address, port, update_time_ms, user_id FROM nodes"
         " WHERE node_uuid IN (SELECT value FROM json_each(?))")
count, start = 0, time.monotonic()
while time.monotonic() - start < float(sys.argv[3]):
    rows = db.execute(query, (bodies[count % len(bodies)],)).fetchall()
    count += 1
print(f"anchor: the same query through Python's sqlite3 alone: {count / (time.monotonic() - start):.0f} queries/s "
      f"({len(rows)} rows each)")
PY
ls "$TMP/data"/registry.sqlite* | while read -r f; do echo "$(basename "$f"): $(stat -c %s "$f") bytes"; done
