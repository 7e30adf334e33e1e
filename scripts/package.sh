#!/usr/bin/env bash
# Brings a build folder up to date and makes its packages with cpack: cpack
# packs what is built, so a package made by cpack alone may hold files of an
# older build. Everything else that could make two packages of one commit
# differ (the time, the time zone, the order of the files and their modes) the
# packaging itself fixes (cmake/packaging.cmake), whatever the shell has set.
#
#   scripts/package.sh BUILD_DIR [CPACK ARGUMENTS...]
#   scripts/package.sh build/release -G DEB       # the Debian package
#   scripts/package.sh build/windows              # the zip and the installer
set -euo pipefail

if [[ $# -lt 1 || ! -f $1/CPackConfig.cmake ]]; then
    echo "usage: $0 BUILD_DIR [CPACK ARGUMENTS...] (a configured build folder)" >&2
    exit 2
fi
build=$1
shift
cmake --build "$build"
cd "$build"
exec cpack "$@"
