#!/usr/bin/env python3
"""The desktop figures, on the X display in $DISPLAY (run.sh starts one).

1. start-up: wall time from spawning a program to its stderr line "main window
   painted", quaymover against minimal_window, RUNS runs each, alternating;
2. idle CPU: quaymover with PEERS headless peers connected, after WARMUP s,
   CPU time (utime + stime) over IDLE s, and the peers' for reference;
3. idle CPU with the transfer list open: a headless peer sends ITEMS small
   files to the window, the list is opened (Ctrl+J through xdotool), then
   the window's CPU time over IDLE s after WARMUP s.

Usage: desktopbench.py BUILD_DIR [RUNS] [PEERS] [WARMUP] [IDLE] [ITEMS]
Addresses: the window's node 127.0.0.20, the peers 127.0.0.21 and on; for the
transfer list the window 127.0.0.30 and its peer 127.0.0.31.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PAINTED = "main window painted"
WAIT_S = 20
DESKTOP_IP = "127.0.0.20"
PORT = 51016


def stop(proc):
    """SIGTERM, up to 20 s for the exit, then SIGKILL."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(WAIT_S)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def watch(stream, state, key_of_line):
    """Reads a pipe to its end on a thread, keeping what key_of_line finds."""
    def reader():
        for line in stream:
            for key, value in key_of_line(line.rstrip("\n")):
                state[key] = value
    thread = threading.Thread(target=reader, daemon=True)
    thread.start()
    return thread


def wait_for(predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.02)
    return False


def time_to_paint(args):
    """Seconds from spawn to the painted line; None when it does not come in time."""
    t0 = time.monotonic()
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    painted = threading.Event()
    seen = {}

    def reader():
        for line in proc.stderr:
            if PAINTED in line and not painted.is_set():
                seen["t"] = time.monotonic()
                painted.set()
    threading.Thread(target=reader, daemon=True).start()
    ok = painted.wait(WAIT_S)
    stop(proc)
    return seen["t"] - t0 if ok else None


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def startup(build, runs, root):
    ours, anchor = [], []
    for i in range(runs):
        data = tempfile.mkdtemp(dir=root)
        a = time_to_paint([os.path.join(build, "quaymover"), "--data-dir", data,
                           "--interfaces", f"lo={DESKTOP_IP}"])
        b = time_to_paint([os.path.join(build, "minimal_window")])
        fmt = lambda v: "none" if v is None else f"{v * 1000:.0f} ms"
        print(f"start-up run {i + 1}: quaymover {fmt(a)}, minimal window {fmt(b)}", flush=True)
        if a is not None:
            ours.append(a)
        if b is not None:
            anchor.append(b)
    return ours, anchor


