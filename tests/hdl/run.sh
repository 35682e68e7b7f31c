#!/bin/sh
# Generates a pattern (cut to its first NUMBERS numbers where given), converts it with
# romweave in a scratch FPGA project, and has the Verilog test bench read both outputs,
# the MIF through the sample_rom model, under one of the two simulators.
# Usage: run.sh icarus|verilator BIN_DIR SOURCE_DIR SCRATCH_DIR GENERATOR TOKEN MACRO [NUMBERS]
# Exits 77 (skipped) where the simulator is not installed.
set -eu
simulator=$1
bin=$(cd "$2" && pwd)
source=$(cd "$3" && pwd)
scratch=$4
generator=$5
token=$6
macro=$7
numbers=${8:-}

case $generator in
sampgen) pattern=${token}tsp ;;
pairgen) pattern=${token}tgsp ;;
*) echo "unknown generator $generator"; exit 2 ;;
esac

rm -rf "$scratch"
mkdir -p "$scratch/src/fpga" "$scratch/megawizard1" "$scratch/work"
cd "$scratch/work"
"$bin/$generator" "$token"
if [ -n "$numbers" ]; then
    tr ' ' '\n' < "$pattern.txt" | head -n "$numbers" | tr '\n' ' ' > cut.txt
    mv cut.txt "$pattern.txt"
fi
"$bin/romweave" "$pattern"
simulate="sh $source/tests/hdl/simulate.sh"
$simulate compile "$simulator" rom_image_tb ../src/fpga bench "$source/hdl/sample_rom.v" "$source/tests/hdl/rom_image_tb.v"
$simulate run "$simulator" rom_image_tb bench +samples="$pattern.txt" +macro="$macro" > simulation.log
cat simulation.log
grep -qx PASS simulation.log
