#!/usr/bin/env bash
# Throughput with the helper thread on a full machine, and its gain for a run
# alone. Paired and alternating, so that the machine's other work falls on
# both sides alike:
# - RUNS runs at once (default 15) of one parameter line, the default
#   settings against --threads 1, in batches whose order alternates from one
#   pair to the next; the wall time of each batch (from the first start to
#   the last end), the processor time the batch used, and the ratios
#   default / --threads 1 (above 1: the default costs throughput). On a
#   machine that other work keeps busy too, the wall time favours the side
#   with more threads (the scheduler shares by thread): the processor time
#   is then the fairer figure of what a full machine would do;
# - one run alone, the default against --threads 1, alternating; the ratio
#   --threads 1 / default (the helper's gain).
# Medians and geometric means of the ratios close each part.
# Usage: bench/full_machine.sh [BUILD_DIR] [PAIRS] [RUNS] [PARAMETER LINE]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
pairs=${2:-4}
runs=${3:-15}
params=${4:-"64 2 10 1000 1 1 100"}
bin=$build/src/cgpotts
[ -x "$bin" ] || { echo "build the program first: cmake -S . -B $build -G Ninja && ninja -C $build" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall seconds of n runs at once (each in a folder of its own; the options
# follow n), and the processor seconds (user and system) they used together.
batch() {
  local n=$1
  shift
  local t0 t1 i
  for ((i = 0; i < n; i++)); do mkdir -p "$work/$i"; done
  t0=$(date +%s.%N)
  for ((i = 0; i < n; i++)); do
    (cd "$work/$i" && printf '%s\n' "$params" | /usr/bin/time -f '%U %S' -o "$work/$i.time" "$bin" "$@" >/dev/null) &
  done
  wait
  t1=$(date +%s.%N)
  cat "$work"/*.time | awk -v a="$t0" -v b="$t1" '{ c += $1 + $2 } END { printf "%.3f %.2f", b - a, c }'
  rm -rf "${work:?}"/*
}
summary() {  # label, then ratios
  local label=$1
  shift
  printf '%s\n' "$@" | sort -g | awk -v label="$label" '
    { r[NR] = $1; l += log($1) }
    END { m = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
          printf "%s: median %.3f, geometric mean %.3f, range %.3f-%.3f over %d pairs\n", label, m, exp(l / NR), r[1], r[NR], NR }'
}

echo "parameters: $params; $(nproc) processors; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "$runs runs at once: wall and processor seconds of each batch; ratios default / --threads 1"
echo "          default            --threads 1        wall    processor"
full=()
fullcpu=()
for ((p = 0; p < pairs; p++)); do
  if ((p % 2 == 0)); then
    d=$(batch "$runs"); o=$(batch "$runs" --threads 1)
  else
    o=$(batch "$runs" --threads 1); d=$(batch "$runs")
  fi
  read -r r c < <(awk -v d="$d" -v o="$o" 'BEGIN { split(d, x, " "); split(o, y, " "); printf "%.4f %.4f\n", x[1] / y[1], (y[2] > 0 ? x[2] / y[2] : 1) }')
  full+=("$r")
  fullcpu+=("$c")
  printf 'pair %-2d  %6.2f s %7.1f s   %6.2f s %7.1f s   %s  %s\n' "$p" $d $o "$r" "$c"
done
echo
echo "one run alone: wall seconds; ratio --threads 1 / default (the gain)"
echo "          default   --threads 1"
alone=()
for ((p = 0; p < pairs; p++)); do
  if ((p % 2 == 0)); then
    d=$(batch 1); o=$(batch 1 --threads 1)
  else
    o=$(batch 1 --threads 1); d=$(batch 1)
  fi
  r=$(awk -v d="${d% *}" -v o="${o% *}" 'BEGIN { printf "%.4f", o / d }')
  alone+=("$r")
  printf 'pair %-2d  %6.2f s  %6.2f s   %s\n' "$p" "${d% *}" "${o% *}" "$r"
done
echo
summary "$runs at once, wall, default / --threads 1" "${full[@]}"
summary "$runs at once, processor time, default / --threads 1" "${fullcpu[@]}"
summary "alone, --threads 1 / default (gain)" "${alone[@]}"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
