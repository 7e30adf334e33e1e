#!/usr/bin/env bash
# Builds the release preset and runs the benchmark, headless.
#
#   scripts/bench.sh           the full run, as quoted in the README
#   scripts/bench.sh --quick   few repetitions; a missed goal is reported in the
#                              table but does not fail, only a broken build or a
#                              bench that cannot measure does
#
# The machine the quick run meets in CI is shared and noisy, so only the full
# run's verdict counts.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

quick=0
for argument in "$@"; do
    case "$argument" in
    --quick) quick=1 ;;
    *)
        echo "usage: $0 [--quick]" >&2
        exit 2
        ;;
    esac
done

cmake --preset release >&2
cmake --build --preset release --target torres-bench >&2

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
    XDG_RUNTIME_DIR="$(mktemp -d)"
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

bench=./build/release/bench/torres-bench
status=0
if [[ $quick -eq 0 ]]; then
    "$bench" || status=$?
    exit "$status"
fi

"$bench" --quick || status=$?
# 1 is a missed goal; anything else is a crash or a figure that could not be taken.
if [[ $status -eq 1 ]]; then
    echo "bench: a goal was missed in the quick run; not a failure here"
    exit 0
fi
exit "$status"
