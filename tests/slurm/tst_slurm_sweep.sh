#!/usr/bin/env bash
# A sweep on a real one-node Slurm cluster that the test starts for itself: the shards of
# contrib/enclave-sweep.slurm as a job array, the merge as a job that depends on the array
# (both as the README shows them), and the merged file must be the unsharded sweep's, byte
# for byte:
#   tst_slurm_sweep.sh SOURCE_DIR ENCLAVE_BATCH
# The daemons (munged, slurmctld, slurmd) run as root with their key, socket, ports, state and
# logs in a temporary folder, so a system munge or Slurm is left alone. Without root or
# without Debian's slurm-wlm and munge the test skips (status 77).
set -uo pipefail
source_dir=$(cd "$1" && pwd)
batch=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
PATH=$PATH:/usr/sbin:/sbin

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || skip "not root: slurmctld, slurmd and munged run as root here"
for program in slurmctld slurmd munged sbatch scontrol squeue sinfo scancel; do
  command -v "$program" >/dev/null ||
    skip "$program is missing (Debian's slurm-wlm and munge; scripts/deps.sh installs them)"
done
[ -x "$batch" ] || fail "no enclave-batch at $batch"

# Seconds to wait for the node to come up, and for the jobs to end.
node_timeout=60
job_timeout=300

# In /tmp, not a possibly long TMPDIR: munge's socket path must stay short.
tmp=$(mktemp -d /tmp/enclave-slurm.XXXXXX) || fail "cannot make a temporary folder"
mkdir -p "$tmp"/{munge,state,spool,run,log,work}
node=enclave-node
host=$(hostname -s)
ctld_pid=
slurmd_pid=
jobs=()
passed=0

