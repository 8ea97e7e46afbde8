#!/usr/bin/env python3
"""Times shell commands as whole processes, one run of each in turn, so that
a slow spell of the machine falls on all of them alike, and writes the
median wall-clock seconds of each to a JSON file shaped like hyperfine's
export ({"results": [{"command": NAME, "median": s, "times": [...]}]}).

usage: alternate.py JSON RUNS NAME PREPARE COMMAND [NAME PREPARE COMMAND ...]

PREPARE runs untimed before each run of its COMMAND ("" for nothing). One
untimed round warms the caches first. Every command must succeed. Printed:
each median, then the ratio of the first command's median to each other's
("ratio FIRST : OTHER = r")."""
import json
import statistics
import subprocess
import sys
import time


def run(command, timed):
    start = time.perf_counter()
    done = subprocess.run(["sh", "-c", command], stdout=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("failed (%d): %s" % (done.returncode, command))
    return seconds if timed else None


def main(argv):
    if len(argv) < 6 or (len(argv) - 3) % 3 != 0:
        sys.exit(__doc__)
    out, runs = argv[1], int(argv[2])
    commands = [tuple(argv[i:i + 3]) for i in range(3, len(argv), 3)]
    times = {name: [] for name, _, _ in commands}
    for round_ in range(runs + 1):
        for name, prepare, command in commands:
            if prepare:
                run(prepare, False)
            seconds = run(command, round_ > 0)
            if seconds is not None:
                times[name].append(seconds)
    results = [{"command": name, "median": statistics.median(times[name]), "times": times[name]}
               for name, _, _ in commands]
    for r in results:
        print("%-32s median %.4f s of %d alternated runs" % (r["command"], r["median"], runs))
    first = results[0]
    for r in results[1:]:
        print("ratio %s : %s = %.2f" % (first["command"], r["command"], first["median"] / max(r["median"], 1e-9)))
    with open(out, "w") as f:
        json.dump({"results": results}, f)


if __name__ == "__main__":
    main(sys.argv)
