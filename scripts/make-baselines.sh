#!/usr/bin/env bash
# Makes the window's baseline pictures anew, for a change that means to alter
# the look: every state of test_baselines, under each style, at each
# device-pixel ratio, as the program paints it now. Look at the pictures
# before committing them, and say in the commit why the look changed.
#
#   scripts/make-baselines.sh [BUILD_DIR]     (build/dev by default)
#   scripts/make-baselines.sh web [FOLDER]    the page of the browser build
#                                             (build/web/page by default) in
#                                             headless Chromium, at ratios 1,
#                                             1.25 and 2, into
#                                             tests/baselines/web-qt6.8-narrow1.07.5
#
# The pictures are packed with optipng (`bash scripts/setup.sh test` installs
# it), which keeps every pixel; the test then runs once more against them. It
# lists the pictures with their sizes in bytes.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if ! command -v optipng >/dev/null 2>&1; then
    echo "make-baselines: optipng is not installed (bash scripts/setup.sh test installs it)" >&2
    exit 2
fi

if [[ ${1:-} == web ]]; then
    folder=${2:-build/web/page}
    stamp=$(mktemp)
    trap 'rm -f "$stamp"' EXIT
    TELVO_WRITE_BASELINES=1 /usr/bin/python3 tests/web/web_tests.py -k window_matches "$folder"
    mapfile -t written < <(find tests/baselines -name '*.png' -newer "$stamp" | sort)
    if [[ ${#written[@]} -eq 0 ]]; then
        echo "make-baselines: the test wrote no picture" >&2
        exit 1
    fi
    optipng -quiet -o2 -strip all "${written[@]}"
    /usr/bin/python3 tests/web/web_tests.py -k window_matches -k query "$folder"
    stat -c '%s %n' "${written[@]}"
    exit 0
fi

build=${1:-build/dev}
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake --preset dev
fi
cmake --build "$build" --target test_baselines
# The test writes them into the set of the Qt and the Liberation Sans Narrow
# it finds (tests/baselines/qt6.4-narrow1.07.4 on Debian 12,
# qt6.8-narrow1.07.5 on Debian 13), after removing that set's old pictures;
# the other sets stay as they are.
stamp=$(mktemp)
trap 'rm -f "$stamp"' EXIT
TELVO_WRITE_BASELINES=1 ctest --test-dir "$build" -L baselines --output-on-failure
mapfile -t written < <(find tests/baselines -name '*.png' -newer "$stamp" | sort)
if [[ ${#written[@]} -eq 0 ]]; then
    echo "make-baselines: the test wrote no picture" >&2
    exit 1
fi
# Qt writes more than 256 colours as plain RGB at its highest compression;
# optipng finds smaller encodings of the same pixels.
optipng -quiet -o2 -strip all "${written[@]}"
ctest --test-dir "$build" -L baselines --output-on-failure
stat -c '%s %n' "${written[@]}"
