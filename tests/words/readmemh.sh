#!/bin/sh
# romdump --words in the flows that read $readmemh: the words file loaded by Icarus and
# by Verilator into a plain reg array holds the model's words of the same MIF; and
# Yosys, synthesizing a ROM that reads it, infers one memory and keeps every word, as a
# simulation of what it wrote shows.
# Usage: readmemh.sh SOURCE_DIR BIN_DIR SCRATCH_DIR
set -eu
source=$1
bin=$2
scratch=$3
command -v iverilog >/dev/null || { echo "skipped: iverilog not found (Debian package iverilog)"; exit 77; }
here=$source/tests/words
rm -rf "$scratch"
mkdir -p "$scratch/src/fpga" "$scratch/megawizard1" "$scratch/work"
cd "$scratch/work"
# The 128k pairs: every word used, every bit changing somewhere.
"$bin/pairgen" 128k
"$bin/romweave" 128ktgsp
mif=../megawizard1/altmem_rom1.mif
"$bin/romdump" --words "$mif" ../src/fpga/define_memsize.v >rom.hex
[ "$(wc -l <rom.hex)" = 8192 ] || { echo "rom.hex: not 8192 lines"; exit 1; }

same() {
    printf '%s\n' "$2"
    printf '%s\n' "$2" | grep -qx "same words: 8192" || { echo "$1: the words differ"; exit 1; }
}

iverilog -g2005 -o readmemh_tb.vvp -P "readmemh_tb.MIF_FILE=\"$mif\"" "$source/hdl/sample_rom.v" "$here/readmemh_tb.v"
same icarus "$(vvp -n readmemh_tb.vvp)"
if command -v verilator >/dev/null; then
    verilator --binary --timing -Wno-fatal -Wno-lint --top-module readmemh_tb -GMIF_FILE="\"$mif\"" \
        "$source/hdl/sample_rom.v" "$here/readmemh_tb.v" >verilator.log 2>&1 || { cat verilator.log; exit 1; }
    same verilator "$(obj_dir/Vreadmemh_tb)"
else
    echo "verilator not found: Icarus alone loaded the words"
fi

command -v yosys >/dev/null || { echo "skipped: yosys not found (Debian package yosys)"; exit 77; }
yosys -q -p "read_verilog $here/words_rom.v; synth -top words_rom -run :fine; select -assert-count 1 t:\$mem_v2;
             write_verilog -noattr synthesized.v"
iverilog -g2005 -o synthesized_tb.vvp synthesized.v "$here/synthesized_tb.v"
same yosys "$(vvp -n synthesized_tb.vvp)"
