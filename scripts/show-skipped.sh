#!/bin/sh
# Run by ctest after the tests: the reason of every skipped test, from the test log,
# so that it shows in the console and not only in the log.
# Usage: show-skipped.sh BUILD_DIR
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3 }
    /^skipped: / { reasons[++n] = name ": " substr($0, 10) }
    END {
        if (n == 0) exit
        print "Why tests were skipped:"
        for (i = 1; i <= n; ++i) print "\t" reasons[i]
    }
' "$log"
