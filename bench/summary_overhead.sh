#!/usr/bin/env bash
# What --summary (and --series) add to the wall time of a whole run, side by
# side: the same run without options, with --no-progress (the option path
# alone) and with --summary, --summary --series, interleaved REPS times (so
# that the machine's load falls on all alike). Prints the median of each and
# the ratios to the --no-progress run. Usage:
#   bench/summary_overhead.sh [BUILD_DIR] [REPS] [PARAMETER LINE]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
reps=${2:-9}
params=${3:-64 2 10 1000 1 1 100}
bin=$build/src/cgpotts
[ -x "$bin" ] || { echo "build the program first: cmake -S . -B $build -G Ninja && ninja -C $build" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

variants=("plain" "--no-progress" "--no-progress --summary s.json" "--no-progress --summary s.json --series s.h5")
for ((r = 0; r < reps; r++)); do
  for ((v = 0; v < ${#variants[@]}; v++)); do
    dir=$work/r$r.v$v
    mkdir "$dir"
    args=()
    [ "${variants[v]}" = plain ] || read -r -a args <<<"${variants[v]}"
    t=$( { cd "$dir" && echo "$params" | /usr/bin/time -f "%e" "$bin" "${args[@]}" >/dev/null; } 2>&1 | tail -1)
    echo "$v $t" >>"$work/times"
    rm -rf "$dir"
  done
done
echo "run: $params, $reps interleaved repetitions; median wall time"
for ((v = 0; v < ${#variants[@]}; v++)); do
  med=$(awk -v v="$v" '$1 == v { print $2 }' "$work/times" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')
  echo "$v $med" >>"$work/medians"
done
base=$(awk '$1 == 1 { print $2 }' "$work/medians")
while read -r v med; do
  printf '  %-48s %7.3f s   ratio %.4f\n' "${variants[v]}" "$med" "$(awk -v a="$med" -v b="$base" 'BEGIN { print a / b }')"
done <"$work/medians"
# Paired ratios: each repetition's run with the summary over its own
# --no-progress run just before it.
for v in 2 3; do
  awk -v v="$v" '$1 == 1 { b = $2 } $1 == v { print $2 / b }' "$work/times" | sort -g |
    awk -v what="${variants[v]}" '{ a[NR] = $1 } END {
      m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
      printf "  paired (%s) / (--no-progress): median %.4f, min %.4f, max %.4f over %d pairs\n", what, m, a[1], a[NR], NR }'
done
