#!/bin/sh
# Compiles a Verilog test bench with one of the two open-source simulators, or runs one
# so compiled in the current folder.
# Usage: simulate.sh compile icarus|verilator TOP [--c-reader DIR] INCLUDE_DIR OUT_DIR [NAME=VALUE...] SOURCE...
#        simulate.sh run icarus|verilator TOP [--c-reader DIR] OUT_DIR [PLUSARG...]
# NAME=VALUE sets a parameter of TOP. Verilator is given a default time unit for the
# files that set none, as it must be where another file sets one. With --c-reader, the
# sample_rom model loads its MIF with the C reader built in DIR: SAMPLE_ROM_C_READER is
# defined, and the simulator is given sample_rom.vpi or libsample_rom_dpi.a.
# Exits 77 (skipped) where the simulator, or the C reader for it, is not there.
set -eu
step=$1
simulator=$2
top=$3
shift 3
reader=
if [ "${1-}" = --c-reader ]; then
    reader=$(cd "$2" && pwd)
    shift 2
fi
case $simulator in
icarus)
    for tool in iverilog vvp; do
        command -v $tool >/dev/null || { echo "skipped: $tool not found (Debian package iverilog)"; exit 77; }
    done
    built=$reader/sample_rom.vpi
    ;;
verilator)
    command -v verilator >/dev/null || { echo "skipped: verilator not found (Debian package verilator)"; exit 77; }
    built=$reader/libsample_rom_dpi.a
    ;;
*)
    echo "unknown simulator $simulator"
    exit 2
    ;;
esac
# (The build makes sample_rom.vpi only where it finds Icarus Verilog's vpi_user.h.)
[ -z "$reader" ] || [ -f "$built" ] || { echo "skipped: ${built##*/} not built"; exit 77; }
c_reader=
[ -z "$reader" ] || c_reader=-DSAMPLE_ROM_C_READER

if [ "$step" = compile ]; then
    # Verilator's make does not know that the bench links libsample_rom_dpi.a: a bench
    # left from before would stay linked with the old reader. Each compile starts anew.
    [ "$simulator" != verilator ] || rm -rf "$2"
    mkdir -p "$2"
    out=$(cd "$2" && pwd)
    include=$1
    shift 2
    parameters=
    while [ $# -gt 0 ]; do
        case $1 in
        *=*) parameters="$parameters $1" ;;
        *) break ;;
        esac
        shift
    done
fi
case $step-$simulator in
compile-icarus)
    iverilog -g2012 -Wall $c_reader -I "$include" -s "$top" $(for p in $parameters; do echo "-P$top.$p"; done) \
        -o "$out/$top.vvp" "$@"
    ;;
compile-verilator)
    [ -z "$reader" ] || set -- "$@" "$built"
    verilator --binary --timing --timescale 1ns/1ps -Wall -Wno-DECLFILENAME $c_reader -I"$include" \
        --top-module "$top" $(for p in $parameters; do echo "-G$p"; done) -Mdir "$out" -o "$top" "$@" \
        > "$out/verilator.log" 2>&1 || {
        cat "$out/verilator.log"
        exit 1
    }
    ;;
run-icarus)
    out=$1
    shift
    if [ -n "$reader" ]; then
        vvp -n -M "$reader" -m sample_rom "$out/$top.vvp" "$@"
    else
        vvp -n "$out/$top.vvp" "$@"
    fi
    ;;
run-verilator)
    out=$1
    shift
    # No core file when the model stops on $fatal, which Verilator ends by abort().
    ulimit -c 0
    "$out/$top" "$@"
    ;;
esac
