#!/bin/sh
# The README's install command works after its first command alone, the typical job:
# a new build tree that has built only the typical job installs the programs, their
# manual pages, the ROM model and its C readers.
# Usage: after-typical-job.sh SOURCE_DIR SCRATCH_DIR
set -eu
source=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
cmake -S "$source" -B "$scratch/build" -DBUILD_TESTING=OFF > "$scratch/configure.log"
cmake --build "$scratch/build" --target typical-job > "$scratch/build.log" || { cat "$scratch/build.log"; exit 1; }
DESTDIR="$scratch/stage" cmake --install "$scratch/build" --prefix /usr/local > "$scratch/install.log" || {
    cat "$scratch/install.log"
    exit 1
}
for file in bin/romweave bin/sampgen bin/pairgen bin/romdump bin/romplot bin/romcheck bin/wavtext share/man/man1/romweave.1.gz \
    share/man/man1/sampgen.1.gz share/man/man1/pairgen.1.gz share/man/man1/romdump.1.gz share/man/man1/romplot.1.gz share/man/man1/romcheck.1.gz share/man/man1/wavtext.1.gz \
    share/romweave/sample_rom.v lib/romweave/verilator/libsample_rom_dpi.a \
    $([ ! -f "$scratch/build/hdl/sample_rom.vpi" ] || echo lib/romweave/icarus/sample_rom.vpi); do
    [ -f "$scratch/stage/usr/local/$file" ] || { echo "not installed: $file"; exit 1; }
done
echo "installed after the typical job alone"
