#!/usr/bin/env bash
# What a campaign costs beyond its runs: a campaign of 12 short runs run by
# `cgpotts campaign run -j 1` (GNU parallel, one run at a time) against the
# same 12 runs started by hand one after another with the same options, in
# alternation, five times each. Prints the medians and the overhead per run.
# Usage: bench/campaign_overhead.sh [BUILD_DIR] [PARAMETER LINE WITHOUT SEED]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
line=${2:-"16 2 2 50 2 SEED 4"}
bin=$build/src/cgpotts
[ -x "$bin" ] || { echo "build the program first: ninja -C $build cgpotts" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
read -r l q ntoss nsamp nw _ nblck <<<"$line"
cat >"$work/plan.toml" <<EOF
L = $l
q = $q
Ntoss = $ntoss
Nsamp = $nsamp
nw = $nw
NBlck = $nblck
Seed = {from = 1, to = 12}
EOF

now() { date +%s.%N; }
by_hand() {  # the 12 runs one after another, each in a fresh directory
  local t0 t1 s
  t0=$(now)
  for s in $(seq 1 12); do
    mkdir "$work/hand/$s"
    (cd "$work/hand/$s" && echo "${line/SEED/$s}" |
      "$bin" --threads 1 --checkpoint run.ckpt --summary summary.json >stdout 2>stderr)
  done
  t1=$(now)
  echo "$t1 - $t0" | bc
}
campaign() {  # init excluded: the engine's part only
  local t0 t1
  "$bin" campaign init "$work/plan.toml" "$work/c" >/dev/null
  t0=$(now)
  "$bin" campaign run "$work/c" -j 1 >/dev/null
  t1=$(now)
  echo "$t1 - $t0" | bc
}
hand_times=() campaign_times=()
for i in 1 2 3 4 5; do
  rm -rf "$work/hand" "$work/c" && mkdir "$work/hand"
  hand_times+=("$(by_hand)")
  campaign_times+=("$(campaign)")
done
median() { printf '%s\n' "$@" | sort -g | sed -n 3p; }
h=$(median "${hand_times[@]}")
c=$(median "${campaign_times[@]}")
echo "runs: 12 x '${line/SEED/S}'"
echo "by hand, one after another: ${hand_times[*]} s (median $h s)"
echo "campaign run -j 1:          ${campaign_times[*]} s (median $c s)"
echo "overhead: $(echo "scale=3; ($c - $h) * 1000" | bc) ms per campaign," \
  "$(echo "scale=1; ($c - $h) * 1000 / 12" | bc) ms per run"
