#!/bin/sh
# Runs a fuzzer for a bounded time from a fixed seed, starting from the seed texts;
# what it finds on the way goes into a fresh folder, never into the seeds.
# Usage: run.sh FUZZER SEEDS_DIR WORK_DIR SECONDS
set -eu
rm -rf "$3"
mkdir -p "$3"
exec "$1" -seed=1 -max_total_time="$4" -print_final_stats=1 -artifact_prefix="$3/" "$3" "$2"
