#!/usr/bin/env bash
# Checks every tracked C++ file against the project's .clang-format and prints
# what would change; fails when anything would.
#
#   scripts/check-format.sh
#
# The project's format is what Debian 12's clang-format, version 14, makes of
# .clang-format (`bash scripts/setup.sh ci-deps` installs it); other versions
# lay some code out differently (Debian 13's clang-format 19 among them),
# so the check runs with version 14 only: CLANG_FORMAT if set, else
# clang-format-14, else clang-format; with another version it stops, and
# changes and checks nothing. CI runs it on its Debian 12 machine.
# To reformat a file: clang-format -i FILE.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

if [[ -n ${CLANG_FORMAT:-} ]]; then
    clang_format=$CLANG_FORMAT
elif command -v clang-format-14 >/dev/null 2>&1; then
    clang_format=clang-format-14
else
    clang_format=clang-format
fi
if ! command -v "$clang_format" >/dev/null 2>&1; then
    echo "check-format: $clang_format is not installed (bash scripts/setup.sh ci-deps installs it)" >&2
    exit 2
fi
version=$("$clang_format" --version)
if [[ $version != *" version 14."* ]]; then
    echo "check-format: $version is not version 14, the project's (Debian 12's clang-format);" \
        "set CLANG_FORMAT to a clang-format 14, or check on Debian 12" >&2
    exit 2
fi

formatted=$(mktemp)
trap 'rm -f "$formatted"' EXIT
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [[ ${#files[@]} -eq 0 ]]; then
    echo "check-format: git lists no C++ files here; run it in a clone of the project" >&2
    exit 2
fi
different=0
for file in "${files[@]}"; do
    if ! "$clang_format" --style=file "$file" >"$formatted"; then
        echo "check-format: $clang_format failed on $file" >&2
        exit 2
    fi
    if ! diff -u --label "$file" --label "$file (formatted)" "$file" "$formatted"; then
        different=$((different + 1))
    fi
done

# Qt 6.8's QTRY_* macros narrow their std::chrono timeout to int, which the
# dev preset's -Wconversion fails on Debian 13 and not on Debian 12, where
# this check runs: the tests wait with eventually() (tests/support.h).
if used=$(git grep -n -E '\bQTRY_[A-Z_]+\(' -- '*.cpp' '*.h'); then
    echo "$used"
    echo "check-format: QTRY_* does not build under Qt 6.8 with warnings as errors;" \
        "wait with eventually() from tests/support.h" >&2
    exit 1
fi

if [[ $different -gt 0 ]]; then
    echo "check-format: $different of ${#files[@]} files differ from .clang-format;" \
        "clang-format -i FILE reformats one" >&2
    exit 1
fi
echo "check-format: all ${#files[@]} C++ files match .clang-format"
