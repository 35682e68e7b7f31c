#!/bin/sh
# Every manual page within 80 columns, as man shows it on a terminal of 80.
# Usage: man_width.sh SOURCE_DIR
set -eu
command -v man >/dev/null || { echo "skipped: man not found (Debian package man-db)"; exit 77; }
status=0
for page in "$1"/man/*.1; do
    wide=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man -l "$page" 2>/dev/null | awk 'length > 80')
    [ -z "$wide" ] || { echo "$(basename "$page") runs past 80 columns:"; echo "$wide"; status=1; }
done
[ $status -eq 0 ] && echo "every page within 80 columns"
exit $status
