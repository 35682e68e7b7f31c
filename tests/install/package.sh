#!/bin/sh
# Builds the Debian package and checks that it holds the programs and their manual pages.
# Usage: package.sh BUILD_DIR SCRATCH_DIR
set -eu
build=$1
scratch=$2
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
for file in ./usr/bin/romweave ./usr/bin/sampgen ./usr/bin/pairgen \
    ./usr/share/man/man1/romweave.1.gz ./usr/share/man/man1/sampgen.1.gz ./usr/share/man/man1/pairgen.1.gz; do
    grep -qx "$file" "$scratch/contents" || { echo "$(basename "$package") lacks $file"; exit 1; }
done
echo "$(basename "$package"):"
cat "$scratch/contents"
