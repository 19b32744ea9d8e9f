#!/usr/bin/env bash
# What a plain run loads: the shared libraries the program is linked with
# (ldd), and the peak resident set (/usr/bin/time -f %M) of a plain run, of
# the same run with --summary (which opens the tools module, with GSL, FFTW
# and toml++) and with --series (the tools module, and the HDF5 writer
# module with the HDF5 library's own libraries). Each figure is the median
# of five runs.
# Usage: bench/plain_run_memory.sh [BUILD_DIR] [PARAMETERS] (default build, "64 2 10 1000 1 1 100")
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
params=${2:-64 2 10 1000 1 1 100}
bin=$build/src/cgpotts
[ -x "$bin" ] || { echo "build the program first: ninja -C $build cgpotts" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "shared libraries of the program: $(ldd "$bin" | wc -l)," \
  "of them network or TLS: $(ldd "$bin" | grep -c -i -E 'curl|ssl|gnutls|krb' || true)," \
  "GSL, FFTW or toml++: $(ldd "$bin" | grep -c -E 'gsl|fftw|toml' || true)"
peak() {
  local samples=()
  for _ in 1 2 3 4 5; do
    rm -rf "$work/run" && mkdir "$work/run"
    samples+=("$( { cd "$work/run" && echo "$params" | /usr/bin/time -f %M "$bin" "$@" >/dev/null; } 2>&1 | tail -1)")
  done
  printf '%s\n' "${samples[@]}" | sort -n | sed -n 3p
}
echo "| \`$params\` | peak resident set (median of 5) |"
echo "|---|---|"
for opts in "" "--summary s.json" "--series s.h5"; do
  # shellcheck disable=SC2086
  kib=$(peak $opts)
  awk -v o="${opts:-(none)}" -v k="$kib" 'BEGIN { printf "| %s | %.1f MiB |\n", o, k / 1024 }'
done
