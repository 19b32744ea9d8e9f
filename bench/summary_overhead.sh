#!/usr/bin/env bash
# What --summary (and --series) add to the wall time of a whole run, side by
# side: the same run with --no-progress (the option path alone), without
# options, and with --summary, --summary --series. Usage:
#   bench/summary_overhead.sh [BUILD_DIR] [REPS] [PARAMETER LINE]
set -euo pipefail
exec "$(dirname "$0")/option_overhead.sh" "${1:-build}" "${2:-9}" "${3:-64 2 10 1000 1 1 100}" \
  "--no-progress" "plain" "--no-progress --summary s.json" "--no-progress --summary s.json --series s.h5"
