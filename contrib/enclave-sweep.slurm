#!/usr/bin/env bash
# A threshold sweep spread over a Slurm job array: task K of N runs shard K/N, and a job that
# depends on the whole array merges the shards into the file one machine would have written.
#
#   jobid=$(sbatch --parsable contrib/enclave-sweep.slurm)
#   sbatch --dependency=afterok:$jobid --wrap \
#     'enclave-batch --merge sweep/shard-*.csv --out sweep.csv'
#
# The shards go to sweep/ (ENCLAVE_SWEEP_DIR), the tasks' logs to the folder sbatch was called
# in: Slurm opens a log before the task starts, so it cannot be in a folder the task makes.
# The sweep is ENCLAVE_SWEEP_ARGS, by default the one below; sbatch's options replace the
# lines below, so a smaller sweep in three shards of one thread each is
#
#   ENCLAVE_SWEEP_ARGS='--threshold 2..4 --runs 4 --steps 50 --seed 7' \
#     sbatch --parsable --array=1-3 --cpus-per-task=1 contrib/enclave-sweep.slurm
#
# sbatch hands its environment to the tasks: enclave-batch is the first one on PATH there.
# Every task must run the same sweep: the same settings and, above all, the same --seed.
#SBATCH --job-name=enclave-sweep
#SBATCH --array=1-8
#SBATCH --cpus-per-task=4
#SBATCH --mem=2G
#SBATCH --time=01:00:00
#SBATCH --output=enclave-sweep-%A_%a.log
set -euo pipefail

sweep=${ENCLAVE_SWEEP_ARGS:---threshold 0..8 --runs 100 --steps 1000 --every 10 --seed 42}
dir=${ENCLAVE_SWEEP_DIR:-sweep}
# The settings are words: split on blanks, never expanded as file names.
read -r -a settings <<<"$sweep"

mkdir -p "$dir"
exec enclave-batch "${settings[@]}" \
  --jobs "${SLURM_CPUS_PER_TASK:-1}" --quiet \
  --shard "${SLURM_ARRAY_TASK_ID}/${SLURM_ARRAY_TASK_COUNT}" \
  --out "$dir/shard-${SLURM_ARRAY_TASK_ID}.csv"
