#!/usr/bin/env bash
# Peak resident set of the real program (/usr/bin/time -f %M) on the largest
# runs, with the helper thread and with --threads 1, beside the estimate of
# docs/reliability.md:
#   5.25·V + 8·B + 32·N + 112·NBlck bytes + the program itself (the peak of
#   a refused run), and 8·V more for the helper (0.4 MiB on graphs of at
#   most 32768 vertices),
# B being the most bonds of a sweep (V/2 at q = 2; 0.41·V at q = 4 from the
# reset, which leaves the spins at random). Needs a build with
# -DCGPOTTS_MAX_L=8192 -DCGPOTTS_MAX_SAMP=10000000.
# Usage: bench/memory.sh [BUILD_DIR] (default build-large)
set -euo pipefail
build=$(cd "${1:-build-large}" && pwd)
bin=$build/src/cgpotts
[ -x "$bin" ] || { echo "build the program first: ninja -C $build cgpotts" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The program itself: its code and libraries, as a refused run has them.
# (Refused parameters end with exit status 1: the pipeline must not stop the script.)
base=$( { cd "$work" && echo "1 2 0 1 1 1 2" | /usr/bin/time -f "%M" "$bin" >/dev/null || true; } 2>&1 | tail -1)
echo "the program itself (a refused run): $((base / 1024)) MiB"
echo
echo "| parameters | V | N | threads | peak resident set | estimate | measured / estimate |"
echo "|---|---|---|---|---|---|---|"
# parameters, bonds per vertex of the busiest sweep
while read -r l q ntoss nsamp nw seed nblck bonds; do
  input="$l $q $ntoss $nsamp $nw $seed $nblck"
  for threads in default 1; do
    args=()
    [ "$threads" = 1 ] && args=(--threads 1)
    rm -rf "$work/run" && mkdir "$work/run"
    kib=$( { cd "$work/run" && echo "$input" | /usr/bin/time -f "%M" "$bin" "${args[@]}" >/dev/null; } 2>&1 | tail -1)
    awk -v p="$input" -v l="$l" -v nsamp="$nsamp" -v nblck="$nblck" -v b="$bonds" -v t="$threads" -v kib="$kib" -v base="$base" 'BEGIN {
      v = l * l; n = nsamp * nblck
      est = 5.25 * v + 8 * b * v + 32 * n + 112 * nblck + base * 1024
      if (t != 1) est += (v > 32768) ? 8 * v : 0.4 * 2^20
      printf "| `%s` | %d | %d | %s | %.0f MiB | %.0f MiB | %.3f |\n", p, v, n, t, kib / 1024, est / 2^20, kib * 1024 / est
    }'
  done
done <<'EOF'
8192 2 0 1 1 1 2 0.5
8192 4 0 1 1 1 2 0.41
4 2 0 50000 1 1 200 0
1024 2 2 5 1 1 10 0.5
EOF
