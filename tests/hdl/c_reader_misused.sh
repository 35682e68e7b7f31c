#!/bin/sh
# The C reader used wrong, each with a clear message and a stopped simulation, never a ROM
# of zeros: under Icarus, a design compiled for it run without sample_rom.vpi, and one
# compiled without it run with the module, and a call whose refusal is no reg; under
# Verilator, a design compiled for it without libsample_rom_dpi.a, which does not link.
# Usage: c_reader_misused.sh --simulator icarus|verilator --source SOURCE_DIR
#                            --scratch SCRATCH_DIR --c-reader DIR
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
cp "$hdl/mif/vendor_save.mif" test.mif

# Whether the log has the text, and the run stopped with a status that is not 0.
stopped() {
    cat "$1"
    [ "$2" -ne 0 ] || { echo "$3: the run did not stop"; exit 1; }
    grep -qF "$4" "$1" || { echo "$3: expected: $4"; exit 1; }
    ! grep -qE '^[0-9a-f]+: ' "$1" || { echo "$3: words were read"; exit 1; }
}

case $simulator in
icarus)
    # The compile step makes the same program either way; only the define differs.
    $simulate compile icarus words_tb --c-reader "$reader" "$hdl" with "$source/hdl/sample_rom.v" "$hdl/words_tb.v"
    $simulate compile icarus words_tb "$hdl" without "$source/hdl/sample_rom.v" "$hdl/words_tb.v"
    status=0
    vvp -n with/words_tb.vvp > no_module.log 2>&1 || status=$?
    stopped no_module.log $status "the define without the module" '$sample_rom_read() is not defined'
    status=0
    vvp -n -M "$reader" -m sample_rom without/words_tb.vvp > no_define.log 2>&1 || status=$?
    stopped no_define.log $status "the module without the define" \
        "sample_rom: sample_rom.vpi is loaded, but the design was compiled without SAMPLE_ROM_C_READER"
    # The task's third argument, where the refusal goes, is no reg.
    cat > no_reg_tb.v <<'END'
module no_reg_tb;
    reg [15:0] memory [0:255];
    integer refusal;
    initial $sample_rom_read("test.mif", memory, refusal);
endmodule
END
    iverilog -g2005 -o no_reg_tb.vvp no_reg_tb.v
    status=0
    vvp -n -M "$reader" -m sample_rom no_reg_tb.vvp > no_reg.log 2>&1 || status=$?
    stopped no_reg.log $status "an integer for the refusal" \
        'sample_rom: $sample_rom_read takes MIF_FILE, the memory and a reg for the refusal'
    ;;
verilator)
    command -v verilator >/dev/null || { echo "skipped: verilator not found (Debian package verilator)"; exit 77; }
    status=0
    verilator --binary --timing --timescale 1ns/1ps -DSAMPLE_ROM_C_READER --top-module words_tb -Mdir no_library \
        "$source/hdl/sample_rom.v" "$hdl/words_tb.v" > no_library.log 2>&1 || status=$?
    stopped no_library.log $status "the define without the library" "undefined reference to \`sample_rom_read'"
    ;;
esac