# Stops what the test started, by process id, and removes its folder; on failure the
# daemons' logs tell why first.
stop_cluster() {
  if [ ${#jobs[@]} -gt 0 ] && [ $passed -eq 0 ]; then
    local ids
    ids=$(IFS=, && echo "${jobs[*]}")
    scancel "${jobs[@]}" 2>/dev/null
    for _ in $(seq 30); do
      [ -z "$(squeue -h -j "$ids" 2>/dev/null)" ] && break
      sleep 1
    done
  fi
  if [ $passed -eq 0 ]; then
    for log in "$tmp"/log/slurmctld.log "$tmp"/log/slurmd.log "$tmp"/munge/munged.log; do
      [ -s "$log" ] || continue
      echo "--- last lines of $(basename "$log")" >&2
      tail -n 25 "$log" >&2
    done
  fi
  local pids=("$slurmd_pid" "$ctld_pid")
  [ -s "$tmp/munge/munged.pid" ] && pids+=("$(cat "$tmp/munge/munged.pid")")
  for pid in "${pids[@]}"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    [ -n "$pid" ] || continue
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap stop_cluster EXIT
trap 'exit 1' INT TERM HUP

# A port nothing listens on; the two daemons get two different ones.
free_port() {
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 40000))
    [ "$port" != "${1:-}" ] && [ -z "$(ss -Htan "sport = :$port")" ] && echo "$port" && return
  done
  return 1
}
ctld_port=$(free_port) || fail "no free port"
slurmd_port=$(free_port "$ctld_port") || fail "no free port"

## munge, with a key and socket of its own
socket=$tmp/munge/munge.socket
head -c 1024 /dev/urandom >"$tmp/munge/munge.key"
chmod 600 "$tmp/munge/munge.key"
munged --force --socket="$socket" --key-file="$tmp/munge/munge.key" \
  --pid-file="$tmp/munge/munged.pid" --log-file="$tmp/munge/munged.log" \
  --seed-file="$tmp/munge/munged.seed" </dev/null >/dev/null 2>&1 || fail "munged did not start"
munge -S "$socket" -n </dev/null | unmunge -S "$socket" >/dev/null ||
  fail "munged does not answer on its socket"

## Slurm: one node of 2 CPUs that declares no memory, as small clusters are set up, with
## everything in the temporary folder
cpus=$(slurmd -C | sed -n 's/.*CPUs=\([0-9]*\).*/\1/p')
[ -n "$cpus" ] || fail "slurmd -C did not tell this machine's CPUs"
[ "$cpus" -ge 2 ] || skip "this machine has $cpus CPU; the test's node has 2"
cpus=2
export SLURM_CONF=$tmp/slurm.conf
touch "$tmp/plugstack.conf"
cat >"$SLURM_CONF" <<EOF
ClusterName=enclave-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$tmp/log/jobcomp.log
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/run/slurmctld.pid
SlurmdPidFile=$tmp/run/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
PlugStackConfig=$tmp/plugstack.conf
MailProg=/bin/true
ReturnToService=2
MinJobAge=600
NodeName=$node NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=enclave Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF

# In the foreground of their own (-D), so their process ids are known; never on the test's
# output, which CTest would wait on.
slurmctld -D -f "$SLURM_CONF" </dev/null >"$tmp/log/slurmctld.out" 2>&1 &
ctld_pid=$!
slurmd -D -f "$SLURM_CONF" -N "$node" </dev/null >"$tmp/log/slurmd.out" 2>&1 &
slurmd_pid=$!

# The node starts UNKNOWN and may come up DOWN; it is ready when idle.
state=
for second in $(seq "$node_timeout"); do
  kill -0 "$ctld_pid" 2>/dev/null || fail "slurmctld has stopped"
  kill -0 "$slurmd_pid" 2>/dev/null || fail "slurmd has stopped"
  state=$(sinfo -h -n "$node" -o %T 2>/dev/null)
  [ "$state" = idle ] && break
  if [ $((second % 10)) -eq 0 ] && [[ $state == down* || $state == drain* ]]; then
    scontrol update nodename="$node" state=resume
  fi
  sleep 1
done
[ "$state" = idle ] || fail "the node is '$state' after ${node_timeout}s, not idle"
echo "ok: slurmctld (port $ctld_port) and slurmd (port $slurmd_port) up after ${SECONDS}s," \
  "node $node idle with $cpus CPUs"

## The sweep: eight shards of a small sweep as a job array, then the README's merge
cd "$tmp/work" || fail "no work folder"
PATH=$(dirname "$batch"):$PATH
export PATH
[ "$(command -v enclave-batch)" = "$batch" ] || fail "enclave-batch on PATH is not $batch"
export ENCLAVE_SWEEP_ARGS='--threshold 2..4 --centers none,one --runs 2 --steps 30 --every 5 --seed 17'

# The array and the merge are the README's commands, taken from it as a user would paste
# them, run from a folder with the repository's contrib/.
ln -s "$source_dir/contrib" contrib
# shellcheck disable=SC2016 # the README's text, run by eval
array_command=$(grep -m 1 '^jobid=$(sbatch ' "$source_dir/README.md")
[ -n "$array_command" ] || fail "the README shows no 'jobid=\$(sbatch ...)' command"
echo "\$ ENCLAVE_SWEEP_ARGS='$ENCLAVE_SWEEP_ARGS' $array_command"
eval "$array_command" || fail "sbatch refused the job array"
[ -n "${jobid:-}" ] || fail "sbatch gave no job id"
jobid=${jobid%%;*}
jobs+=("$jobid")
# The merge is the README's command, taken from it as a user would paste it.
# shellcheck disable=SC2016 # the command's $jobid is the README's text, expanded by eval
merge_command=$(sed -n '/^sbatch --dependency=afterok:\$jobid /,/[^\\]$/p' "$source_dir/README.md")
[ -n "$merge_command" ] || fail "the README shows no 'sbatch --dependency=afterok:\$jobid' command"
echo "\$ $merge_command"
submitted=$(eval "$merge_command") || fail "sbatch refused the merge"
echo "$submitted"
merge=${submitted##* }
[[ $merge =~ ^[0-9]+$ ]] || fail "no job id in '$submitted'"
jobs+=("$merge")
echo "ok: array job $jobid and merge job $merge submitted"
squeue -j "$jobid,$merge"

# Until both are done, or the merge can never start because a shard failed (Slurm keeps such
# a job waiting).
deadline=$((SECONDS + job_timeout))
while [ -n "$(squeue -h -j "$jobid,$merge")" ]; do
  [ "$(squeue -h -j "$merge" -o %r)" = DependencyNeverSatisfied ] && break
  # Tasks asking for more than the node has wait for ever.
  if squeue -h -j "$jobid" -o %r | grep -q PartitionConfig; then
    squeue -j "$jobid,$merge"
    fail "the array's tasks ask for more than the node has (Reason=PartitionConfig)"
  fi
  [ $SECONDS -lt $deadline ] || {
    squeue -j "$jobid,$merge"
    fail "the jobs are not done after ${job_timeout}s"
  }
  sleep 1
done

# Every task of the array and the merge as Slurm saw them end, and what they printed.
scontrol -o show job "$jobid" >"$tmp/array.jobs"
scontrol -o show job "$merge" >"$tmp/merge.jobs"
field() { grep -oE "(^| )$1=[^ ]*" | sed "s/^ *$1=//"; }
echo "--- the jobs"
cat "$tmp/array.jobs" "$tmp/merge.jobs" | while read -r line; do
  printf '%s\n' "$line" |
    grep -oE '(^| )(JobId|ArrayJobId|ArrayTaskId|JobName|JobState|Reason|ExitCode|StartTime|EndTime)=[^ ]*' |
    tr -d '\n'
  echo
done
echo "--- the job completion log"
cat "$tmp/log/jobcomp.log"
for log in enclave-sweep-*.log slurm-*.out; do
  [ -s "$log" ] && echo "--- $log" && cat "$log"
done

[ "$(wc -l <"$tmp/array.jobs")" -eq 8 ] || fail "the array has $(wc -l <"$tmp/array.jobs") tasks, not 8"
[ "$(field ArrayTaskId <"$tmp/array.jobs" | sort -n | tr '\n' ' ')" = "1 2 3 4 5 6 7 8 " ] ||
  fail "the array's tasks are not 1 to 8"
for state in $(cat "$tmp/array.jobs" "$tmp/merge.jobs" | field JobState); do
  [ "$state" = COMPLETED ] || fail "a job is $state, not COMPLETED"
done
for code in $(cat "$tmp/array.jobs" "$tmp/merge.jobs" | field ExitCode); do
  [ "$code" = 0:0 ] || fail "a job ended with exit code $code"
done
# The merge started only when the last shard had ended.
last_end=$(field EndTime <"$tmp/array.jobs" | sort | tail -n 1)
merge_start=$(field StartTime <"$tmp/merge.jobs")
[[ ! $merge_start < $last_end ]] || fail "the merge started at $merge_start, before $last_end"
echo "ok: the array's 8 tasks and the merge completed on a node of $cpus CPUs with no memory declared"

## The merged file is the unsharded sweep's, byte for byte
for k in 1 2 3 4 5 6 7 8; do
  head -n 1 "sweep/shard-$k.csv" | grep -q "^#" || fail "sweep/shard-$k.csv does not start with its shard line"
done
read -r -a settings <<<"$ENCLAVE_SWEEP_ARGS"
enclave-batch "${settings[@]}" --jobs 1 --quiet --out whole.csv || fail "the unsharded sweep failed"
[ -s sweep.csv ] || fail "the merge wrote no sweep.csv"
cmp whole.csv sweep.csv || fail "the merged sweep differs from the unsharded one"
echo "ok: sweep.csv ($(wc -l <sweep.csv) lines) is the unsharded sweep byte for byte"

passed=1
echo "the Slurm sweep passed in ${SECONDS}s"
