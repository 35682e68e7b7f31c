#!/bin/sh
# Has the sample_rom model load the damaged MIF damaged/CASE.mif (no file at all where
# there is none), with a test bench compiled by simulate.sh, and checks that it stops
# with the message in damaged/CASE.expected.
# Usage: damaged.sh icarus|verilator SOURCE_DIR BENCH_DIR SCRATCH_DIR CASE
set -eu
simulator=$1
cases=$(cd "$2" && pwd)/tests/hdl/damaged
simulate="sh $2/tests/hdl/simulate.sh"
bench=$(cd "$3" && pwd)
scratch=$4
case=$5
rm -rf "$scratch"
mkdir -p "$scratch"
[ ! -f "$cases/$case.mif" ] || cp "$cases/$case.mif" "$scratch/damaged.mif"
cd "$scratch"
status=0
$simulate run "$simulator" damaged_tb "$bench" > simulation.log 2>&1 || status=$?
cat simulation.log
[ $status -ne 77 ] || exit 77
[ $status -ne 0 ] || { echo "the model did not stop"; exit 1; }
message=$(cat "$cases/$case.expected")
grep -qF "$message" simulation.log || { echo "expected: $message"; exit 1; }
