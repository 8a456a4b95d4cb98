#!/usr/bin/env bash
# The Python module against enclave-batch on the same sweep (nine thresholds x RUNS runs x 500
# steps of the default world, every step recorded, --jobs 2), run on demand from a release
# build with the module (build-bench/, or the build directory given first; RUNS second,
# default 10). Whole processes with hyperfine: the Python side includes starting Python and
# importing pandas, and reads the rows into a DataFrame; enclave-batch writes them to /dev/null.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${2:-10}
binary="$build/tools/enclave-batch"
[ -x "$binary" ] || { echo "no $binary: build first" >&2; exit 1; }
[ -d "$build/python/enclave" ] || { echo "no Python module in $build/python" >&2; exit 1; }
export PYTHONPATH="$build/python"
hyperfine --warmup 1 --runs 5 \
  "$binary --threshold 0..8 --runs $runs --steps 500 --seed 1 --jobs 2 --quiet --out /dev/null" \
  "/usr/bin/python3 -c 'import enclave; enclave.run(threshold=range(9), runs=$runs, steps=500, seed=1, jobs=2)'"
