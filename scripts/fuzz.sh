#!/usr/bin/env bash
# Runs each fuzz target for a while on a copy of its seed corpus.
# Usage: fuzz.sh BUILD_DIR SECONDS_PER_TARGET
set -euo pipefail
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in line_reader_fuzz town_split_fuzz rewriters_fuzz runs_fuzz decoding_fuzz \
  points_fuzz check_fuzz import_fuzz; do
  mkdir -p "$work/$target"
  cp "$root/fuzz/corpus/$target"/* "$work/$target/"
  echo "Fuzzing $target for $seconds s"
  "$build/bin/$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$build/$target-" \
    "$work/$target" 2>"$work/$target.log" || {
    tail -n 40 "$work/$target.log"
    echo "fuzz: 0 passed, 1 failed"
    exit 1
  }
  grep -E 'stat::number_of_executed_units|Done' "$work/$target.log" || true
done
