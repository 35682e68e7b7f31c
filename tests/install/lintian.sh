#!/bin/sh
# The Debian package that the package test made passes lintian: no error, no warning.
# Usage: lintian.sh PACKAGE_SCRATCH_DIR
set -eu
command -v lintian >/dev/null || { echo "skipped: lintian not found (Debian package lintian)"; exit 77; }
package=$(ls "$1"/*.deb)
status=0
tags=$(lintian --fail-on error,warning --info "$package" 2>&1) || status=$?
echo "$tags" | grep -v 'running with root privileges' || true
[ $status -eq 0 ] || exit 1
echo "lintian: no error or warning on $(basename "$package")"
