#!/bin/sh
# GHDL's dump of a VHDL bench: the bus U, then X through reset, then a ramp; beside it an
# enumerated signal (which GHDL leaves out with a comment) and a real. romcheck passes
# over the points before the bus is known, and says how many; a real named is refused.
# Usage: vhdl_capture.sh SOURCE_DIR BIN_DIR SCRATCH_DIR
set -eu
source=$1
bin=$2
scratch=$3
command -v ghdl >/dev/null || { echo "skipped: ghdl not found (Debian package ghdl)"; exit 77; }
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
"$bin/sampgen" 1k
ghdl -a "$source/tests/romcheck/dac_tb.vhd"
ghdl -e dac_tb
ghdl -r dac_tb --vcd=dac.vcd --stop-time=10us 2>ghdl.log || { cat ghdl.log; exit 1; }
grep -q '^bUUUUUUUUUUUUUUUU ' dac.vcd

"$bin/romcheck" --signal dac --clock clk 1ktsp.txt dac.vcd | tee found
grep -qx "the capture is the ROM in order: 995 samples from ROM sample 0" found
grep -qx "the capture begins after 5 sampling points passed over, where the bus was not all 0s and 1s" found
"$bin/romcheck" --json --signal dac --clock clk 1ktsp.txt dac.vcd | grep -qx '  "skipped": 5,'

# From 100 ns on (GHDL's time is in fs): the edges at 105 ns and after.
"$bin/romcheck" --signal dac --clock clk --from 100000000 1ktsp.txt dac.vcd | tee found
grep -qx "the capture is the ROM in order: 990 samples from ROM sample 5" found

status=0
"$bin/romcheck" --signal level --clock clk 1ktsp.txt dac.vcd 2>said || status=$?
cat said
[ $status = 2 ] || { echo "exit status $status, not 2"; exit 1; }
grep -q ': level is a real variable, not a bus$' said

# GHDL's own waveform is no VCD: refused at once, with the way to one.
ghdl -r dac_tb --wave=dac.ghw --stop-time=1us 2>ghdl.log || { cat ghdl.log; exit 1; }
status=0
"$bin/romcheck" --signal dac --clock clk 1ktsp.txt dac.ghw 2>said || status=$?
cat said
[ $status = 2 ] || { echo "exit status $status, not 2"; exit 1; }
grep -qxF "romcheck: dac.ghw is a GHDL waveform (GHW), not a VCD: ghdl -r with --vcd=FILE writes one" said
