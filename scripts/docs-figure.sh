#!/usr/bin/env bash
# Makes the figure of the README's worked example, docs/threshold-sweep.png, with a built
# enclave-batch: the threshold sweep, its summary and its plot, as the README shows them.
#   scripts/docs-figure.sh [BUILD_DIR]    (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
batch=$build/tools/enclave-batch
if [ ! -x "$batch" ]; then
  echo "no $batch: build it first (cmake --build $build --target enclave-batch)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$batch" --threshold 0..8 --runs 20 --steps 300 --seed 1 --quiet --out "$work/sweep.csv"
"$batch" --summarize "$work/sweep.csv" --out "$work/summary.csv" \
  --plot "$root/docs/threshold-sweep.png" \
  --plot-measures same_group_percent,content_percent,last_move_step
# The lines the README quotes.
head -n 3 "$work/summary.csv"
awk -F, 'NR == 1 { for (k = 1; k <= NF; k++) at[$k] = k }
  NR == 1 || $at["step"] == 300 {
    print $at["threshold_percent"] "," $at["runs"] "," $at["same_group_percent_mean"] "," \
      $at["same_group_percent_ci95"] "," $at["content_percent_mean"] "," $at["last_move_step_mean"] }' \
  "$work/summary.csv"
