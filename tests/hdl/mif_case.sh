#!/bin/sh
# Has the sample_rom model load mif/CASE.mif (no file at all where there is none) with
# the words_tb bench compiled by simulate.sh for the case's WIDTH and DEPTH. A case with
# CASE.words must load and give exactly those words; one with CASE.error must stop the
# simulation with that message. A case with CASE.warning must print its lines and no
# other warning, and one without prints none.
# With --c-reader, the bench was compiled for the C reader built in DIR, and runs with it.
# Usage: mif_case.sh --simulator icarus|verilator --source SOURCE_DIR --bench BENCH_DIR
#                    --scratch SCRATCH_DIR --case CASE [--c-reader DIR]
set -eu
reader=
while [ $# -gt 1 ]; do
    case $1 in
    --simulator) simulator=$2 ;;
    --source) source=$(cd "$2" && pwd) ;;
    --bench) bench=$(cd "$2" && pwd) ;;
    --scratch) scratch=$2 ;;
    --c-reader) reader=$(cd "$2" && pwd) ;;
    --case) case=$2 ;;
    *) echo "unknown option $1"; exit 2 ;;
    esac
    shift 2
done
cases=$source/tests/hdl/mif
simulate="sh $source/tests/hdl/simulate.sh"
rm -rf "$scratch"
mkdir -p "$scratch"
[ ! -f "$cases/$case.mif" ] || cp "$cases/$case.mif" "$scratch/test.mif"
cd "$scratch"
status=0
$simulate run "$simulator" words_tb ${reader:+--c-reader "$reader"} "$bench" > simulation.log 2>&1 || status=$?
cat simulation.log
[ $status -ne 77 ] || exit 77
if [ -f "$cases/$case.warning" ]; then
    while IFS= read -r warning; do
        grep -qxF "$warning" simulation.log || { echo "expected: $warning"; exit 1; }
    done < "$cases/$case.warning"
    [ "$(grep -c 'warning:' simulation.log)" -eq "$(wc -l < "$cases/$case.warning")" ] ||
        { echo "more warnings than $case.warning has"; exit 1; }
elif grep -q 'warning:' simulation.log; then
    echo "a warning, where the model should print none"
    exit 1
fi
if [ -f "$cases/$case.words" ]; then
    [ $status -eq 0 ] || { echo "the model did not load $case.mif"; exit 1; }
    grep -E '^([0-9a-f]+: |before the first clock)' simulation.log > words || true
    diff "$cases/$case.words" words || { echo "the words differ from $case.words"; exit 1; }
else
    [ $status -ne 0 ] || { echo "the model did not stop"; exit 1; }
    message=$(cat "$cases/$case.error")
    grep -qF "$message" simulation.log || { echo "expected: $message"; exit 1; }
fi
