#!/usr/bin/env bash
# Whole-run comparison. Times the real program on the two reference runs
# (wall time and peak resident set) and estimates what the straightforward
# program would take on them from the literal kernels measured in the same
# sitting: (number of sweeps) x (literal sweep) + 4 x (literal per-lag
# autocorrelation of one column). Usage: bench/whole_run.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin=$build/src/cgpotts
[ -x "$bin" ] && [ -x "$build/bench/sweep_bench" ] && [ -x "$build/bench/corr_bench" ] || {
  echo "build the program and benchmarks first: cmake -S . -B $build -G Ninja && ninja -C $build" >&2
  exit 2
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Mean real time in seconds of one benchmark, from Google Benchmark's CSV.
bench_seconds() {  # program filter
  "$1" --benchmark_filter="$2" --benchmark_format=csv 2>/dev/null |
    awk -F, -v want="\"$2\"" '$1 == want {
      t = $3; u = $5; gsub(/"/, "", u)
      f = (u == "ns") ? 1e-9 : (u == "us") ? 1e-6 : (u == "ms") ? 1e-3 : 1
      print t * f; exit }'
}

run_case() {  # input sweeps literal-sweep-benchmark samples
  local input=$1 sweeps=$2 sweep_bench=$3 n=$4
  local dir=$work/run.$RANDOM
  mkdir "$dir"
  local out
  out=$( { cd "$dir" && echo "$input" | /usr/bin/time -f "%e %M" "$bin" >/dev/null; } 2>&1 | tail -1)
  local secs=${out% *} rss_kib=${out#* }
  local t_sweep t_corr
  t_sweep=$(bench_seconds "$build/bench/sweep_bench" "$sweep_bench")
  if [ "$n" -ge 100000 ]; then
    t_corr=$(bench_seconds "$build/bench/corr_bench" "BM_LiteralOneColumn/$n/iterations:3")
  else
    t_corr=$(awk -v n="$n" 'BEGIN { print 5001 * n * 1e-9 }')  # about 1 ns per product
  fi
  awk -v label="$input" -v s="$secs" -v r="$rss_kib" -v sw="$sweeps" -v ts="$t_sweep" -v tc="$t_corr" 'BEGIN {
    est = sw * ts + 4 * tc
    printf "%-24s  %8.2f s  %7.1f MiB   straightforward (estimated) %8.2f s   ratio %6.1fx\n",
           label, s, r / 1024, est, est / s }'
}

echo "run                          wall      peak RSS"
run_case "64 2 10 1000 1 1 100" 101000 "BM_LiteralSweep/64/2" 100000
run_case "1024 2 2 5 1 1 10" 70 "BM_LiteralSweep/1024/2" 50
