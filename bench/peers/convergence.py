#!/usr/bin/env python3
"""Group convergence of headless nodes on loopback.

Starts N nodes on 127.0.0.2 .. 127.0.0.(N+1), each connecting to the one
before it (a chain), and measures the seconds until every node lists every
other node online. Then measures the CPU one idle node spends per minute in
its sync rounds. Repeats RUNS times and prints medians.

Usage: bench/peers/convergence.py BUILD_DIR [N] [RUNS] [IDLE_SECONDS]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def start_node(exe, data_dir, ip, connect_to):
    args = [exe, "--headless", "--data-dir", data_dir, "--interfaces", f"lo={ip}"]
    if connect_to:
        args += ["--connect", f"{connect_to}:51016"]
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    state = {"peers": {}, "address": None, "id": None}

    def reader():
        for line in proc.stdout:
            line = line.rstrip("\n")
            if line.startswith("address: "):
                state["address"] = line[len("address: "):]
            elif line.startswith("node id: "):
                state["id"] = line[len("node id: "):]
            elif line.startswith("peers: "):
                peers = {}
                for entry in line[len("peers: "):].split("; "):
                    fields = entry.split(" ")
                    if len(fields) == 3:
                        peers[fields[0]] = fields[2] == "online"
                state["peers"] = peers

    threading.Thread(target=reader, daemon=True).start()
    return proc, state


def wait_for(predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return False


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def one_run(exe, n, idle_seconds):
    with tempfile.TemporaryDirectory() as root:
        nodes = []
        try:
            t_first = time.monotonic()
            for i in range(n):
                ip = f"127.0.0.{i + 2}"
                previous = f"127.0.0.{i + 1}" if i > 0 else None
                proc, state = start_node(exe, os.path.join(root, str(i)), ip, previous)
                if not wait_for(lambda: state["address"] and state["id"], 20):
                    raise RuntimeError(f"node {ip} did not start")
                nodes.append((proc, state))
            t0 = time.monotonic()
            ids = [s["id"] for _, s in nodes]

            def converged():
                for _, s in nodes:
                    others = [x for x in ids if x != s["id"]]
                    if not all(s["peers"].get(x) for x in others):
                        return False
                return True

            if not wait_for(converged, 120):
                raise RuntimeError("no convergence within 120 s")
            seconds = time.monotonic() - t0
            since_first = time.monotonic() - t_first
            pid = nodes[n // 2][0].pid
            before = cpu_seconds(pid)
            time.sleep(idle_seconds)
            cpu_per_min = (cpu_seconds(pid) - before) * 60.0 / idle_seconds
            return seconds, cpu_per_min, since_first
        finally:
            for proc, _ in nodes:
                proc.kill()
            for proc, _ in nodes:
                proc.wait(timeout=10)


def main():
    build = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    idle = float(sys.argv[4]) if len(sys.argv) > 4 else 60
    exe = os.path.join(build, "quaymover")
    results = [one_run(exe, n, idle) for _ in range(runs)]
    for i, (s, c, f) in enumerate(results):
        print(f"run {i + 1}: everyone knows everyone {s:.1f} s after the last node started ({f:.1f} s after the first); "
              f"idle node CPU {c:.3f} s per minute")
    print(f"median over {runs} runs, {n} nodes in a chain: convergence {statistics.median(r[0] for r in results):.1f} s "
          f"after the last start, {statistics.median(r[2] for r in results):.1f} s after the first; "
          f"idle CPU {statistics.median(r[1] for r in results):.3f} s per minute")


if __name__ == "__main__":
    main()
