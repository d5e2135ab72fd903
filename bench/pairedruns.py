#!/usr/bin/env python3
"""Times benchmarks against their references in paired runs and prints the ratios.

Each pair runs the benchmark and its reference in two processes, one after the other,
the order swapped from one pair to the next, so that a slow spell of a shared machine
falls on both sides of a pair. A row's figure is the median of its per-pair ratios
(benchmark time / reference time) with their least and greatest.

    pairedruns.py BINARY [--pairs N] [--min-time S] BENCHMARK=REFERENCE ...

BENCHMARK and REFERENCE are full benchmark names as the binary reports them, for example
BM_SceneFrame/real_time=BM_MinimalGlSceneFrame/real_time. A run that skips (its frame did
not show the work) is reported and ends the script with a failure.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys


def run_one(binary, name, min_time):
    base = name.split("/real_time")[0]
    command = [binary, "--benchmark_filter=^" + base + "(/real_time)?$", "--benchmark_format=json",
               "--benchmark_min_time=" + str(min_time)]
    done = subprocess.run(command, capture_output=True, text=True, env=os.environ.copy())
    if done.returncode != 0:
        sys.exit(name + ": the benchmark failed\n" + done.stderr[-2000:])
    report = json.loads(done.stdout)
    for entry in report.get("benchmarks", []):
        if entry.get("name") != name:
            continue
        if entry.get("error_occurred"):
            sys.exit(name + ": skipped: " + entry.get("error_message", ""))
        return float(entry["real_time"])
    sys.exit(name + ": not reported by " + binary)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("rows", nargs="+", metavar="BENCHMARK=REFERENCE")
    parser.add_argument("--pairs", type=int, default=9)
    parser.add_argument("--min-time", type=float, default=0.5)
    args = parser.parse_args()

    rows = []
    for row in args.rows:
        bench, _, reference = row.partition("=")
        if not reference:
            sys.exit("a row is BENCHMARK=REFERENCE: " + row)
        rows.append((bench, reference))

    for bench, reference in rows:
        ratios, times = [], []
        for pair in range(args.pairs):
            if pair % 2 == 0:
                b = run_one(args.binary, bench, args.min_time)
                r = run_one(args.binary, reference, args.min_time)
            else:
                r = run_one(args.binary, reference, args.min_time)
                b = run_one(args.binary, bench, args.min_time)
            ratios.append(b / r)
            times.append((b, r))
        median = statistics.median(ratios)
        bench_median = statistics.median(t[0] for t in times)
        ref_median = statistics.median(t[1] for t in times)
        print("%-44s / %-44s %.2fx [%.2f-%.2f]  (%.3g / %.3g, %d pairs)" %
              (bench, reference, median, min(ratios), max(ratios), bench_median, ref_median, args.pairs))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
