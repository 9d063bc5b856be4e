#!/usr/bin/env bash
# Time for a new node to list N nearby nodes (multicast on loopback), with
# its start-up query against listening only; medians of RUNS runs. Needs
# root: the program runs in a network namespace of its own, whose lo gets
# the multicast flag and a route, so nothing reaches the machine's network.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build-bench-nearby}
NODES=${NODES:-10}
RUNS=${RUNS:-7}

cmake -S "$ROOT/bench/nearby" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target nearby_bench

exec unshare --net sh -c "ip link set lo up multicast on && ip route add 224.0.0.0/4 dev lo \
    && exec '$BUILD/nearby_bench' $NODES $RUNS"
