#!/bin/sh
# A logic analyzer's capture: sigrok-cli turns a binary capture of 16 pins into its VCD
# (1-bit channels named 0 to 15, one sample a time unit), and romcheck reads it with
# --every: the ROM in order, then with two pins swapped, then through a pipe.
# Usage: logic_analyzer.sh BIN_DIR SCRATCH_DIR
set -eu
bin=$1
scratch=$2
command -v sigrok-cli >/dev/null || { echo "skipped: sigrok-cli not found (Debian package sigrok-cli)"; exit 77; }
command -v perl >/dev/null || { echo "skipped: perl not found (Debian package perl-base)"; exit 77; }
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
"$bin/sampgen" 2k
# 3000 samples from ROM sample 100, the ROM in its loop; little-endian, as sigrok reads them.
capture() {
    perl -e 'my @s = map { hex } split /\s+/, join "", <STDIN>;
             for my $k (0 .. 2999) { my $v = $s[(100 + $k) % @s]; $v = eval $ARGV[0]; print pack("v", $v) }' \
        "$1" <2ktsp.txt >capture.bin
    # As it comes: sigrok-cli 0.7.2 puts its "META samplerate" line before the VCD's first.
    sigrok-cli -I binary:numchannels=16:samplerate=1000000 -i capture.bin -O vcd >/dev/null -o capture.vcd
}
pins=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15

capture '$v'
"$bin/romcheck" --signal $pins --every 1 2ktsp.txt capture.vcd 2>said | tee found
grep -qx "the capture is the ROM in order: 3000 samples from ROM sample 100" found
# The META line, where this sigrok-cli writes one, is passed over and said.
! grep -q '^META ' capture.vcd ||
    grep -q '^capture.vcd:1: warning: 1 line before the VCD passed over, the first: META samplerate' said

capture '($v & ~0x0300) | (($v >> 8 & 1) << 9) | (($v >> 9 & 1) << 8)'
status=0
"$bin/romcheck" --signal $pins --every 1 2ktsp.txt capture.vcd >found || status=$?
cat found
[ $status = 1 ] || { echo "exit status $status, not 1"; exit 1; }
grep -qx "capture bit 8 carries ROM bit 9" found
grep -qx "capture bit 9 carries ROM bit 8" found

# Through a pipe, as the README shows it: standard input, a VCD by --vcd.
capture '$v'
sigrok-cli -I binary:numchannels=16:samplerate=1000000 -i capture.bin -O vcd |
    "$bin/romcheck" --vcd --signal $pins --every 1 2ktsp.txt - 2>said | tee found
grep -qx "the capture is the ROM in order: 3000 samples from ROM sample 100" found
! grep -q '^META ' capture.vcd ||
    grep -q '^(standard input):1: warning: 1 line before the VCD passed over' said
