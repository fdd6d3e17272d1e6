#!/usr/bin/env bash
# lintian on the Debian package: it fails on any error or warning. A tag is
# only ever overridden with its reason beside it (cmake/debian/lintian-overrides).
#   tests/package/lintian.sh PACKAGE.deb
set -eu
echo "lintian $1:"
lintian --fail-on error,warning "$1" || { echo "FAIL: lintian reports errors or warnings (above)" >&2; exit 1; }
echo "lintian reports no error and no warning"
