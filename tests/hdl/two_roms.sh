#!/bin/sh
# Two ROMs of two shapes in one design load their own MIFs, with either reader: the C
# reader keeps the loads apart.
# Usage: two_roms.sh --simulator icarus|verilator --source SOURCE_DIR --scratch SCRATCH_DIR
#                    --c-reader DIR
set -eu
while [ $# -gt 1 ]; do
    case $1 in
    --simulator) simulator=$2 ;;
    --source) source=$(cd "$2" && pwd) ;;
    --scratch) scratch=$2 ;;
    --c-reader) reader=$(cd "$2" && pwd) ;;
    *) echo "unknown option $1"; exit 2 ;;
    esac
    shift 2
done
hdl=$source/tests/hdl
simulate="sh $hdl/simulate.sh"
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
cp "$hdl/mif/vendor_save.mif" narrow.mif
printf 'WIDTH=256;\nDEPTH=8192;\nCONTENT BEGIN\n3 : 1234000000000000000000000000000000000000000000000000000000005678;\nEND;\n' > wide.mif
expected_narrow="narrow 2: $(sed -n 's/^2: //p' "$hdl/mif/vendor_save.words")"
expected_wide="wide 3: 1234000000000000000000000000000000000000000000000000000000005678"
for way in verilog c; do
    with=
    [ $way = verilog ] || with=$reader
    $simulate compile "$simulator" two_roms_tb ${with:+--c-reader "$with"} "$hdl" "$way" "$source/hdl/sample_rom.v" "$hdl/two_roms_tb.v"
    out=$($simulate run "$simulator" two_roms_tb ${with:+--c-reader "$with"} "$way")
    printf '%s\n' "$out"
    printf '%s\n' "$out" | grep -qx "$expected_narrow" || { echo "$way reader: expected $expected_narrow"; exit 1; }
    printf '%s\n' "$out" | grep -qx "$expected_wide" || { echo "$way reader: expected $expected_wide"; exit 1; }
done
