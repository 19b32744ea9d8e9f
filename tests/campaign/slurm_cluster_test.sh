#!/usr/bin/env bash
# campaign run --engine slurm on a real single-node SLURM cluster that this
# script starts itself (munged, slurmctld and slurmd from Debian's packages,
# with a minimal slurm.conf, state and spool in a temporary folder) and stops
# by PID at the end. As root, as CI runs. Checks that
#   - an array of runs completes, each run's files those of a run by hand;
#   - a run that cannot write its directory shows as failed, with its reason;
#   - a task interrupted with `scancel --signal=USR1 --batch` saves, requeues
#     itself, resumes and ends with the bytes of an uninterrupted run.
# A cluster that does not start fails the test, loudly.
# Usage: slurm_cluster_test.sh PATH/TO/cgpotts
set -euo pipefail

bin=$(readlink -f "$1")
tmp=$(mktemp -d /tmp/cgpotts-slurm-XXXXXX)
pids=()
immutable=()

fail() {
  echo "FAIL: $*" >&2
  for log in "$tmp"/log/*; do
    [ -s "$log" ] && { echo "--- $log (last lines)" >&2; tail -n 15 "$log" >&2; }
  done
  exit 1
}

stop_cluster() {
  local pid i
  # Jobs first (a test that failed half-way may leave some): cancelled, and
  # waited for until their steps are gone, so that no step outlives slurmd.
  if [ -n "${SLURM_CONF:-}" ] && [ "${#pids[@]}" -eq 3 ]; then
    scancel --quiet --user=root 2>/dev/null || true
    for i in $(seq 1 150); do
      [ -z "$(squeue -h 2>/dev/null)" ] && ! compgen -G "$tmp/spool/*_*.*" >/dev/null && break
      sleep 0.1
    done
  fi
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for i in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  for dir in "${immutable[@]}"; do chattr -i "$dir" 2>/dev/null || chmod 755 "$dir"; done
  rm -rf "$tmp"
}
trap stop_cluster EXIT

[ "$(id -u)" -eq 0 ] || fail "the SLURM test starts slurmd and munged, which needs root (CI runs as root)"
for tool in munged slurmctld slurmd sbatch squeue scontrol scancel sinfo chattr; do
  command -v "$tool" >/dev/null || fail "'$tool' is missing: run tools/install-deps (slurm-wlm, munge)"
done

# --- The cluster -----------------------------------------------------------
mkdir -p "$tmp/state" "$tmp/spool" "$tmp/log" "$tmp/work"
host=$(hostname -s)
free_port() {
  local p
  for _ in $(seq 1 50); do
    p=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { (exec 3<>"/dev/tcp/127.0.0.1/$((p + 1))") 2>/dev/null || {
      echo "$p"; return; }; }
  done
  fail "no free port pair found"
}
port=$(free_port)
cpus=$(nproc); [ "$cpus" -gt 4 ] && cpus=4
head -c 1024 /dev/urandom >"$tmp/munge.key"
chmod 400 "$tmp/munge.key"
cat >"$tmp/slurm.conf" <<EOF
ClusterName=cgpotts-test
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$tmp/munge.sock
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
ReturnToService=2
JobRequeue=1
MailProg=/bin/true
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF="$tmp/slurm.conf"

munged --foreground --force --socket="$tmp/munge.sock" --key-file="$tmp/munge.key" --pid-file="$tmp/munged.pid" \
  --seed-file="$tmp/munge.seed" --log-file="$tmp/log/munged.log" >"$tmp/log/munged.out" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do [ -S "$tmp/munge.sock" ] && break; sleep 0.1; done
[ -S "$tmp/munge.sock" ] || fail "munged did not start"
slurmctld -D -f "$tmp/slurm.conf" >"$tmp/log/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$tmp/slurm.conf" >"$tmp/log/slurmd.out" 2>&1 &
pids+=($!)
state=
for _ in $(seq 1 150); do
  state=$(sinfo -h -o %t 2>/dev/null || true)
  [ "$state" = idle ] && break
  sleep 0.2
done
[ "$state" = idle ] || fail "the SLURM cluster did not come up (node state '$state')"
echo "cluster up: slurmctld on port $port, node $host with $cpus CPUs"

# --- Helpers ----------------------------------------------------------------
cd "$tmp/work"
status_field() {  # DIR RUN FIELD: a field of a run in campaign status --json
  "$bin" campaign status "$1" --json | python3 -c '
import json, sys
runs = {r["name"]: r for r in json.load(sys.stdin)["runs"]}
print(json.dumps(runs[sys.argv[1]][sys.argv[2]]))' "$2" "$3"
}
counts() { "$bin" campaign status "$1" | head -n 1; }
wait_for() {  # SECONDS DESCRIPTION COMMAND...: until the command succeeds
  local seconds=$1 what=$2
  shift 2
  for _ in $(seq 1 $((seconds * 10))); do "$@" && return 0; sleep 0.1; done
  squeue >&2 || true
  fail "timed out waiting for $what"
}
job_done() { [ -z "$(squeue -h -j "$1" 2>/dev/null)" ]; }
mask() { sed -E 's/(time:).*/\1/' "$1"; }
like_hand_run() {  # RUNDIR: the program's files as a run by hand makes them
  local run hand
  run=$(readlink -f "$1")
  hand=$(mktemp -d "$tmp/hand-XXXXXX")
  (cd "$hand" && "$bin" --summary summary.json <"$run/params" >stdout 2>stderr) || fail "hand run of $run failed"
  mask "$hand/stdout" >"$hand/stdout.masked"
  mask "$run/stdout" | cmp -s - "$hand/stdout.masked" || fail "$run: stdout differs from the hand run's"
  rm "$hand/stdout" "$hand/stdout.masked" "$hand/stderr"
  local theirs ours
  theirs=$(cd "$hand" && ls)
  ours=$(cd "$run" && ls | grep -v -x -E 'params|stdout|stderr|exit_status|lock|run\.ckpt|run\.ckpt\.lock|progress\.json')
  [ "$theirs" = "$ours" ] || fail "$run: files '$ours', a hand run makes '$theirs'"
  for f in $theirs; do cmp -s "$hand/$f" "$run/$f" || fail "$run/$f differs from the hand run's"; done
}

# --- An array of runs; one of them cannot write its directory --------------
cat >small.toml <<'EOF'
L = 16
q = 2
Ntoss = 2
Nsamp = 50
nw = 2
NBlck = 4
Seed = [1, 2, 3, 4]
EOF
"$bin" campaign init small.toml "small campaign" >/dev/null
"$bin" campaign run "small campaign" --engine slurm -j 2 --dry-run >dry.txt
grep -q -x '#SBATCH --array=0-3%2' dry.txt || fail "the dry run's script has no array of 4 tasks capped at 2"
grep -q -x '#SBATCH --requeue' dry.txt || fail "the script does not ask for --requeue"
grep -q -x '#SBATCH --signal=B:USR1@120' dry.txt || fail "the script does not ask for USR1 before the limit"
[ ! -e "small campaign/slurm" ] || fail "the dry run wrote the script"
locked="small campaign/runs/L16_q2_Seed4"
chattr +i "$locked"
immutable+=("$locked")
out=$("$bin" campaign run "small campaign" --engine slurm -j 2)
job=$(sed -n 's/^cgpotts campaign run: submitted job array \([0-9]*\) (4 tasks).*/\1/p' <<<"$out")
[ -n "$job" ] || fail "no job id in: $out"
cmp -s <(sed -n '3,$p' dry.txt) "small campaign/slurm/array.sbatch" || fail "the dry run showed another script"
wait_for 60 "the array $job to end" job_done "$job"
chattr -i "$locked"
[ "$(counts "small campaign")" = \
  "campaign 'small campaign': 4 runs: 0 pending, 0 running, 0 stopped, 3 complete, 1 failed" ] ||
  { "$bin" campaign status "small campaign"; fail "the array did not end with 3 complete runs and 1 failed"; }
reason=$(status_field "small campaign" L16_q2_Seed4 reason)
case "$reason" in
  *"the run directory cannot be written: cannot open the lock"*"Operation not permitted"*) ;;
  *) fail "the unwritable run's reason: $reason" ;;
