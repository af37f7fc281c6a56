#!/usr/bin/env python3
"""Runs the clock benchmarks with repetitions and prints one Markdown report:
each read's median time and its ratio to the bare OS call (and to std::chrono)
measured in the same run, thread scaling, the cost of sleeping threads, and
the throw path.

    bench/report.py [--build-dir build/bench] [--repetitions 5] [--min-time 0.1]
                    [--cpu 3] [--cpus 0-14]

--cpu pins the single-thread runs to one CPU, --cpus the multi-thread run to a
set (both through taskset); without them the runs go where the kernel puts them.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

# Goals of the single-thread reads: largest median ratio to the bare call.
# The vDSO clocks read inline in the caller, so their reporting read has the
# tighter goal.
GOALS = {"now": 1.03, "now_ec": 1.10, "now_throws": 1.03}
VDSO_GOALS = {"now": 1.03, "now_ec": 1.05, "now_throws": 1.03}
SCALING_GOAL = 0.9  # throughput at N threads over N times one thread's, vDSO clocks
VDSO_CLOCKS = ("system_clock", "steady_clock")
READS = ("now", "now_ec", "now_throws")
CLOCKS = ("system_clock", "steady_clock", "thread_clock", "process_real_cpu_clock",
          "process_user_cpu_clock", "process_system_cpu_clock", "process_cpu_clock",
          "process_cputime_clock", "process_usage_clock", "thread_usage_clock",
          "children_usage_clock", "thread_cpu_clock")
ORDER = READS + ("bare", "bare_ns", "std")


def in_order(keys):
    """(clock, read) pairs sorted as the clocks and reads are listed above."""
    return sorted(keys, key=lambda k: (CLOCKS.index(k[0]), ORDER.index(k[1])))


def run(exe, regex, args, cpus):
    """One benchmark run; returns {run_name: median record}."""
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        path = out.name
    cmd = [exe, "--benchmark_filter=" + regex,
           "--benchmark_repetitions=%d" % args.repetitions,
           "--benchmark_min_time=%g" % args.min_time,
           "--benchmark_enable_random_interleaving=true",
           "--benchmark_report_aggregates_only=true",
           "--benchmark_out_format=json", "--benchmark_out=" + path]
    if cpus:
        cmd = ["taskset", "-c", cpus] + cmd
    print("running: " + " ".join(cmd), file=sys.stderr)
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    with open(path) as f:
        data = json.load(f)
    os.unlink(path)
    medians = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b
    return data["context"], medians


def ns(record):
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[record["time_unit"]]
    return record["real_time"] * scale


def fmt_ratio(value):
    return "%.3f" % value


def verdict(ok):
    return "met" if ok else "**missed**"


def clock_names(medians):
    present = {run_name.split("/")[0] for run_name in medians}
    return [c for c in CLOCKS if c in present]


def single_thread_table(medians):
    lines = ["| clock | read | median ns | / bare | / bare + multiply-add | / std::chrono | goal |",
             "|---|---|---:|---:|---:|---:|---|"]
    for clock in clock_names(medians):
        bare = ns(medians[clock + "/bare"])
        bare_ns = medians.get(clock + "/bare_ns")
        std = medians.get(clock + "/std")
        for read in READS + ("bare", "bare_ns", "std"):
            record = medians.get(clock + "/" + read)
            if record is None:
                continue
            t = ns(record)
            cells = [clock, read, "%.1f" % t, fmt_ratio(t / bare),
                     fmt_ratio(t / ns(bare_ns)) if bare_ns else "",
                     fmt_ratio(t / ns(std)) if std else ""]
            goal = ""
            goals = VDSO_GOALS if clock in VDSO_CLOCKS else GOALS
            if read in goals:
                ok = t / bare <= goals[read]
                goal = "<= %.2f x bare: %s" % (goals[read], verdict(ok))
                if std:
                    goal += "; <= std: %s" % verdict(t <= ns(std))
            lines.append("| " + " | ".join(cells + [goal]) + " |")
    return lines


def scaling_table(medians):
    """Per N: CPU time of one read at 1 thread over that at N threads (1.0: the
    threads do not slow each other down), and in brackets the wall-clock
    throughput over N times one thread's, which also counts CPUs that other
    work on the machine took away."""
    by_read = {}
    for run_name, record in medians.items():
        parts = run_name.split("/")  # mt, clock, read, real_time, threads:N
        threads = int(parts[-1].split(":")[1])
        by_read.setdefault((parts[1], parts[2]), {})[threads] = record
    counts = sorted({n for per in by_read.values() for n in per})
    lines = ["| clock | read | ns/read, 1 thread | " +
             " | ".join("%d threads" % n for n in counts) + " | goal |",
             "|---|---|---:|" + "---:|" * len(counts) + "---|"]
    for key in in_order(by_read):
        clock, read = key
        per = by_read[key]
        one = per[1]
        cpu = [one["cpu_time"] / per[n]["cpu_time"] for n in counts]
        wall = [per[n]["items_per_second"] / (one["items_per_second"] * n) for n in counts]
        goal = ""
        if clock in VDSO_CLOCKS and read in READS:
            goal = ">= %.1f: %s" % (SCALING_GOAL, verdict(min(cpu) >= SCALING_GOAL))
        lines.append("| %s | %s | %.1f | %s | %s |" %
                     (clock, read, one["cpu_time"],
                      " | ".join("%.2f (%.2f)" % (c, w) for c, w in zip(cpu, wall)), goal))
    return lines


def sleepers_table(medians):
    by_read = {}
    for run_name, record in medians.items():
        _, clock, read, sleepers = run_name.split("/")
        by_read.setdefault((clock, read), {})[int(sleepers)] = ns(record)
    counts = sorted({n for per in by_read.values() for n in per})
    lines = ["| clock | read | " + " | ".join("ns, %d asleep" % n for n in counts) +
             " | / bare, %d asleep |" % counts[-1],
             "|---|---|" + "---:|" * (len(counts) + 1)]
    for key in in_order(by_read):
        clock, read = key
        per = by_read[key]
        bare = by_read[(clock, "bare")][counts[-1]]
        lines.append("| %s | %s | %s | %s |" %
                     (clock, read, " | ".join("%.0f" % per[n] for n in counts),
                      fmt_ratio(per[counts[-1]] / bare)))
    return lines


def throw_table(medians):
    lines = ["| clock | failing read, caught | std::system_error | ratio | "
             "with what() | std, with what() | ratio |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    for clock in clock_names(medians):
        t = {k: ns(medians[clock + "/" + k])
             for k in ("throw", "std_throw", "throw_what", "std_throw_what")}
        lines.append("| %s | %.0f ns | %.0f ns | %s | %.0f ns | %.0f ns | %s |" %
                     (clock, t["throw"], t["std_throw"], fmt_ratio(t["throw"] / t["std_throw"]),
                      t["throw_what"], t["std_throw_what"],
                      fmt_ratio(t["throw_what"] / t["std_throw_what"])))
    return lines


def machine(context):
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d CPUs (nproc %d), load average %s" % (
        model, context.get("num_cpus", 0), os.cpu_count(),
        " ".join("%.1f" % x for x in context.get("load_avg", [])))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", default="build/bench")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--min-time", type=float, default=0.1)
    parser.add_argument("--cpu", default="", help="CPU for the single-thread runs")
    parser.add_argument("--cpus", default="", help="CPUs for the multi-thread run")
    args = parser.parse_args()

    clock_bench = os.path.join(args.build_dir, "bench", "clock_bench")
    throw_bench = os.path.join(args.build_dir, "bench", "throw_bench")
    context, single = run(clock_bench, "^[a-z_]+/[a-z_]+$", args, args.cpu)
    _, sleepers = run(clock_bench, "^sleepers/", args, args.cpu)
    _, scaling = run(clock_bench, "^mt/", args, args.cpus)
    _, throws = run(throw_bench, "", args, args.cpu)

    out = ["Machine: " + machine(context), "",
           "Medians of %d repetitions; every ratio compares two medians of the same run." %
           args.repetitions, "",
           "One thread:", ""] + single_thread_table(single)
    out += ["", "N threads reading at once: one read's CPU time at 1 thread over that at N "
            "threads (in brackets: wall-clock throughput over N times one thread's):",
            ""] + scaling_table(scaling)
    out += ["", "With other threads of the process alive and asleep:", ""] + sleepers_table(sleepers)
    out += ["", "The throw path (failure injected by the test shim):", ""] + throw_table(throws)
    print("\n".join(out))


if __name__ == "__main__":
    main()
