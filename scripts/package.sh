#!/usr/bin/env bash
# Makes the packages of a build folder with cpack, under umask 022, in UTC and
# the C locale, so that the same commit gives the same bytes whatever the shell
# that runs it has set. The build folder is brought up to date first. (The packages' time, SOURCE_DATE_EPOCH, comes from the
# source: cmake/SourceDateEpoch.cmake.)
#
#   scripts/package.sh BUILD_DIR [CPACK ARGUMENTS...]
#   scripts/package.sh build/release -G DEB
#   scripts/package.sh build/windows              # the zip and the installer
set -euo pipefail

if [[ $# -lt 1 || ! -f $1/CPackConfig.cmake ]]; then
    echo "usage: $0 BUILD_DIR [CPACK ARGUMENTS...] (a configured build folder)" >&2
    exit 2
fi
build=$1
shift
umask 022
export TZ=UTC LC_ALL=C.UTF-8
# cpack packs what is built; the build first brings it up to date.
cmake --build "$build"
cd "$build"
exec cpack "$@"
