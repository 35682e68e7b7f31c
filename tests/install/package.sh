#!/bin/sh
# Builds the Debian package and checks that it holds the programs, their manual pages,
# the licence and the changelog, the ROM model and its C readers, and names the
# maintainer the build was configured with.
# Usage: package.sh BUILD_DIR SCRATCH_DIR MAINTAINER
set -eu
build=$1
scratch=$2
maintainer=$3
for tool in dpkg-deb file; do
    command -v $tool >/dev/null || { echo "skipped: $tool not found (Debian packages dpkg, file)"; exit 77; }
done
rm -rf "$scratch"
mkdir -p "$scratch"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" > "$scratch/cpack.log" || {
    cat "$scratch/cpack.log"
    exit 1
}
package=$(ls "$scratch"/*.deb)
dpkg-deb -c "$package" | awk '{ print $NF }' > "$scratch/contents"
for file in ./usr/bin/romweave ./usr/bin/sampgen ./usr/bin/pairgen ./usr/bin/romdump ./usr/bin/romplot ./usr/bin/romcheck ./usr/bin/wavtext \
    ./usr/share/man/man1/romweave.1.gz ./usr/share/man/man1/sampgen.1.gz ./usr/share/man/man1/pairgen.1.gz \
    ./usr/share/man/man1/romdump.1.gz ./usr/share/man/man1/romplot.1.gz ./usr/share/man/man1/romcheck.1.gz ./usr/share/man/man1/wavtext.1.gz \
    ./usr/share/doc/romweave/copyright ./usr/share/doc/romweave/changelog.gz ./usr/share/romweave/sample_rom.v \
    ./usr/lib/romweave/verilator/libsample_rom_dpi.a $([ ! -f "$build/hdl/sample_rom.vpi" ] ||
        echo ./usr/lib/romweave/icarus/sample_rom.vpi); do
    grep -qx "$file" "$scratch/contents" || { echo "$(basename "$package") lacks $file"; exit 1; }
done
[ "$(dpkg-deb -f "$package" Maintainer)" = "$maintainer" ] || {
    echo "maintainer: $(dpkg-deb -f "$package" Maintainer), expected $maintainer"
    exit 1
}
echo "$(basename "$package"), maintainer $maintainer:"
cat "$scratch/contents"
