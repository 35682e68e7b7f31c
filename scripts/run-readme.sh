#!/bin/sh
# Runs the README's command blocks marked "<!-- ci: run -->", as written, in order, in one
# shell, each from the top of the checkout, with HOME in a scratch folder: what they
# install or make in ~ goes there.
set -eu
cd "$(dirname "$0")/.."
script=$(mktemp)
awk -v top="$(pwd)" '
    /^<!-- ci: run -->$/ { marked = 1; next }
    marked && /^```/ { if (inside) { marked = 0; inside = 0 } else { inside = 1; print "cd \"" top "\"" } next }
    marked && inside { print }
' README.md > "$script"
echo "README commands:"
cat "$script"
HOME=$(mktemp -d)
export HOME
sh -eux "$script"
