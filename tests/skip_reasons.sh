#!/bin/sh
# The reasons that ctest lists after a run are that run's: a run with clang-format
# hidden from PATH lists why the format check was skipped, and the next run, with it
# back, lists none. Both runs are of a test tree of their own in SCRATCH_DIR, made with
# the project's CTestCustom.cmake.in.
# Usage: skip_reasons.sh SOURCE_DIR SCRATCH_DIR
set -eu
source=$1
scratch=$2
command -v clang-format >/dev/null || { echo "skipped: clang-format not found (Debian package clang-format)"; exit 77; }
ctest=$(command -v ctest)
rm -rf "$scratch"
mkdir -p "$scratch/bin"

# Every command of PATH but clang-format, the first of each name. PATH may hold folders
# that are missing, empty or unreadable, as a user's often does: here it does.
mkdir -p "$scratch/empty" "$scratch/unreadable"
chmod 000 "$scratch/unreadable"
for folder in $(echo "$scratch/missing:$scratch/empty:$scratch/unreadable:$PATH:$scratch/empty" | tr ':' ' '); do
    for tool in "$folder"/*; do
        [ -e "$tool" ] || continue  # no match: the pattern itself
        name=$(basename "$tool")
        [ "$name" = clang-format ] || [ -e "$scratch/bin/$name" ] || [ -L "$scratch/bin/$name" ] ||
            ln -s "$tool" "$scratch/bin/$name"
    done
done
chmod 755 "$scratch/unreadable"

log=$scratch/skipped.log
sed "s|@skipped_log@|$log|g; s|@PROJECT_SOURCE_DIR@|$source|g" "$source/tests/CTestCustom.cmake.in" \
    > "$scratch/CTestCustom.cmake"
cat > "$scratch/CTestTestfile.cmake" <<EOT
add_test(format sh $source/scripts/note-skip.sh $log format sh $source/scripts/check-sources.sh format $scratch)
set_tests_properties(format PROPERTIES SKIP_RETURN_CODE 77)
EOT

hidden=$(PATH=$scratch/bin "$ctest" --test-dir "$scratch" 2>&1) || true
printf '%s\n' "$hidden" | grep -q "format: clang-format not found" || {
    echo "with clang-format hidden, the run lists no reason:"
    printf '%s\n' "$hidden"
    exit 1
}
back=$("$ctest" --test-dir "$scratch" 2>&1) || { printf '%s\n' "$back"; exit 1; }
if printf '%s\n' "$back" | grep -q "skipped"; then
    echo "with clang-format back, the run still lists a reason:"
    printf '%s\n' "$back"
    exit 1
fi
echo "the reasons listed are the run's own"
