#!/bin/sh
# The model builds beside a bench with a time unit of its own and beside one with none,
# in either file order, with the simulator's options that the README gives.
# Usage: timescale.sh icarus|verilator SOURCE_DIR SCRATCH_DIR
set -eu
simulator=$1
source=$(cd "$2" && pwd)
scratch=$3
simulate="sh $source/tests/hdl/simulate.sh"
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
printf 'WIDTH=256;\nDEPTH=8192;\nCONTENT BEGIN\n3 : beef;\nEND;\n' > test.mif
# The README's bench as it stands, with no time unit: the same bench without its own.
sed -e '/^`timescale/d' -e 's/timescale_tb/plain_tb/' "$source/tests/hdl/timescale_tb.v" > plain_tb.v
model=$source/hdl/sample_rom.v
cp "$source/tests/hdl/timescale_tb.v" .
for bench in plain_tb timescale_tb; do
    for order in model-first bench-first; do
        case $order in
        model-first) files="$model $bench.v" ;;
        bench-first) files="$bench.v $model" ;;
        esac
        $simulate compile "$simulator" $bench . "$bench-$order" $files
        out=$($simulate run "$simulator" $bench "$bench-$order")
        printf '%s\n' "$out" | grep -q "^word 3: 0*beef$" || {
            echo "$bench, $order: $out"
            exit 1
        }
        echo "$bench, $order: word 3 read"
    done
done
