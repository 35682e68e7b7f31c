#!/bin/sh
# The sources as .clang-format lays them out, and clean under the checks of .clang-tidy.
# And the test names short enough that ctest's lines fit 80 columns.
# And the ROM model clean under Verilator's lint, for its default size and a small one,
# and compiled by Icarus as Verilog-2005, with either reader.
# Usage: check-sources.sh format|tidy|names|model BUILD_DIR (a build with compile_commands.json)
# Exits 77 (skipped) where the tool is not installed.
set -eu
cd "$(dirname "$0")/.."
# Every C++ source git tracks, or would (a new file not ignored); where git can't tell
# (no .git, or a checkout another user owns), every one in the tree but the build
# folders'.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.hpp' | sort)
else
    files=$(find . -type d \( -name .git -o -name 'build*' \) -prune -o \( -name '*.cpp' -o -name '*.hpp' \) -print |
        sed 's|^\./||' | sort)
fi
case $1 in
format)
    command -v clang-format >/dev/null || { echo "skipped: clang-format not found (Debian package clang-format)"; exit 77; }
    clang-format --dry-run -Werror $files
    ;;
tidy)
    for tool in clang-tidy run-clang-tidy; do
        command -v $tool >/dev/null || { echo "skipped: $tool not found (Debian package clang-tidy)"; exit 77; }
    done
    run-clang-tidy -quiet -p "$2" $(echo "$files" | grep '\.cpp$') > "$2/clang-tidy.log" 2>&1 || {
        grep -E 'warning:|error:' -A3 "$2/clang-tidy.log"
        exit 1
    }
    ;;
names)
    # "NNN/NNN Test #NNN: " before a name, " ...   Passed    0.01 sec" after it. The
    # names as the build declared them: "ctest -N" would run the tree's pre-test
    # command, which clears the notes of skipped tests of the run this check is part of.
    long=$(find "$2/tests" -name CTestTestfile.cmake -o -name '*_tests.cmake' | xargs grep -ho 'add_test( *\[=\[[^]]*\]=\]' |
        sed 's/^add_test( *\[=\[//; s/\]=\]$//' | awk 'length($0) > 36')
    [ -z "$long" ] || { echo "longer than 36 columns:"; echo "$long"; exit 1; }
    ;;
model)
    command -v verilator >/dev/null || { echo "skipped: verilator not found (Debian package verilator)"; exit 77; }
    for reader in "" -DSAMPLE_ROM_C_READER; do
        verilator --lint-only -Wall $reader hdl/sample_rom.v
        verilator --lint-only -Wall $reader -GWIDTH=16 -GDEPTH=256 hdl/sample_rom.v
        # (Into the build tree: iverilog makes its output executable, which would be
        # /dev/null's mode changed for every user.)
        ! command -v iverilog >/dev/null || iverilog -g2005 $reader -o "$2/sample_rom-2005.vvp" hdl/sample_rom.v
    done
    ;;
esac
echo "clean: $1"
