#!/usr/bin/env bash
# What the segregation indices cost: a sweep of the default world over the nine thresholds,
# with and without --measures all, recording every 10th step and every step; the median CPU time of
# several alternated timings of each (alternated so that a change in the machine's load hits
# both alike). Run on demand with a release build directory as the first argument (default
# build-bench) and the number of timings as the second (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
repeats=${2:-5}
binary="$build/tools/enclave-batch"
[ -x "$binary" ] || { echo "no $binary: build first (cmake --build $build --target enclave-batch)" >&2; exit 1; }

sweep="--threshold 0..8 --runs 10 --steps 500 --seed 1 --quiet --jobs 1 --out /dev/null"
# CPU seconds (user + system) of one sweep: on a shared machine the wall clock mostly measures
# the other users.
seconds() {
  local TIMEFORMAT='%U %S'
  { time "$binary" $sweep "$@"; } 2>&1 | awk '{ print $1 + $2 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load before: $(uptime)"
for every in 10 1; do
  plain=()
  indices=()
  for ((k = 0; k < repeats; ++k)); do
    plain+=("$(seconds --every "$every")")
    indices+=("$(seconds --every "$every" --measures all)")
  done
  p=$(printf '%s\n' "${plain[@]}" | median)
  i=$(printf '%s\n' "${indices[@]}" | median)
  printf 'every %2s: without %.3f s, with --measures all %.3f s CPU, +%.1f %%\n' "$every" "$p" "$i" \
    "$(echo "($i - $p) * 100 / $p" | bc -l)"
done
echo "load after: $(uptime)"
