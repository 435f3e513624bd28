#!/usr/bin/env python3
"""Records the seconds of identical programs started in pairs, the fixture of the
stopping rule's simulation (identical_pairs.txt).

Two copies of one bench_std.exe are started next to each other on one pinned
processor, cell after cell, each repetition's pairs in the order A B, the next
repetition's B A, with an empty environment and no standard input, as a comparison
with another build starts them. A start's seconds are the median of its samples when
they agree with its first line, otherwise the first line's, as the run reads them.
The machine is left as it is, busy or not: its speed steps belong in the fixture.

Usage: record_identical_pairs.py BASE_EXE OTHER_EXE PROCESSOR MAX_REPEATS MAX_SECONDS > out.txt
"""
import statistics
import subprocess
import sys
import time

CELLS = [
    ("draw", "256x256@2000"),
    ("alpha", "256x256@2000"),
    ("alphammx", "256x256@2000"),
    ("fillmmx", "256x256@2000"),
    ("fillsse", "256x256@2000"),
    ("draw", "800x600@1000"),
    ("alpha", "800x600@250"),
    ("alphammx", "800x600@250"),
]


def seconds(exe, processor, mode, size):
    out = subprocess.run(
        ["taskset", "-c", str(processor), exe, "/mode=" + mode, "/size=" + size],
        env={}, stdin=subprocess.DEVNULL, capture_output=True, text=True, check=True).stdout
    lines = out.splitlines()
    first = float(lines[0].split("x")[0])
    for line in lines[1:]:
        if line.startswith("samples "):
            middle = statistics.median(float(v) for v in line.split()[2:])
            if abs(middle - first) <= 0.00005 + 1e-12:
                return middle
    return first


def main():
    base, other, processor = sys.argv[1], sys.argv[2], int(sys.argv[3])
    repeats, budget = int(sys.argv[4]), float(sys.argv[5])
    began = time.time()
    for repeat in range(repeats):
        if time.time() - began > budget:
            break
        for mode, size in CELLS:
            order = [(base, "base"), (other, "other")]
            if repeat % 2 == 1:
                order.reverse()
            got = {}
            for exe, side in order:
                got[side] = seconds(exe, processor, mode, size)
            print(f"{mode}/{size} {repeat} {got['base']:.6g} {got['other']:.6g}", flush=True)


if __name__ == "__main__":
    main()
