#!/bin/sh
# The typical job: a 1k ramp generated and converted in a scratch FPGA project.
# Usage: typical-job.sh BIN_DIR PROJECT_DIR (PROJECT_DIR is made anew).
set -eu
bin=$(cd "$1" && pwd)
project=$2

sh "$(dirname "$0")/make-project.sh" "$project"
cd "$project/work"
"$bin/sampgen" 1k
"$bin/romweave" 1ktsp
work=$(pwd)
cd ..
project=$(pwd)

echo "pattern:    $work/1ktsp.txt ($(wc -w < "$work/1ktsp.txt") numbers)"
echo "define:     $project/src/fpga/define_memsize.v"
sed 's/^/    /' src/fpga/define_memsize.v
echo "ROM image:  $project/megawizard1/altmem_rom1.mif ($(wc -l < megawizard1/altmem_rom1.mif) lines), first lines:"
head -n 10 megawizard1/altmem_rom1.mif | sed 's/^/    /'
"$bin/romplot" megawizard1/altmem_rom1.mif src/fpga/define_memsize.v > rom.svg
echo "picture:    $project/rom.svg (romplot: the ROM's waveform, for a web browser)"
