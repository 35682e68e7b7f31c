#!/bin/sh
# The sources as .clang-format lays them out, and clean under the checks of .clang-tidy.
# Usage: check-sources.sh format|tidy BUILD_DIR (a build with compile_commands.json)
# Exits 77 (skipped) where the tool is not installed.
set -eu
cd "$(dirname "$0")/.."
files=$(find converter generators lib tests -name '*.cpp' -o -name '*.hpp' | sort)
case $1 in
format)
    command -v clang-format >/dev/null || { echo "skipped: clang-format not found"; exit 77; }
    clang-format --dry-run -Werror $files
    ;;
tidy)
    command -v run-clang-tidy >/dev/null || { echo "skipped: run-clang-tidy not found"; exit 77; }
    run-clang-tidy -quiet -p "$2" $(echo "$files" | grep '\.cpp$') > "$2/clang-tidy.log" 2>&1 || {
        grep -E 'warning:|error:' -A3 "$2/clang-tidy.log"
        exit 1
    }
    ;;
esac
echo "clean: $1"
