#!/usr/bin/env bash
# A threshold sweep spread over a Slurm job array: task K of N runs shard K/N, and a job that
# depends on the whole array merges the shards into the file one machine would have written.
#
#   jobid=$(sbatch --parsable contrib/enclave-sweep.slurm)
#   sbatch --dependency=afterok:$jobid --wrap \
#     'enclave-batch --merge sweep/shard-*.csv --out sweep.csv'
#
# Every task must run the same sweep: the same settings and, above all, the same --seed.
#SBATCH --job-name=enclave-sweep
#SBATCH --array=1-8
#SBATCH --cpus-per-task=4
#SBATCH --mem=2G
#SBATCH --time=01:00:00
#SBATCH --output=sweep/slurm-%A_%a.log
set -euo pipefail

mkdir -p sweep
exec enclave-batch --threshold 0..8 --runs 100 --steps 1000 --every 10 --seed 42 \
  --jobs "${SLURM_CPUS_PER_TASK:-1}" --quiet \
  --shard "${SLURM_ARRAY_TASK_ID}/${SLURM_ARRAY_TASK_COUNT}" \
  --out "sweep/shard-${SLURM_ARRAY_TASK_ID}.csv"
