#!/usr/bin/env bash
# Cost of a sweep per vertex against L: runs bench/sweep_scale_bench of a
# build (one with -DCGPOTTS_MAX_L=8192 for the sizes past 1024), writes the
# medians as a table (DIR/vertex_cost.dat), plots them with gnuplot
# (DIR/vertex_cost.png: one thread, with the helper, and the floor of draws
# and steps, for q = 2 and 4) and prints a Markdown table with the ratios.
# Usage: bench/vertex_cost.sh [BUILD_DIR] [DIR] (defaults: build-large, docs);
#        bench/vertex_cost.sh --plot-only [DIR] plots and tabulates DIR/vertex_cost.dat again.
set -euo pipefail
plot_only=false
if [ "${1:-}" = --plot-only ]; then
  plot_only=true
  shift
  set -- build-large "${1:-docs}"
fi
build=${1:-build-large}
out=${2:-docs}
bench=$build/bench/sweep_scale_bench
$plot_only || [ -x "$bench" ] || {
  echo "build the benchmarks first: cmake -S . -B $build -G Ninja -DCGPOTTS_MAX_L=8192 && ninja -C $build" >&2
  exit 2
}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

$plot_only || "$bench" --benchmark_filter=BM_VertexCost --benchmark_out="$work/cost.json" --benchmark_out_format=json >&2

$plot_only || python3 - "$work/cost.json" "$out/vertex_cost.dat" <<'EOF'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
rows = []
for r in runs:
    _, l, q = r["name"].split("/")[:3]
    rows.append((int(l), int(q), r["one_p50"], r["helped_p50"], r["floor_p50"],
                 r["one_p25"], r["helped_p25"], r["floor_p25"], r["draws/V"], r["one_cl2sp_p50"]))
rows.sort()
with open(sys.argv[2], "w") as f:
    f.write("# ns per vertex per sweep, medians and 25th percentiles of side-by-side rounds\n")
    f.write("# L q one helped floor one_p25 helped_p25 floor_p25 draws_per_vertex one_cl2sp\n")
    for q in (2, 4):
        for r in rows:
            if r[1] == q:
                f.write("%d %d %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n" % r)
        f.write("\n\n")  # one gnuplot index per q
EOF

gnuplot <<EOF
set terminal pngcairo size 1100,460 font "sans,10"
set output "$out/vertex_cost.png"
set multiplot layout 1,2 title "Cost of one sweep per vertex (medians of rounds run side by side)"
set logscale x 2
set xrange [45:11500]
set xtics ("64" 64, "128" 128, "256" 256, "512" 512, "1024" 1024, "2048" 2048, "4096" 4096, "8192" 8192)
set xlabel "L (V = L^2 vertices)"
set ylabel "ns per vertex per sweep"
set yrange [0:*]
set grid
set key top left
do for [i=0:1] {
  set title sprintf("q = %d", i == 0 ? 2 : 4)
  plot "$out/vertex_cost.dat" index i using 1:3 with linespoints lw 2 pt 7 title "one thread", \
       "" index i using 1:4 with linespoints lw 2 pt 5 title "with the helper", \
       "" index i using 1:5 with linespoints lw 2 pt 9 dt 2 title "floor: draws and steps only"
}
unset multiplot
EOF

awk 'BEGIN { print "| L | q | one thread | with the helper | floor | one / floor | helper / floor |"
             print "|---|---|---|---|---|---|---|" }
     NF == 10 && $1 !~ /#/ { printf "| %d | %d | %.2f | %.2f | %.2f | %.2f | %.2f |\n", $1, $2, $3, $4, $5, $3 / $5, $4 / $5 }' \
  "$out/vertex_cost.dat"
