#!/usr/bin/env python3
"""Times a command against a reference command in alternation.

usage: paired_runs.py PAIRS NAME -- REF_COMMAND... -- COMMAND...

Each pair runs both commands once, one right after the other, the order
swapped from one pair to the next, so a change in the machine's load falls on
both runs of a pair alike; each pair gives one speed-up, the reference's time
over the command's. One untimed run of each comes first (files in the page
cache). Prints one tab-separated line:

  NAME  median seconds  reference median seconds  speed-up median  min  max
  CPU-time speed-up median  min  max  pairs

Wall-clock times are the runs' elapsed times; CPU times are the user plus
system time of each run's process (os.wait4), which other processes' load
changes less than the elapsed time.
"""
import os
import statistics
import subprocess
import sys
import time


def run(command):
    """One run: elapsed seconds and CPU seconds of the process."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"paired_runs.py: {' '.join(command)} ended with status {process.returncode}")
    return elapsed, usage.ru_utime + usage.ru_stime


def main():
    args = sys.argv[1:]
    if len(args) < 5 or args[2] != "--" or "--" not in args[3:]:
        sys.exit(__doc__.strip().splitlines()[2])
    pairs, name = int(args[0]), args[1]
    split = args.index("--", 3)
    reference, command = args[3:split], args[split + 1:]
    run(reference)
    run(command)
    times, ref_times, speedups, cpu_speedups = [], [], [], []
    for p in range(pairs):
        if p % 2 == 0:
            ref, new = run(reference), run(command)
        else:
            new, ref = run(command), run(reference)
        times.append(new[0])
        ref_times.append(ref[0])
        speedups.append(ref[0] / new[0])
        cpu_speedups.append(ref[1] / new[1])
    print("\t".join([
        name,
        f"{statistics.median(times):.3f}",
        f"{statistics.median(ref_times):.3f}",
        f"{statistics.median(speedups):.3f}",
        f"{min(speedups):.3f}",
        f"{max(speedups):.3f}",
        f"{statistics.median(cpu_speedups):.3f}",
        f"{min(cpu_speedups):.3f}",
        f"{max(cpu_speedups):.3f}",
        str(pairs),
    ]))


main()
