#!/bin/sh
# Has the sample_rom model load MIFs whose entries take every line shape at random
# (mixed_lines.awk, from a fixed set of seeds), with the words_tb bench of 16 x 256
# compiled by simulate.sh, and checks each against the words the generator wrote: most
# lines are read whole, the others entry by entry, and the two must give the same words.
# With --c-reader, the bench was compiled for the C reader built in DIR, and runs with it.
# Usage: mixed_lines.sh --simulator icarus|verilator --source SOURCE_DIR --bench BENCH_DIR
#                       --scratch SCRATCH_DIR [--c-reader DIR]
set -eu
reader=
while [ $# -gt 1 ]; do
    case $1 in
    --simulator) simulator=$2 ;;
    --source) source=$(cd "$2" && pwd) ;;
    --bench) bench=$(cd "$2" && pwd) ;;
    --scratch) scratch=$2 ;;
    --c-reader) reader=$(cd "$2" && pwd) ;;
    *) echo "unknown option $1"; exit 2 ;;
    esac
    shift 2
done
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"

for seed in $(seq 1 30); do
    awk -v seed="$seed" -f "$source/tests/hdl/mixed_lines.awk"
    touch expected
    status=0
    sh "$source/tests/hdl/simulate.sh" run "$simulator" words_tb ${reader:+--c-reader "$reader"} "$bench" > simulation.log 2>&1 || status=$?
    [ $status -ne 77 ] || { cat simulation.log; exit 77; }
    grep -E '^[0-9a-f]+: ' simulation.log > words || true
    if [ $status -ne 0 ] || ! diff expected words; then
        cat simulation.log
        echo "seed $seed: the model's words differ from the file's (test.mif and expected kept)"
        exit 1
    fi
    rm expected
done
