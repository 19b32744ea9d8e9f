#!/usr/bin/env bash
# Cost of a sweep per vertex on 1, 2, 4, 8 and all threads against L: runs
# BM_TeamSweep of bench/sweep_team_bench of a build (one with
# -DCGPOTTS_MAX_L=8192 for the sizes past 1024), writes the medians and the
# phases of the parallel sweep as a table (DIR/team_cost.dat), plots them with
# gnuplot (DIR/team_cost.png, q = 2 and 4, with the memory floor of all
# threads: FLOOR ns per vertex, from sweep_memory_bench) and prints Markdown
# tables of the costs and of the phases on 2 and all threads.
# Usage: bench/team_cost.sh [BUILD_DIR] [DIR] [FLOOR] (defaults: build-large, docs, 2.7);
#        bench/team_cost.sh --plot-only [DIR] [FLOOR] plots and tabulates DIR/team_cost.dat again.
set -euo pipefail
plot_only=false
if [ "${1:-}" = --plot-only ]; then
  plot_only=true
  shift
  set -- build-large "${1:-docs}" "${2:-2.7}"
fi
build=${1:-build-large}
out=${2:-docs}
floor=${3:-2.7}
bench=$build/bench/sweep_team_bench
$plot_only || [ -x "$bench" ] || {
  echo "build the benchmarks first: cmake -S . -B $build -G Ninja -DCGPOTTS_MAX_L=8192 && ninja -C $build" >&2
  exit 2
}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

$plot_only || "$bench" --benchmark_filter=BM_TeamSweep --benchmark_out="$work/cost.json" --benchmark_out_format=json >&2

phases="join roots draws sizes states sums pack steps bonds copy"
$plot_only || python3 - "$work/cost.json" "$out/team_cost.dat" "$phases" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
phases = sys.argv[3].split()
rows = []
for r in runs:
    _, l, q = r["name"].split("/")[:3]
    row = [int(l), int(q)] + [r.get(k, float("nan")) for k in ("t1", "t2", "t4", "t8", "tall")]
    row += [r["p2_" + p] for p in phases] + [r["pall_" + p] for p in phases] + [int(r["threads_all"])]
    rows.append(row)
rows.sort()
with open(sys.argv[2], "w") as f:
    f.write("# ns per vertex per sweep, medians of side-by-side rounds; then each phase of the parallel sweep on 2 and on all threads\n")
    f.write("# L q t1 t2 t4 t8 tall " + " ".join("p2_" + p for p in phases) + " " +
            " ".join("pall_" + p for p in phases) + " threads_all\n")
    for q in (2, 4):
        for r in rows:
            if r[1] == q:
                f.write(" ".join("%d" % x if isinstance(x, int) else "%.3f" % x for x in r) + "\n")
        f.write("\n\n")  # one gnuplot index per q
PY

all=$(awk 'NF > 20 && $1 !~ /#/ { print $NF; exit }' "$out/team_cost.dat")
gnuplot <<EOF
set terminal pngcairo size 1100,560 font "sans,10"
set output "$out/team_cost.png"
set multiplot layout 1,2 title "One sweep per vertex on 1 to $all threads (medians of rounds run side by side)"
set logscale x 2
set logscale y 2
set xrange [45:11500]
set xtics ("64" 64, "128" 128, "256" 256, "512" 512, "1024" 1024, "2048" 2048, "4096" 4096, "8192" 8192)
set xlabel "L (V = L^2 vertices)"
set ylabel "ns per vertex per sweep"
set grid
set key below maxrows 2
do for [i=0:1] {
  set title sprintf("q = %d", i == 0 ? 2 : 4)
  plot "$out/team_cost.dat" index i using 1:3 with linespoints lw 2 pt 7 title "1 thread", \
       "" index i using 1:4 with linespoints lw 2 pt 5 title "2", \
       "" index i using 1:5 with linespoints lw 2 pt 9 title "4", \
       "" index i using 1:6 with linespoints lw 2 pt 11 title "8", \
       "" index i using 1:7 with linespoints lw 2 pt 13 title "all ($all)", \
       $floor with lines dt 2 lw 2 lc rgb "black" title "memory floor, all threads, L = 8192"
}
unset multiplot
EOF

awk -v floor="$floor" 'BEGIN { print "| L | q | 1 thread | 2 | 4 | 8 | all | 1 / all | all / floor |"
             print "|---|---|---|---|---|---|---|---|---|" }
     NF > 20 && $1 !~ /#/ { printf "| %d | %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", $1, $2, $3, $4, $5, $6, $7, $3 / $7, $7 / floor }' \
  "$out/team_cost.dat"
echo
echo "| L | q | threads | $(echo $phases | sed 's/ / | /g') |"
echo "|---|---|---|$(for p in $phases; do printf -- '---|'; done)"
awk 'NF > 20 && $1 !~ /#/ && $1 >= 1024 {
       printf "| %d | %d | 2 |", $1, $2; for (i = 8; i < 18; ++i) printf " %.2f |", $i; printf "\n"
       printf "| %d | %d | %d |", $1, $2, $NF; for (i = 18; i < 28; ++i) printf " %.2f |", $i; printf "\n" }' "$out/team_cost.dat"
