#!/usr/bin/env bash
# The tests, N rounds in a row, on two cores that stress-ng keeps busy as well:
# what CI on a small, busy machine makes of them.
#
#   scripts/loaded-rounds.sh dev|asan [N]    ctest --preset PRESET, N rounds (10)
#   scripts/loaded-rounds.sh debian [N]      the Debian package's autopkgtest
#                                            (scripts/debian-package.sh build,
#                                            once, or DEBIAN_OUT built already;
#                                            then test), N rounds (3)
#
# CORES (default 0,1) names the two cores: the tests and two stress-ng
# workers share them. It builds first (with the same cores), then prints each
# round's result and time, and the number of failed rounds; it fails if any
# round failed. Each round's output is kept in build/loaded-rounds/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

what=${1:-}
cores=${CORES:-0,1}
case $what in
dev | asan) rounds=${2:-10} ;;
debian) rounds=${2:-3} ;;
*)
    echo "usage: $0 dev|asan|debian [N]" >&2
    exit 2
    ;;
esac
command -v stress-ng >/dev/null || {
    echo "$0: stress-ng is missing (bash scripts/setup.sh ci-deps installs it)" >&2
    exit 1
}
logs=build/loaded-rounds
mkdir -p "$logs"

pinned() { taskset -c "$cores" "$@"; }
# The build before the rounds, on BUILD_CORES (default: the same cores).
building() { taskset -c "${BUILD_CORES:-$cores}" "$@"; }

case $what in
dev | asan)
    building cmake --preset "$what" >/dev/null
    building cmake --build --preset "$what" -j "${JOBS:-8}"
    ;;
debian)
    # DEBIAN_OUT: a folder that scripts/debian-package.sh build has filled
    # already, tested as it is.
    out=${DEBIAN_OUT:-$logs/debian}
    if [[ -z ${DEBIAN_OUT:-} ]]; then
        rm -rf "$out"
        building bash scripts/debian-package.sh build "$out" >"$logs/debian-build.log" 2>&1 || {
            tail -n 30 "$logs/debian-build.log"
            exit 1
        }
    fi
    ;;
esac

stress-ng --cpu 2 --taskset "$cores" --timeout 6h >/dev/null 2>&1 &
load=$!
trap 'kill "$load" 2>/dev/null || true; wait "$load" 2>/dev/null || true' EXIT
echo "$what: $rounds rounds on cores $cores, with stress-ng --cpu 2 on the same cores"

failed=0
for round in $(seq "$rounds"); do
    log=$logs/$what-$round.log
    began=$(date +%s%N)
    if [[ $what == debian ]]; then
        pinned bash scripts/debian-package.sh test "$out" >"$log" 2>&1 && status=0 || status=$?
    else
        pinned ctest --preset "$what" --output-on-failure >"$log" 2>&1 && status=0 || status=$?
    fi
    took=$((($(date +%s%N) - began) / 1000000))
    if ((status == 0)); then
        result=passed
    else
        result="FAILED ($status)"
        failed=$((failed + 1))
    fi
    summary=$(grep -E "tests passed|tests failed" "$log" | tail -n 1 || true)
    printf '%s round %d: %s in %d.%01d s%s\n' "$what" "$round" "$result" $((took / 1000)) \
        $((took % 1000 / 100)) "${summary:+ ($summary)}"
    if ((status != 0)); then
        grep -E "^FAIL|\*\*\*Failed|Failed  |FAIL " "$log" | head -n 20 || true
    fi
done
echo "$what: $failed of $rounds rounds failed"
((failed == 0))
