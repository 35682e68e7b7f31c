#!/bin/sh
# Runs a test script and, when it skips (status 77, a line "skipped: REASON"), notes
# "NAME: REASON" in LOG for the list that ctest prints after the run.
# Usage: note-skip.sh LOG NAME COMMAND...
log=$1
name=$2
shift 2
out=$("$@" 2>&1)
status=$?
[ -z "$out" ] || printf '%s\n' "$out"
[ $status -ne 77 ] || printf '%s\n' "$out" | sed -n "s/^skipped: /$name: /p" >> "$log"
exit $status
