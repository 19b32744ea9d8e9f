#!/usr/bin/env bash
# What options add to the wall time of a whole run, side by side: the same
# run with each set of options in turn (the first is the base), interleaved
# REPS times so that the machine's load falls on all alike. Prints the median
# wall time of each, its ratio to the base's median, and the median, least
# and largest paired ratio (each repetition's run over the base run of the
# same repetition). "plain" stands for no options. Usage:
#   bench/option_overhead.sh BUILD_DIR REPS 'PARAMETER LINE' BASE_OPTIONS OPTIONS...
set -euo pipefail
[ $# -ge 5 ] || { echo "usage: $0 BUILD_DIR REPS 'PARAMETER LINE' BASE_OPTIONS OPTIONS..." >&2; exit 2; }
build=$(cd "$1" && pwd)
reps=$2
params=$3
shift 3
variants=("$@")
bin=$build/src/cgpotts
[ -x "$bin" ] || { echo "build the program first: cmake -S . -B $build -G Ninja && ninja -C $build" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

for ((r = 0; r < reps; r++)); do
  for ((v = 0; v < ${#variants[@]}; v++)); do
    dir=$work/r$r.v$v
    mkdir "$dir"
    args=()
    [ "${variants[v]}" = plain ] || read -r -a args <<<"${variants[v]}"
    t=$( { cd "$dir" && echo "$params" | /usr/bin/time -f "%e" "$bin" "${args[@]}" >/dev/null; } 2>&1 | tail -1)
    echo "$v $t" >>"$work/times"
    [ -f "$dir/run.ckpt" ] && stat -c %s "$dir/run.ckpt" >"$work/record"
    rm -rf "$dir"
  done
done
echo "run: $params, $reps interleaved repetitions; median wall time"
base=$(awk '$1 == 0 { print $2 }' "$work/times" | median)
for ((v = 0; v < ${#variants[@]}; v++)); do
  med=$(awk -v v="$v" '$1 == v { print $2 }' "$work/times" | median)
  printf '  %-48s %7.3f s   ratio %.4f\n' "${variants[v]}" "$med" "$(awk -v a="$med" -v b="$base" 'BEGIN { print a / b }')"
done
for ((v = 1; v < ${#variants[@]}; v++)); do
  awk -v v="$v" '$1 == 0 { b = $2 } $1 == v { print $2 / b }' "$work/times" | sort -g |
    awk -v what="${variants[v]}" -v base="${variants[0]}" '{ a[NR] = $1 } END {
      m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
      printf "  paired (%s) / (%s): median %.4f, min %.4f, max %.4f over %d pairs\n", what, base, m, a[1], a[NR], NR }'
done
if [ -f "$work/record" ]; then echo "  completion record left: $(cat "$work/record") bytes"; fi
