#!/usr/bin/env python3
"""What every batch's time buys a paired comparison: per cell of a saved allocator
comparison (a JSON result of --repeat K or --max-time), the scatter of the pairs' log
ratios ln(FastMM / Default) with each start taken as the median of its batches (as the
tables show it) and as the geometric mean of its batches with the fastest and slowest
fifth left out (as paired comparisons take it), on processor time, and the pairs a
comparison needs for the same interval with each: the square of the ratio of scatters.

usage: scripts/measure_batch_centre.py RESULT.json [RESULT.json ...]
"""
import json
import math
import statistics
import sys

TRIM = 0.2


def trimmed_centre(samples):
    logs = sorted(math.log(s) for s in samples)
    k = int(math.floor(TRIM * len(logs)))
    kept = logs[k:len(logs) - k]
    return math.exp(sum(kept) / len(kept))


def scatter(values):
    return statistics.stdev(values) if len(values) >= 2 else float("nan")


def main(paths):
    rows = {}
    for path in paths:
        with open(path) as f:
            result = json.load(f)
        cells = {}
        for cell in result["cells"]:
            key = (cell["label"], "%dx%d" % (cell["width"], cell["height"]))
            for run in cell.get("runs", []):
                samples = run.get("processor_samples") or []
                if not samples or min(samples) <= 0:
                    continue
                side = cells.setdefault(key, {}).setdefault(cell["allocator"], {})
                side[(path, run["repetition"])] = (statistics.median(samples), trimmed_centre(samples), len(samples))
        for key, sides in cells.items():
            if len(sides) != 2:
                continue
            (a, base), (b, other) = sorted(sides.items())  # Default before FastMM
            row = rows.setdefault(key, ([], [], []))
            for rep in sorted(set(base) & set(other)):
                row[0].append(math.log(other[rep][0] / base[rep][0]))
                row[1].append(math.log(other[rep][1] / base[rep][1]))
                row[2].append(base[rep][2])
    print("%-28s %5s %7s  %12s %12s  %s" % ("cell", "pairs", "batches", "median", "trimmed mean", "pairs needed"))
    for (mode, size), (median_logs, trimmed_logs, batches) in sorted(rows.items()):
        m, t = scatter(median_logs), scatter(trimmed_logs)
        print("%-28s %5d %7d  %11.2f%% %11.2f%%  %.2fx" % (mode + " " + size, len(median_logs), statistics.median(batches),
                                                         100 * m, 100 * t, (t / m) ** 2 if m > 0 else float("nan")))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])
