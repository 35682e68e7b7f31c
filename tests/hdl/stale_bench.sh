#!/bin/sh
# A bench compiled again after the C reader changed is linked anew, never left linked
# with the old reader: Verilator's make does not know the bench depends on
# libsample_rom_dpi.a. The reader's edit is its library dated anew; the bench left from
# before is one that only says so, newer than anything make compares it with.
# Usage: stale_bench.sh --source SOURCE_DIR --scratch SCRATCH_DIR --c-reader DIR
set -eu
while [ $# -gt 0 ]; do
    case $1 in
    --source) source=$2 ;;
    --scratch) scratch=$2 ;;
    --c-reader) reader=$2 ;;
    *) echo "unknown argument $1"; exit 2 ;;
    esac
    shift 2
done
command -v verilator >/dev/null || { echo "skipped: verilator not found (Debian package verilator)"; exit 77; }
[ -f "$reader/libsample_rom_dpi.a" ] || { echo "skipped: libsample_rom_dpi.a not built"; exit 77; }
rm -rf "$scratch"
mkdir -p "$scratch/reader"
cd "$scratch"
cp "$reader/libsample_rom_dpi.a" reader/
compile() {
    sh "$source/tests/hdl/simulate.sh" compile verilator words_tb --c-reader reader "$source/tests/hdl" bench \
        WIDTH=16 DEPTH=256 "$source/hdl/sample_rom.v" "$source/tests/hdl/words_tb.v"
}
compile
printf '#!/bin/sh\necho the bench of the old reader\n' > bench/words_tb
touch reader/libsample_rom_dpi.a
compile
if grep -q "the bench of the old reader" bench/words_tb; then
    echo "the bench was not linked anew with the changed reader"
    exit 1
fi