def idle_cpu(build, peers, warmup, idle, root):
    exe = os.path.join(build, "quaymover")
    procs, states = [], []
    try:
        for i in range(peers):
            ip = f"127.0.0.{21 + i}"
            proc = subprocess.Popen([exe, "--headless", "--data-dir", os.path.join(root, f"peer{i}"),
                                     "--interfaces", f"lo={ip}"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            state = {}

            def key_of_line(line):
                if line.startswith("address: "):
                    yield "address", line[len("address: "):]
                elif line.startswith("peers: "):
                    yield "peers", line
            watch(proc.stdout, state, key_of_line)
            procs.append(proc)
            states.append(state)
            if not wait_for(lambda: "address" in state, WAIT_S):
                raise RuntimeError(f"peer {ip} did not start")

        args = [exe, "--data-dir", os.path.join(root, "desktop"), "--interfaces", f"lo={DESKTOP_IP}"]
        for i in range(peers):
            args += ["--connect", f"127.0.0.{21 + i}:{PORT}"]
        desktop = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        procs.append(desktop)
        dstate = {}
        watch(desktop.stderr, dstate, lambda line: [("painted", True)] if PAINTED in line else [])
        if not wait_for(lambda: "painted" in dstate, WAIT_S):
            raise RuntimeError("the window did not paint")

        # The peers list the window's node once it has reached them.
        def reached(state):
            entries = state.get("peers", "")[len("peers: "):].split("; ")
            return any(len(f) == 3 and DESKTOP_IP in f[1] and f[2] == "online"
                       for f in (entry.split(" ") for entry in entries))
        wait_for(lambda: all(reached(s) for s in states), WAIT_S)
        time.sleep(warmup)
        seeing = sum(1 for s in states if reached(s))

        watched = procs[:peers] + [desktop]
        before = [cpu_seconds(p.pid) for p in watched]
        t0 = time.monotonic()
        time.sleep(idle)
        elapsed = time.monotonic() - t0
        after = [cpu_seconds(p.pid) for p in watched]
        if any(p.poll() is not None for p in watched):
            raise RuntimeError("a process ended during the idle minute")
        per_minute = [(b - a) * 60 / elapsed for a, b in zip(before, after)]
        return per_minute[-1], per_minute[:-1], seeing
    finally:
        for proc in reversed(procs):
            stop(proc)


def idle_transfer_list(build, items, warmup, idle, root):
    """Seconds of CPU per minute of the idle window showing ITEMS finished transfers."""
    exe = os.path.join(build, "quaymover")
    desktop_ip, peer_ip = "127.0.0.30", "127.0.0.31"
    procs = []
    try:
        args = [exe, "--data-dir", os.path.join(root, "listdesktop"), "--interfaces", f"lo={desktop_ip}"]
        desktop = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        procs.append(desktop)
        dstate = {}
        watch(desktop.stderr, dstate, lambda line: [("painted", True)] if PAINTED in line
              else [("listed", True)] if "transfer list shown" in line else [])
        if not wait_for(lambda: "painted" in dstate, WAIT_S):
            raise RuntimeError("the window did not paint")

        outbox = os.path.join(root, "outbox")
        os.makedirs(outbox, exist_ok=True)
        peer_args = [exe, "--headless", "--data-dir", os.path.join(root, "listpeer"), "--interfaces",
                     f"lo={peer_ip}", "--connect", f"{desktop_ip}:{PORT}"]
        for i in range(items):
            path = os.path.join(outbox, f"file{i + 1:02d}.bin")
            with open(path, "wb") as f:
                f.write(os.urandom(64 * 1024))
            peer_args += ["--upload", f"{path}=sddefault:"]
        peer = subprocess.Popen(peer_args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        procs.append(peer)
        pstate = {"done": 0}

        def peer_line(line):
            if line.startswith("upload ") and line.endswith(": done"):
                pstate["done"] += 1
            return []
        watch(peer.stdout, pstate, peer_line)
        if not wait_for(lambda: pstate["done"] == items, WAIT_S + items):
            raise RuntimeError(f"{pstate['done']} of {items} files arrived")

        wid = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(desktop.pid)],
                             capture_output=True, text=True).stdout.split()
        if not wid:
            raise RuntimeError("no window to open the list in")
        subprocess.run(["xdotool", "windowfocus", "--sync", wid[0]], check=False)
        subprocess.run(["xdotool", "key", "ctrl+j"], check=True)
        if not wait_for(lambda: "listed" in dstate, WAIT_S):
            raise RuntimeError("the transfer list did not open")
        time.sleep(warmup)
        before = cpu_seconds(desktop.pid)
        t0 = time.monotonic()
        time.sleep(idle)
        elapsed = time.monotonic() - t0
        after = cpu_seconds(desktop.pid)
        if desktop.poll() is not None:
            raise RuntimeError("the window ended during the idle minute")
        return (after - before) * 60 / elapsed
    finally:
        for proc in reversed(procs):
            stop(proc)


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    peers = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    warmup = float(sys.argv[4]) if len(sys.argv) > 4 else 15
    idle = float(sys.argv[5]) if len(sys.argv) > 5 else 60
    items = int(sys.argv[6]) if len(sys.argv) > 6 else 20

    with tempfile.TemporaryDirectory() as root:
        ours, anchor = startup(build, runs, root)
        desktop_cpu, peer_cpu, seeing = idle_cpu(build, peers, warmup, idle, root)
        list_cpu = idle_transfer_list(build, items, warmup, idle, root)

    print()
    print("| figure | quaymover | anchor | quaymover / anchor |")
    print("|---|---|---|---|")
    if ours and anchor:
        mo, ma = statistics.median(ours), statistics.median(anchor)
        print(f"| start to first paint, median of {len(ours)}/{len(anchor)} runs | {mo * 1000:.0f} ms "
              f"| {ma * 1000:.0f} ms (minimal window) | {mo / ma:.2f} |")
    else:
        print(f"| start to first paint | {len(ours)} runs painted | {len(anchor)} runs painted | — |")
    print(f"| idle CPU of the window with {peers} peers ({seeing} see it online) | "
          f"{desktop_cpu:.3f} s/min | — | — |")
    print(f"| idle CPU of the window with the transfer list open, {items} finished items | "
          f"{list_cpu:.3f} s/min | — | — |")
    if peer_cpu:
        print(f"| idle CPU of one headless peer, median (min–max) | {statistics.median(peer_cpu):.3f} s/min "
              f"({min(peer_cpu):.3f}–{max(peer_cpu):.3f}) | — | — |")


if __name__ == "__main__":
    main()
