#!/bin/sh
# Installs the build as a user would, staged with DESTDIR, and runs the installed
# programs through the typical road in a scratch FPGA project; then checks that the
# manual pages are installed, name the prefix's paths and render without warnings.
# Usage: run.sh BUILD_DIR SCRATCH_DIR
set -eu
build=$1
scratch=$2
rm -rf "$scratch"
sh "$(dirname "$0")/../../scripts/make-project.sh" "$scratch/project"

DESTDIR="$scratch/stage" cmake --install "$build" --prefix /opt/romweave > "$scratch/install.log"
prefix="$scratch/stage/opt/romweave"
for program in romweave sampgen pairgen romdump romplot romcheck wavtext; do
    [ -x "$prefix/bin/$program" ] || { echo "not installed: bin/$program"; exit 1; }
    [ -f "$prefix/share/man/man1/$program.1.gz" ] || { echo "not installed: share/man/man1/$program.1.gz"; exit 1; }
done

[ -f "$prefix/share/romweave/sample_rom.v" ] || { echo "not installed: share/romweave/sample_rom.v"; exit 1; }
[ -f "$prefix/lib/romweave/verilator/libsample_rom_dpi.a" ] ||
    { echo "not installed: lib/romweave/verilator/libsample_rom_dpi.a"; exit 1; }
[ ! -f "$build/hdl/sample_rom.vpi" ] || [ -f "$prefix/lib/romweave/icarus/sample_rom.vpi" ] ||
    { echo "not installed: lib/romweave/icarus/sample_rom.vpi"; exit 1; }
# The manual page's simulation example names the model and the readers where this
# prefix put them.
for path in /opt/romweave/share/romweave/sample_rom.v /opt/romweave/lib/romweave/verilator/libsample_rom_dpi.a \
    /opt/romweave/lib/romweave/icarus/sample_rom.vpi; do
    gzip -dc "$prefix/share/man/man1/romweave.1.gz" | grep -qF " $path" || { echo "romweave.1 does not name $path"; exit 1; }
done

cd "$scratch/project/work"
PATH="$prefix/bin:$PATH"
sampgen 1k
pairgen 128
romweave 128tgsp
romweave 1ktsp
[ "$(cat ../src/fpga/define_memsize.v)" = '`define MEMSIZE_1KSPS' ] || { echo "wrong define file"; exit 1; }
[ "$(grep -c ' :   ' ../megawizard1/altmem_rom1.mif)" = 65 ] || { echo "wrong ROM image"; exit 1; }

if command -v groff >/dev/null; then
    for program in romweave sampgen pairgen romdump romplot romcheck wavtext; do
        warnings=$(gzip -dc "$prefix/share/man/man1/$program.1.gz" | groff -ww -z -man -t 2>&1)
        [ -z "$warnings" ] || { echo "$program.1: $warnings"; exit 1; }
    done
fi
echo "installed and ran: $(ls "$prefix/bin" | tr '\n' ' ')"
