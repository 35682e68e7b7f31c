#!/bin/sh
# Compiles a Verilog test bench with one of the two open-source simulators, or runs one
# so compiled in the current folder.
# Usage: simulate.sh compile icarus|verilator TOP INCLUDE_DIR OUT_DIR [NAME=VALUE...] SOURCE...
#        simulate.sh run icarus|verilator TOP OUT_DIR [PLUSARG...]
# NAME=VALUE sets a parameter of TOP. Verilator is given a default time unit for the
# files that set none, as it must be where another file sets one.
# Exits 77 (skipped) where the simulator is not installed.
set -eu
step=$1
simulator=$2
top=$3
case $simulator in
icarus)
    for tool in iverilog vvp; do
        command -v $tool >/dev/null || { echo "skipped: $tool not found (Debian package iverilog)"; exit 77; }
    done
    ;;
verilator)
    command -v verilator >/dev/null || { echo "skipped: verilator not found (Debian package verilator)"; exit 77; }
    ;;
*)
    echo "unknown simulator $simulator"
    exit 2
    ;;
esac

if [ "$step" = compile ]; then
    mkdir -p "$5"
    out=$(cd "$5" && pwd)
    include=$4
    shift 5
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
    iverilog -g2012 -Wall -I "$include" -s "$top" $(for p in $parameters; do echo "-P$top.$p"; done) \
        -o "$out/$top.vvp" "$@"
    ;;
compile-verilator)
    verilator --binary --timing --timescale 1ns/1ps -Wall -Wno-DECLFILENAME -I"$include" --top-module "$top" \
        $(for p in $parameters; do echo "-G$p"; done) -Mdir "$out" -o "$top" "$@" > "$out/verilator.log" 2>&1 || {
        cat "$out/verilator.log"
        exit 1
    }
    ;;
run-icarus)
    out=$4
    shift 4
    vvp -n "$out/$top.vvp" "$@"
    ;;
run-verilator)
    out=$4
    shift 4
    # No core file when the model stops on $fatal, which Verilator ends by abort().
    ulimit -c 0
    "$out/$top" "$@"
    ;;
esac
