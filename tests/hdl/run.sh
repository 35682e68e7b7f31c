#!/bin/sh
# Generates a pattern (cut to its first NUMBERS numbers where given), converts it with
# romweave in a scratch FPGA project, and has the Verilog test bench read both outputs,
# the MIF through the sample_rom model, under one of the two simulators.
# Usage: run.sh --simulator icarus|verilator --bin BIN_DIR --source SOURCE_DIR
#               --scratch SCRATCH_DIR --generator sampgen|pairgen --token TOKEN
#               --macro MACRO [--numbers NUMBERS] [--c-reader DIR]
# With --c-reader, the model loads the MIF with the C reader built in DIR.
# Exits 77 (skipped) where the simulator is not installed.
set -eu
reader=
numbers=
while [ $# -gt 1 ]; do
    case $1 in
    --simulator) simulator=$2 ;;
    --bin) bin=$(cd "$2" && pwd) ;;
    --source) source=$(cd "$2" && pwd) ;;
    --scratch) scratch=$2 ;;
    --c-reader) reader=$(cd "$2" && pwd) ;;
    --generator) generator=$2 ;;
    --token) token=$2 ;;
    --macro) macro=$2 ;;
    --numbers) numbers=$2 ;;
    *) echo "unknown option $1"; exit 2 ;;
    esac
    shift 2
done

case $generator in
sampgen) pattern=${token}tsp ;;
pairgen) pattern=${token}tgsp ;;
*) echo "unknown generator $generator"; exit 2 ;;
esac

sh "$source/scripts/make-project.sh" "$scratch"
cd "$scratch/work"
"$bin/$generator" "$token"
if [ -n "$numbers" ]; then
    tr ' ' '\n' < "$pattern.txt" | head -n "$numbers" | tr '\n' ' ' > cut.txt
    mv cut.txt "$pattern.txt"
fi
"$bin/romweave" "$pattern"
simulate="sh $source/tests/hdl/simulate.sh"
$simulate compile "$simulator" rom_image_tb ${reader:+--c-reader "$reader"} ../src/fpga bench "$source/hdl/sample_rom.v" "$source/tests/hdl/rom_image_tb.v"
$simulate run "$simulator" rom_image_tb ${reader:+--c-reader "$reader"} bench +samples="$pattern.txt" +macro="$macro" > simulation.log
cat simulation.log
grep -qx PASS simulation.log
