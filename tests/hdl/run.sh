#!/bin/sh
# Generates a pattern, converts it with romweave in a scratch FPGA project, and has the
# Verilog test bench read both outputs under Icarus Verilog.
# Usage: run.sh BIN_DIR TEST_BENCH SCRATCH_DIR GENERATOR TOKEN MACRO
# Exits 77 (skipped) where Icarus Verilog is not installed.
set -eu
bin=$(cd "$1" && pwd)
bench=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
scratch=$3
generator=$4
token=$5
macro=$6

if ! command -v iverilog >/dev/null || ! command -v vvp >/dev/null; then
    echo "skipped: iverilog not found (Debian package iverilog)"
    exit 77
fi
case $generator in
sampgen) pattern=${token}tsp ;;
pairgen) pattern=${token}tgsp ;;
*) echo "unknown generator $generator"; exit 2 ;;
esac

rm -rf "$scratch"
mkdir -p "$scratch/src/fpga" "$scratch/megawizard1" "$scratch/work"
cd "$scratch/work"
"$bin/$generator" "$token"
"$bin/romweave" "$pattern"
iverilog -g2005 -Wall -I ../src/fpga -o rom_image_tb.vvp "$bench"
vvp -n rom_image_tb.vvp +samples="$pattern.txt" +mif=../megawizard1/altmem_rom1.mif +macro="$macro" > simulation.log
cat simulation.log
[ "$(tail -n 1 simulation.log)" = PASS ]
