#!/usr/bin/env bash
# Compares the packages of two builds of one commit, byte for byte: each
# package in FIRST_DIR against the one of the same name in SECOND_DIR. Any
# difference fails, with diffoscope's account of it (Debian's
# diffoscope-minimal), cut short at 200 kB.
#
#   scripts/compare-packages.sh FIRST_DIR SECOND_DIR PATTERN...
#   scripts/compare-packages.sh build/release /tmp/x/release 'torres-de-telvo_*.deb'
set -euo pipefail

if [[ $# -lt 3 ]]; then
    echo "usage: $0 FIRST_DIR SECOND_DIR PATTERN..." >&2
    exit 2
fi
first=$1
second=$2
shift 2
status=0
for pattern in "$@"; do
    matches=("$first"/$pattern)
    [[ -f ${matches[0]} ]] || { echo "compare: no $pattern in $first" >&2; exit 1; }
    for package in "${matches[@]}"; do
        name=$(basename "$package")
        other=$second/$name
        [[ -f $other ]] || { echo "compare: $second has no $name" >&2; status=1; continue; }
        if cmp -s "$package" "$other"; then
            echo "compare: $name is the same in both builds, sha256 $(sha256sum <"$package" | cut -d' ' -f1)"
        else
            echo "compare: $name DIFFERS between $first and $second:" >&2
            sha256sum "$package" "$other" >&2
            diffoscope --text - --text-color never --max-text-report-size 200000 \
                "$package" "$other" >&2 || true
            status=1
        fi
    done
done
exit $status
