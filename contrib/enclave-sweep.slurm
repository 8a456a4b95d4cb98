#!/usr/bin/env bash
# A threshold sweep spread over a Slurm job array: task K of N runs shard K/N, and a job that
# depends on the whole array merges the shards into the file one machine would have written.
#
#   jobid=$(sbatch --parsable contrib/enclave-sweep.slurm)
#   sbatch --dependency=afterok:$jobid --wrap \
#     'enclave-batch --merge sweep/shard-*.csv --out sweep.csv'
#
# The #SBATCH lines below ask for 8 tasks of 2 CPUs and no memory in particular, which any
# node of 2 CPUs runs, declared memory or not; options given to sbatch replace them
# (--cpus-per-task=8 on larger nodes, --mem=2G where the cluster wants memory asked for). Each
# task runs as many workers as it has CPUs, and enclave-batch refuses a sweep that would not
# fit in the memory it finds, before it starts.
# The sweep is ENCLAVE_SWEEP_ARGS (by default the one at the end of this script) and the
# shards' folder ENCLAVE_SWEEP_DIR (sweep), so three shards of a small sweep are
#
#   ENCLAVE_SWEEP_ARGS='--threshold 2..4 --runs 4 --steps 50 --seed 7' \
#     sbatch --parsable --array=1-3 --cpus-per-task=1 contrib/enclave-sweep.slurm
#
# sbatch hands its environment to the tasks: they run the first enclave-batch on PATH. The
# tasks' logs go to the folder sbatch was called in, since Slurm opens them before the task
# starts and so before it has made the shards' folder.
# Every task must run the same sweep: the same settings and, above all, the same --seed.
#SBATCH --job-name=enclave-sweep
#SBATCH --array=1-8
#SBATCH --cpus-per-task=2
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
