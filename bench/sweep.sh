#!/usr/bin/env bash
# The threshold sweep benchmark: nine thresholds x 10 runs x 500 steps of the default world,
# CSV every step, with --jobs 1 and --jobs 2. Run on demand (also as the bench-sweep target);
# needs a release build in build/ (or the build directory given as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
binary="$build/tools/enclave-batch"
[ -x "$binary" ] || { echo "no $binary: build first (cmake --build $build)" >&2; exit 1; }

sweep="--threshold 0..8 --runs 10 --steps 500 --seed 1 --quiet --out /dev/null"
if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs 5 \
    "$binary $sweep --jobs 1" \
    "$binary $sweep --jobs 2"
else
  for jobs in 1 2; do
    echo "--jobs $jobs:"
    time "$binary" $sweep --jobs "$jobs"
  done
fi
