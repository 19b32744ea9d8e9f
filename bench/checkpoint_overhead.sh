#!/usr/bin/env bash
# What --checkpoint adds to the wall time of a whole run, side by side: the
# first save before the first sweep, the save before each output (each
# records its file's length, so that a killed run writes every output
# exactly once) and the completion record. The same run with --no-progress
# and with --no-progress --checkpoint (no periodic save within the run's
# length). Usage:
#   bench/checkpoint_overhead.sh [BUILD_DIR] [REPS] [PARAMETER LINE]
set -euo pipefail
exec "$(dirname "$0")/option_overhead.sh" "${1:-build}" "${2:-9}" "${3:-64 2 10 1000 1 1 100}" \
  "--no-progress" "--no-progress --checkpoint run.ckpt"