esac
[ "$(status_field "small campaign" L16_q2_Seed4 exit_status)" = 3 ] || fail "the unwritable run's exit status"
for seed in 1 2 3; do like_hand_run "small campaign/runs/L16_q2_Seed$seed"; done
grep -q "restart count 0" "small campaign/slurm/task-${job}_0.log" || fail "the task's log has no restart count"
echo "array: 3 runs complete like hand runs, the unwritable one failed: $reason"

# --- A dry run changes nothing, not even the run list of an ended array ---
tree() { find "small campaign" -printf '%p %s %T@\n' | sort; }
before=$(tree)
"$bin" campaign run "small campaign" --engine slurm --dry-run >/dev/null
[ "$(tree)" = "$before" ] || fail "the dry run changed the campaign: $(diff <(echo "$before") <(tree))"
[ -e "small campaign/slurm/job-$job.runs" ] || fail "the dry run removed the run list of the ended array $job"
echo "dry run: nothing changed"

# --- A task interrupted with USR1: saves, requeues, resumes -----------------
cat >long.toml <<'EOF'
L = 32
q = 2
Ntoss = 5
Nsamp = 1000
nw = 1
NBlck = 100
Seed = 7
EOF
"$bin" campaign init long.toml long >/dev/null
out=$("$bin" campaign run long --engine slurm)
job=$(sed -n 's/^cgpotts campaign run: submitted job array \([0-9]*\) (1 tasks).*/\1/p' <<<"$out")
[ -n "$job" ] || fail "no job id in: $out"
run=long/runs/L32_q2_Seed7
log="long/slurm/task-${job}_0.log"
wait_for 30 "the run to start" grep -qs "Throw away" "$run/stdout"
# Submitted again while its task runs: nothing new is queued.
again=$("$bin" campaign run long --engine slurm)
case "$again" in *"nothing to run (1 runs: 0 pending, 1 running"*) ;; *) fail "submitted while running: $again" ;; esac
sleep 0.3
scancel --signal=USR1 --batch "${job}_0"
wait_for 30 "the task to requeue itself" grep -q "requeued" "$log"
wait_for 10 "the run to show as stopped" \
  bash -c '[ "$("$0" campaign status long --json | grep -c "\"status\": \"stopped\"")" = 1 ]' "$bin"
progress=$(status_field long L32_q2_Seed7 progress)
python3 -c 'import sys; p = float(sys.argv[1]); sys.exit(0 if 0 < p < 100 else 1)' "$progress" ||
  fail "a stopped run's progress $progress"
grep -q "stopped after signal SIGUSR1; state saved" "$run/stderr" || fail "the run did not save on USR1"
# Again while the stopped run's task waits in the queue: it is left to that task.
again=$("$bin" campaign run long --engine slurm)
[ "$again" = "cgpotts campaign run: 1 runs are queued or running in job array $job and are left to it
cgpotts campaign run: nothing to submit" ] || fail "submitted while requeued: $again"
# SLURM holds a requeued job back (BeginTime) for about two minutes; let it go now.
scontrol update JobId="${job}_0" StartTime=now
wait_for 60 "the requeued task to end" job_done "$job"
[ "$(status_field long L32_q2_Seed7 status)" = '"complete"' ] || fail "the resumed run did not complete"
grep -q "restart count 1" "$log" || fail "the resumed task did not log restart count 1"
: >"$run/stderr"  # the line of the stop
like_hand_run "$run"
echo "interrupted at $progress%: saved, requeued, resumed, the same bytes as an uninterrupted run"
echo "PASS"
