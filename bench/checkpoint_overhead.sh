#!/usr/bin/env bash
# What --checkpoint adds to the wall time of a whole run, side by side: the
# first save before the first sweep, the save before each output (each
# records its file's length, so that a killed run writes every output
# exactly once) and the completion record. The same run with --no-progress
# and with --no-progress --checkpoint (no periodic save within the run's
# length), interleaved REPS times so that the machine's load falls on both
# alike. Prints the median wall times and the paired ratios. Usage:
#   bench/checkpoint_overhead.sh [BUILD_DIR] [REPS] [PARAMETER LINE]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
reps=${2:-9}
params=${3:-64 2 10 1000 1 1 100}
bin=$build/src/cgpotts
[ -x "$bin" ] || { echo "build the program first: cmake -S . -B $build -G Ninja && ninja -C $build" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

variants=("--no-progress" "--no-progress --checkpoint run.ckpt")
for ((r = 0; r < reps; r++)); do
  for ((v = 0; v < ${#variants[@]}; v++)); do
    dir=$work/r$r.v$v
    mkdir "$dir"
    read -r -a args <<<"${variants[v]}"
    t=$( { cd "$dir" && echo "$params" | /usr/bin/time -f "%e" "$bin" "${args[@]}" >/dev/null; } 2>&1 | tail -1)
    echo "$v $t" >>"$work/times"
    [ -f "$dir/run.ckpt" ] && size=$(stat -c %s "$dir/run.ckpt") && echo "$size" >"$work/record"
    rm -rf "$dir"
  done
done
echo "run: $params, $reps interleaved repetitions; median wall time"
for ((v = 0; v < ${#variants[@]}; v++)); do
  med=$(awk -v v="$v" '$1 == v { print $2 }' "$work/times" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')
  printf '  %-40s %7.3f s\n' "${variants[v]}" "$med"
done
awk '$1 == 0 { b = $2 } $1 == 1 { print $2 / b }' "$work/times" | sort -g |
  awk '{ a[NR] = $1 } END {
    m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
    printf "  paired (with --checkpoint) / (without): median %.4f, min %.4f, max %.4f over %d pairs\n", m, a[1], a[NR], NR }'
[ -f "$work/record" ] && echo "  completion record left: $(cat "$work/record") bytes"
