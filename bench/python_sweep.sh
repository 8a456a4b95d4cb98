#!/usr/bin/env bash
# The Python module against enclave-batch on the same sweep (nine thresholds x RUNS runs x 500
# steps of the default world, every step recorded, --jobs 2), run on demand from a release
# build with the module (build-bench/, or the build directory given first; RUNS second,
# default 10; REPEATS third, default 7).
#
# In one warm Python process, in turn: enclave-batch writing its CSV to /dev/null (a child
# process), enclave.run making the DataFrame, and the same rows as CSV text parsed by
# pandas.read_csv (what the columns save). Each repetition's wall and CPU time
# (user + system, all threads; the child's for enclave-batch) is printed, then the medians and
# the extra cost of Python. On a busy machine the wall times stretch with the load; the CPU
# times are the steadier comparison. With "processes" fourth, whole processes with hyperfine
# as well: the Python side then also starts Python and imports pandas.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${2:-10}
repeats=${3:-7}
binary="$build/tools/enclave-batch"
[ -x "$binary" ] || { echo "no $binary: build first" >&2; exit 1; }
[ -d "$build/python/enclave" ] || { echo "no Python module in $build/python" >&2; exit 1; }
export PYTHONPATH="$build/python"
echo "load: $(uptime)"
/usr/bin/python3 - "$binary" "$runs" "$repeats" <<'EOF'
import os
import statistics
import subprocess
import sys
import time

import io

import pandas  # imported before timing, as a notebook has it

import enclave
from enclave import _enclave

binary, runs, repeats = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
command = [binary, "--threshold", "0..8", "--runs", str(runs), "--steps", "500", "--seed", "1",
           "--jobs", "2", "--quiet", "--out", "/dev/null"]
options = {"threshold": range(9), "runs": runs, "steps": 500, "seed": 1, "jobs": 2}


def cpu(times):
    return times.user + times.system


def batch():
    before, start = os.times(), time.perf_counter()
    subprocess.run(command, check=True)
    wall, after = time.perf_counter() - start, os.times()
    return wall, after.children_user + after.children_system - (
        before.children_user + before.children_system)


def python():
    before, start = os.times(), time.perf_counter()
    rows = len(enclave.run(**options))
    wall, after = time.perf_counter() - start, os.times()
    return wall, cpu(after) - cpu(before), rows


def text():
    """The same rows as CSV text parsed by pandas: the cost the columns save."""
    arguments = [word for word in command[1:] if word not in ("--quiet", "--out", "/dev/null")]
    before, start = os.times(), time.perf_counter()
    rows = len(pandas.read_csv(io.BytesIO(_enclave.run_csv(arguments))))
    wall, after = time.perf_counter() - start, os.times()
    return wall, cpu(after) - cpu(before), rows


python()  # warm-up: the first DataFrame pays pandas' lazy set-up
text()
ways = {"enclave-batch": batch, "enclave.run": python, "CSV text + read_csv": text}
figures = {name: [] for name in ways}
for repeat in range(repeats):
    line = []
    for name, way in ways.items():
        wall, used, *_ = way()
        figures[name].append((wall, used))
        line.append(f"{name} {wall:.3f} s wall {used:.3f} s CPU")
    print(f"{repeat + 1}: " + "; ".join(line), flush=True)
medians = {name: (statistics.median(w for w, _ in values), statistics.median(c for _, c in values))
           for name, values in figures.items()}
for name, (wall, used) in medians.items():
    print(f"median {name}: {wall:.3f} s wall, {used:.3f} s CPU")
batch_wall, batch_cpu = medians["enclave-batch"]
for name in list(ways)[1:]:
    wall, used = medians[name]
    print(f"{name} over enclave-batch: wall {100 * (wall / batch_wall - 1):+.1f} %, "
          f"CPU {100 * (used / batch_cpu - 1):+.1f} %")
EOF
echo "load: $(uptime)"
if [ "${4:-}" = processes ]; then
  hyperfine --warmup 1 --runs 5 \
    "$binary --threshold 0..8 --runs $runs --steps 500 --seed 1 --jobs 2 --quiet --out /dev/null" \
    "/usr/bin/python3 -c 'import enclave; enclave.run(threshold=range(9), runs=$runs, steps=500, seed=1, jobs=2)'"
fi
