#!/usr/bin/env python3
"""Compile time of this library's headers beside <chrono>'s, as a user feels it.

Two pairs of translation units, each pair doing the same work once with this
library and once with the standard library:

  umbrella       <quendra/chrono.hpp> and <iostream>: one duration_cast and one
                 stream output of the result, against <chrono> and <iostream>
                 doing the same with std::chrono (count and unit streamed, as
                 C++17's <chrono> has no operator<<).
  system_clocks  <quendra/chrono/system_clocks.hpp> alone: one steady_clock::now()
                 and one duration_cast, against <chrono> doing the same.

Every round compiles each TU once to an object file, the two TUs of a pair
one right after the other, in an order that alternates between rounds. A
ratio is the median over the rounds of that round's ratio, so that load which
comes and goes on the machine touches both sides alike. Time is the
compiler's CPU time (user + system), which other work on a shared machine
disturbs less than wall-clock time; the wall-clock ratio is printed beside it.
Prints a Markdown table and both ratios.

    bench/compile_time.py [--cxx g++] [--std c++17] [--flags "-O2"] [--rounds 21]
                          [-I DIR ...] [--check]

-I adds include directories after the source tree's (for instance the build
tree's generated <quendra/chrono/version.hpp>: build/<preset>/chrono/include,
relative to the current directory or to the repository);
without -I, a build tree that holds a generated version.hpp is searched for
when the source tree has none. --check exits 1 when a ratio misses its goal.
"""

import argparse
import glob
import os
import resource
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_INCLUDES = [os.path.join(REPO, "chrono", "include"), os.path.join(REPO, "system", "include")]
VERSION_HEADER = os.path.join("quendra", "chrono", "version.hpp")

UMBRELLA_OURS = """\
#include <quendra/chrono.hpp>

#include <iostream>

int main() {
  namespace qc = quendra::chrono;
  const auto d = qc::duration_cast<qc::milliseconds>(qc::nanoseconds(1234567890));
  std::cout << d << '\\n';
}
"""

UMBRELLA_STD = """\
#include <chrono>
#include <iostream>

int main() {
  namespace sc = std::chrono;
  const auto d = sc::duration_cast<sc::milliseconds>(sc::nanoseconds(1234567890));
  std::cout << d.count() << "ms\\n";
}
"""

CLOCKS_OURS = """\
#include <quendra/chrono/system_clocks.hpp>

int main() {
  namespace qc = quendra::chrono;
  const auto t = qc::steady_clock::now();
  return static_cast<int>(qc::duration_cast<qc::milliseconds>(t.time_since_epoch()).count() & 1);
}
"""

CLOCKS_STD = """\
#include <chrono>

int main() {
  namespace sc = std::chrono;
  const auto t = sc::steady_clock::now();
  return static_cast<int>(sc::duration_cast<sc::milliseconds>(t.time_since_epoch()).count() & 1);
}
"""

# (name, ours, std's, goal: largest ratio of ours over std's)
PAIRS = [
    ("umbrella", UMBRELLA_OURS, UMBRELLA_STD, 1.25),
    ("system_clocks", CLOCKS_OURS, CLOCKS_STD, 0.75),
]


def generated_include_dirs():
    """Build trees' include directories that hold a generated version.hpp."""
    if any(os.path.exists(os.path.join(d, VERSION_HEADER)) for d in SOURCE_INCLUDES):
        return []
    found = glob.glob(os.path.join(REPO, "build", "*", "**", VERSION_HEADER), recursive=True)
    found.sort(key=os.path.getmtime, reverse=True)
    return [os.path.dirname(os.path.dirname(os.path.dirname(found[0])))] if found else []


def include_dir(path):
    """`path` as given, else relative to the repository (build/<preset>/...)."""
    for candidate in (os.path.abspath(path), os.path.join(REPO, path)):
        if os.path.isdir(candidate):
            return candidate
    sys.exit("no include directory %s" % path)


def command(args, includes, source, obj):
    cmd = [args.cxx, "-std=" + args.std] + shlex.split(args.flags)
    for d in includes:
        cmd += ["-I", d]
    return cmd + ["-c", source, "-o", obj]


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def compile_once(cmd):
    """(CPU seconds, wall-clock seconds) of one compile."""
    cpu, wall = children_cpu(), time.perf_counter()
    result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    cpu, wall = children_cpu() - cpu, time.perf_counter() - wall
    if result.returncode != 0:
        sys.exit("compile failed: %s\n%s" % (" ".join(cmd), result.stdout))
    return cpu, wall


def preprocessed_lines(args, includes, source):
    cmd = command(args, includes, source, "-")[:-3] + ["-E", source]
    out = subprocess.run(cmd, stdout=subprocess.PIPE, check=True).stdout
    return out.count(b"\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cxx", default=os.environ.get("CXX", "g++"))
    parser.add_argument("--std", default="c++17")
    parser.add_argument("--flags", default="-O2")
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("-I", "--include", action="append", default=[], dest="includes")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    extra = [include_dir(d) for d in args.includes] or generated_include_dirs()
    includes = SOURCE_INCLUDES + extra
    with tempfile.TemporaryDirectory() as tmp:
        units = []  # (pair index, side, source, command)
        for i, (name, ours, std, _) in enumerate(PAIRS):
            for side, text in (("ours", ours), ("std", std)):
                source = os.path.join(tmp, "%s_%s.cpp" % (name, side))
                with open(source, "w") as f:
                    f.write(text)
                units.append((i, side, source, command(args, includes, source, source + ".o")))
        lines = {(i, side): preprocessed_lines(args, includes, src) for i, side, src, _ in units}
        for _, _, _, cmd in units:
            compile_once(cmd)  # warm the file cache and the compiler's pages
        times = {(i, side): [] for i, side, _, _ in units}
        for r in range(args.rounds):
            order = units if r % 2 == 0 else list(reversed(units))
            for i, side, _, cmd in order:
                times[(i, side)].append(compile_once(cmd))

    version = subprocess.run([args.cxx, "--version"], stdout=subprocess.PIPE, text=True).stdout
    print("Compiler: %s; flags: -std=%s %s; %d interleaved rounds, medians." %
          (version.splitlines()[0], args.std, args.flags, args.rounds))
    if extra:
        print("Extra include directories: " + " ".join(os.path.relpath(d, REPO) for d in extra))
    print()

    def median(i, side, which):
        return statistics.median(t[which] for t in times[(i, side)])

    print("| TU pair | ours CPU s | std CPU s | ratio | goal | wall-clock ratio | "
          "ours lines | std lines |")
    print("|---|---:|---:|---:|---|---:|---:|---:|")
    ratios = []
    for i, (name, _, _, goal) in enumerate(PAIRS):
        ours, std = median(i, "ours", 0), median(i, "std", 0)
        ratio = statistics.median(o[0] / s[0] for o, s in zip(times[(i, "ours")], times[(i, "std")]))
        ratios.append((name, ratio, ratio <= goal))
        print("| %s | %.3f | %.3f | %.2f | <= %.2f: %s | %.2f | %d | %d |" %
              (name, ours, std, ratio, goal, "met" if ratio <= goal else "**missed**",
               statistics.median(o[1] / s[1] for o, s in zip(times[(i, "ours")], times[(i, "std")])),
               lines[(i, "ours")], lines[(i, "std")]))
    print()
    for name, ratio, _ in ratios:
        print("%s ratio: %.2f" % (name, ratio))
    return 1 if args.check and not all(ok for _, _, ok in ratios) else 0


if __name__ == "__main__":
    sys.exit(main())
