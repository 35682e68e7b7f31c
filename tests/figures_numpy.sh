#!/bin/sh
# romplot --figures against numpy (figures_numpy.py), run by the system's Python, where
# Debian's numpy is, before any other on PATH.
# Usage: figures_numpy.sh ROMPLOT SCRATCH_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
for python in /usr/bin/python3 python3; do
    if command -v "$python" >/dev/null && "$python" -c 'import numpy' 2>/dev/null; then
        exec "$python" "$here/figures_numpy.py" "$@"
    fi
done
echo "skipped: python3 with numpy not found (Debian package python3-numpy)"
exit 77
