#!/bin/sh
# The ROM model's load of three MIFs, against $readmemh of the same words, under Icarus
# Verilog and Verilator, as the median ratio of paired runs of the whole simulation:
# romweave's 128k image (8192 words of 256 bits), a 65536 x 16 MIF as a memory editor
# saves it (one value a line, addresses in decimal) and a 1024 x 32 one. With the C
# reader built in READER_DIR, and with the Verilog reader; beside the latter, the floor
# of any reader written in Verilog: reading the MIF's lines with $fgets and nothing
# more. Then the peak resident memory of the C reader's load and of $readmemh's. Run in
# a folder of its own.
# Usage: load-model.sh SOURCE_DIR PAIRED ROM_IMAGE READER_DIR
set -eu
source=$(cd "$1" && pwd)
paired=$2
reader=$(cd "$4" && pwd)
model=$source/hdl/sample_rom.v
peak_kib() {
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}

# The words of a MIF of one entry a line, one a line, for $readmemh.
sed -n 's/^[ \t]*[0-9a-fA-F]*[ \t]*:[ \t]*\([0-9a-fA-F]*\);\r*$/\1/p' "$3" > rom128k.hex
cp "$3" rom128k.mif
# A memory editor's save: decimal addresses, values without leading zeros.
awk 'BEGIN {
    print "-- Generated Memory Initialization File (.mif)\n\nWIDTH=16;\nDEPTH=65536;\n" > "editor16.mif"
    print "ADDRESS_RADIX=UNS;\nDATA_RADIX=HEX;\n\nCONTENT BEGIN" > "editor16.mif"
    v = 12345
    for (a = 0; a < 65536; a++) {
        v = (v * 75 + 74) % 65537 % 65536
        printf "\t%-4d :   %X;\n", a, v > "editor16.mif"
        printf "%04x\n", v > "editor16.hex"
    }
    print "END;" > "editor16.mif"
}'
awk 'BEGIN {
    print "WIDTH=32;\nDEPTH=1024;\n\nADDRESS_RADIX=HEX;\nDATA_RADIX=HEX;\n\nCONTENT BEGIN" > "words32.mif"
    v = 1
    for (a = 0; a < 1024; a++) {
        v = (v * 69069 + 1) % 4294967296
        printf "  %03x : %08x;\n", a, v > "words32.mif"
        printf "%08x\n", v > "words32.hex"
    }
    print "END;" > "words32.mif"
}'

for shape in "rom128k 256 8192" "editor16 16 65536" "words32 32 1024"; do
    set -- $shape
    if command -v iverilog >/dev/null; then
        iverilog -g2012 -o "$1-mif.vvp" -Pload_mif.WIDTH="$2" -Pload_mif.DEPTH="$3" \
            -Pload_mif.MIF_FILE=\""$1.mif"\" "$source/bench/load_mif.v" "$model"
        iverilog -g2012 -o "$1-hex.vvp" -Pload_readmemh.WIDTH="$2" -Pload_readmemh.DEPTH="$3" \
            -Pload_readmemh.HEX_FILE=\""$1.hex"\" "$source/bench/load_readmemh.v"
        iverilog -g2012 -o "$1-lines.vvp" -Pread_lines.TEXT_FILE=\""$1.mif"\" "$source/bench/read_lines.v"
        iverilog -g2012 -DSAMPLE_ROM_C_READER -o "$1-c.vvp" -Pload_mif.WIDTH="$2" -Pload_mif.DEPTH="$3" \
            -Pload_mif.MIF_FILE=\""$1.mif"\" "$source/bench/load_mif.v" "$model"
        echo "sample_rom load of $1 ($2 x $3) against \$readmemh, vvp, C reader: $("$paired" 40 \
            vvp -n -M "$reader" -m sample_rom "$1-c.vvp" ::: vvp -n "$1-hex.vvp")"
        echo "peak resident memory, vvp: C reader $(peak_kib vvp -n -M "$reader" -m sample_rom "$1-c.vvp") KiB," \
            "\$readmemh $(peak_kib vvp -n "$1-hex.vvp") KiB"
        echo "sample_rom load of $1 ($2 x $3) against \$readmemh, vvp, Verilog reader: $("$paired" 5 \
            vvp -n "$1-mif.vvp" ::: vvp -n "$1-hex.vvp")"
        echo "\$fgets of the lines of $1 against \$readmemh, vvp: $("$paired" 5 \
            vvp -n "$1-lines.vvp" ::: vvp -n "$1-hex.vvp")"
    else
        echo "iverilog not found (Debian package iverilog): no load under Icarus"
    fi
    if command -v verilator >/dev/null; then
        verilator --binary -Wno-fatal -GWIDTH="$2" -GDEPTH="$3" -GMIF_FILE=\""$1.mif"\" -Mdir "$1-mif" \
            --top-module load_mif "$source/bench/load_mif.v" "$model" >/dev/null
        verilator --binary -Wno-fatal -GWIDTH="$2" -GDEPTH="$3" -GHEX_FILE=\""$1.hex"\" -Mdir "$1-hex" \
            --top-module load_readmemh "$source/bench/load_readmemh.v" >/dev/null
        verilator --binary -Wno-fatal -GTEXT_FILE=\""$1.mif"\" -Mdir "$1-lines" --top-module read_lines \
            "$source/bench/read_lines.v" >/dev/null
        verilator --binary -Wno-fatal -DSAMPLE_ROM_C_READER -GWIDTH="$2" -GDEPTH="$3" -GMIF_FILE=\""$1.mif"\" \
            -Mdir "$1-c" --top-module load_mif "$source/bench/load_mif.v" "$model" "$reader/libsample_rom_dpi.a" >/dev/null
        echo "sample_rom load of $1 ($2 x $3) against \$readmemh, Verilator, C reader: $("$paired" 40 \
            "$1-c/Vload_mif" ::: "$1-hex/Vload_readmemh")"
        echo "peak resident memory, Verilator: C reader $(peak_kib "$1-c/Vload_mif") KiB," \
            "\$readmemh $(peak_kib "$1-hex/Vload_readmemh") KiB"
        echo "sample_rom load of $1 ($2 x $3) against \$readmemh, Verilator, Verilog reader: $("$paired" 5 \
            "$1-mif/Vload_mif" ::: "$1-hex/Vload_readmemh")"
        echo "\$fgets of the lines of $1 against \$readmemh, Verilator: $("$paired" 5 \
            "$1-lines/Vread_lines" ::: "$1-hex/Vload_readmemh")"
    else
        echo "verilator not found (Debian package verilator): no load under Verilator"
    fi
done
