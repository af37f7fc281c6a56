#!/usr/bin/env python3
"""Runs the testing-companion cost benchmark without and with the companion,
alternating the two programs round after round, and prints each read's median
time in both and their ratio (goal: at most 1.10), with the bare
clock_gettime and pthread_mutex_lock through the companion beside the C
library's own.

    bench/testing_report.py [--build-dir build/bench] [--rounds 5] [--min-time 0.1] [--cpu 3]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

GOAL = 1.10


def run(exe, args):
    """One run of `exe`; returns {benchmark name: real time in ns}."""
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        path = out.name
    cmd = [exe, "--benchmark_min_time=%g" % args.min_time,
           "--benchmark_out_format=json", "--benchmark_out=" + path]
    if args.cpu is not None:
        cmd = ["taskset", "-c", str(args.cpu)] + cmd
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    with open(path) as f:
        data = json.load(f)
    os.unlink(path)
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    return {b["name"]: b["real_time"] * scale[b["time_unit"]] for b in data["benchmarks"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default="build/bench")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--min-time", type=float, default=0.1)
    parser.add_argument("--cpu", type=int)
    args = parser.parse_args()
    bench = os.path.join(args.build_dir, "bench")
    plain_exe = os.path.join(bench, "testing_cost_plain")
    linked_exe = os.path.join(bench, "testing_cost_companion")

    plain, linked = {}, {}
    for i in range(args.rounds):
        print("round %d of %d" % (i + 1, args.rounds), file=sys.stderr)
        for store, exe in ((plain, plain_exe), (linked, linked_exe)):
            for name, t in run(exe, args).items():
                store.setdefault(name, []).append(t)

    print("| read | median ns, plain | median ns, companion linked | ratio | goal |")
    print("|---|---:|---:|---:|---|")
    worst = 0.0
    for name in plain:
        a, b = statistics.median(plain[name]), statistics.median(linked[name])
        worst = max(worst, b / a)
        print("| %s | %.1f | %.1f | %.3f | %s |" % (name, a, b, b / a, "met" if b / a <= GOAL else "**missed**"))
    libc, through = (statistics.median(linked[n]) for n in ("bare_monotonic/libc", "bare_monotonic/companion"))
    print("\nBare clock_gettime(CLOCK_MONOTONIC) in the linked program: C library %.1f ns, "
          "through the companion %.1f ns, ratio %.3f." % (libc, through, through / libc))
    libc, through = (statistics.median(linked[n]) for n in ("bare_mutex_pair/libc", "bare_mutex_pair/companion"))
    print("Bare pthread_mutex_lock and unlock in the linked program: C library %.1f ns, "
          "through the companion %.1f ns, ratio %.3f." % (libc, through, through / libc))
    return 0 if worst <= GOAL else 1


if __name__ == "__main__":
    sys.exit(main())
