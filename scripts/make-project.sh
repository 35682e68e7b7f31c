#!/bin/sh
# Makes DIR a new, empty FPGA project as the programs expect one: src/fpga and
# megawizard1, and the working folder work beside them. What DIR held goes.
# Usage: make-project.sh DIR
set -eu
rm -rf "$1"
mkdir -p "$1/src/fpga" "$1/megawizard1" "$1/work"
