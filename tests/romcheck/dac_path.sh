#!/bin/sh
# Icarus plays a ROM image through a data path with a fault wired in, and romcheck reads
# the dump of the DAC's bus and names the fault; a path without one is the ROM in order.
# Verilator's dump of one of them too, where Verilator is at hand.
# Usage: dac_path.sh SOURCE_DIR BIN_DIR SCRATCH_DIR
set -eu
source=$1
bin=$2
scratch=$3
command -v iverilog >/dev/null || { echo "skipped: iverilog not found (Debian package iverilog)"; exit 77; }
rm -rf "$scratch"
mkdir -p "$scratch/src/fpga" "$scratch/megawizard1" "$scratch/work"
cd "$scratch/work"
"$bin/pairgen" 1k
"$bin/romweave" 1ktgsp
mif=../megawizard1/altmem_rom1.mif
define=../src/fpga/define_memsize.v

# A fault, and a line that romcheck must say of it.
check() {
    fault=$1
    expected=$2
    want_status=$3
    iverilog -g2005 -o "sim_$fault" -P "dac_path_tb.FAULT=\"$fault\"" -P "dac_path_tb.MIF_FILE=\"$mif\"" \
        "$source/hdl/sample_rom.v" "$source/tests/romcheck/dac_path_tb.v"
    vvp -n "sim_$fault" >/dev/null
    status=0
    "$bin/romcheck" --signal dac_path_tb.dac --clock clock "$mif" dac_path.vcd "$define" >"found_$fault" || status=$?
    cat "found_$fault"
    [ "$status" = "$want_status" ] || { echo "$fault: exit status $status, not $want_status"; exit 1; }
    grep -qxF "$expected" "found_$fault" || { echo "$fault: romcheck did not say: $expected"; exit 1; }
}

check none "the capture is the ROM in order: 2048 samples from ROM sample 1" 0
check bits_swapped "capture bit 3 carries ROM bit 4" 1
check bits_swapped "capture bit 4 carries ROM bit 3" 1
check top_bit "the top bit is inverted: offset binary read as two's complement" 1
check lanes_reversed "the samples of each word arrive reversed in each word of 16" 1
check skip "ROM sample 101 is missing before capture sample 100; the rest then agrees" 1

# Icarus's FST of the path with the top bit inverted: refused as what it is, and read
# through fst2vcd where GTKWave's tools are at hand.
vvp -n "sim_top_bit" -fst >/dev/null
mv dac_path.vcd dac_path.fst
status=0
"$bin/romcheck" --vcd --signal dac_path_tb.dac --clock clock "$mif" dac_path.fst "$define" 2>said_fst || status=$?
cat said_fst
[ "$status" = 2 ] || { echo "fst: exit status $status, not 2"; exit 1; }
grep -qxF "romcheck: dac_path.fst is an FST dump, not a VCD: fst2vcd dac_path.fst writes one" said_fst ||
    { echo "fst: not refused as an FST"; exit 1; }
if command -v fst2vcd >/dev/null; then
    status=0
    fst2vcd dac_path.fst | "$bin/romcheck" --vcd --signal dac_path_tb.dac --clock clock "$mif" - "$define" \
        >found_fst || status=$?
    cat found_fst
    [ "$status" = 1 ] || { echo "fst2vcd: exit status $status, not 1"; exit 1; }
    grep -qxF "the top bit is inverted: offset binary read as two's complement" found_fst ||
        { echo "fst2vcd: romcheck did not name the top bit"; exit 1; }
fi

# And Verilator's dump of the same path, the top bit inverted: its scopes begin at TOP.
if command -v verilator >/dev/null; then
    verilator --binary --trace -Wno-fatal -Wno-lint --top-module dac_path_tb -GFAULT='"top_bit"' \
        -GMIF_FILE="\"$mif\"" "$source/hdl/sample_rom.v" "$source/tests/romcheck/dac_path_tb.v" >verilator.log 2>&1 ||
        { cat verilator.log; exit 1; }
    obj_dir/Vdac_path_tb >/dev/null
    status=0
    "$bin/romcheck" --signal TOP.dac_path_tb.dac --clock clock "$mif" dac_path.vcd "$define" >found_verilator ||
        status=$?
    cat found_verilator
    [ "$status" = 1 ] || { echo "verilator: exit status $status, not 1"; exit 1; }
    grep -qxF "the top bit is inverted: offset binary read as two's complement" found_verilator ||
        { echo "verilator: romcheck did not name the top bit"; exit 1; }
fi
