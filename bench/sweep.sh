#!/usr/bin/env bash
# The enclave-batch benchmarks, run on demand (also as the bench-sweep target); they need a
# release build: the bench preset's build-bench/, or the build directory given as the first
# argument (the release preset's build/ will do):
# - time: nine thresholds x 10 runs x 500 steps of the default world, CSV every step, with
#   --jobs 1 and --jobs 2;
# - memory: the peak resident memory of 8000 small runs x 500 steps and of a million tiny
#   runs, which must stay flat however many runs a sweep has.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
binary="$build/tools/enclave-batch"
[ -x "$binary" ] || { echo "no $binary: build first (cmake --build $build --target enclave-batch)" >&2; exit 1; }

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

peak() {
  /usr/bin/time -f '%M' "$binary" "$@" --seed 1 --quiet --jobs 2 --out /dev/null 2>&1 >/dev/null | tail -1
}
if [ -x /usr/bin/time ]; then
  echo "peak memory, 8000 runs x 500 steps of 50 agents: $(peak --agents 50 --area 120x120 --runs 8000 --steps 500) kB"
  echo "peak memory, 1000000 runs of 2 agents: $(peak --agents 2 --cell-size 2 --area 24x24 --runs 1000000 --steps 1) kB"
else
  echo "no /usr/bin/time: peak memory not measured (apt-get install time)"
fi
