#!/bin/sh
# Run by ctest after the tests: why each test of this run was skipped, as the tests
# noted it in LOG (which ctest removed before the run), so that it shows in the
# console and not only in the test log.
# Usage: show-skipped.sh LOG
[ -s "$1" ] || exit 0
echo "Why tests were skipped:"
sort "$1" | sed 's/^/\t/'
