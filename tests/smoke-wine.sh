#!/usr/bin/env bash
# Runs the real Windows program under Wine at 120 dots per inch, finds its
# window by its title, checks that its client area is the 764 x 347 pixels
# that its twips make at that density (within one: the window has 348 rows),
# presses "Inici", waits to see a disc move, presses "Fi" and checks that the
# program ends by itself with status 0.
#
#   smoke-wine.sh LAUNCHER... PROGRAM.exe [ARGUMENT...]
#
# LAUNCHER is the build's wine-run.sh, or plain `wine` for an unpacked or
# installed copy that must find its DLLs by itself. ARGUMENTs go to the
# program, which ignores them: with -reverse or -stylesheet FILE (the red one
# of tests/qt-arguments.qss) the window must be the same. Outside a Wine session
# (scripts/wine-session.sh) it starts one. Needs xdotool and ImageMagick.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [[ -z ${TELVO_WINE_SESSION:-} ]]; then
    exec "$here/../scripts/wine-session.sh" "$0" "$@"
fi

unset QT_QPA_PLATFORM
log=$(mktemp)
"$@" >"$log" 2>&1 &
pid=$!
cleanup() {
    kill "$pid" 2>/dev/null || true
    rm -f "$log"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- the program's output:"
    cat "$log"
    exit 1
}

# Wine's first start of a program in a new prefix can take a while. A search
# can meet a window that Wine is just taking down, and fail: it is repeated.
window=
for _ in $(seq 180); do
    window=$(xdotool search --onlyvisible --name '^Torres de Telvo$' 2>/dev/null | head -n 1) || true
    [[ -n $window ]] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.5
done
[[ -n $window ]] || fail "no window titled 'Torres de Telvo' appeared within 90 s"
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window $window is up, client area ${WIDTH}x${HEIGHT}"
if ((WIDTH < 763 || WIDTH > 765 || HEIGHT < 346 || HEIGHT > 348)); then
    fail "the client area is ${WIDTH}x${HEIGHT}, not 764x347 at 120 dpi"
fi
# The window's own colours: its corner is not the red of a style sheet.
corner=$(timeout 10 import -window "$window" -crop 1x1+4+4 +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p' | head -n 1) || true
echo "the window's corner is $corner"
[[ ${corner^^} != "#FF0000" ]] || fail "the window is painted with a style sheet's red: the program took its arguments"

# The three tower boxes, in pixels at 120 dpi (twips / 12).
towers() {
    timeout 10 import -window "$window" -crop 421x161+310+110 +repage rgb:- 2>/dev/null | md5sum
}
# The first paint is done once two looks a moment apart agree.
before=$(towers)
deadline=$((SECONDS + 20))
while ((SECONDS < deadline)); do
    sleep 0.5
    now=$(towers)
    [[ $now == "$before" ]] && break
    before=$now
done

# "Inici" and "Fi": 101 x 31 pixels at (30, 250) and (30, 290).
xdotool mousemove --window "$window" 80 265 click 1
moved=
deadline=$((SECONDS + 20))
while ((SECONDS < deadline)); do
    if [[ $(towers) != "$before" ]]; then
        moved=1
        break
    fi
    sleep 0.1
done
[[ -n $moved ]] || fail "no disc moved within 20 s of pressing 'Inici'"
echo "a disc moved after 'Inici'"

xdotool mousemove --window "$window" 80 305 click 1
for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program was still running 20 s after 'Fi'"
set +e
wait "$pid"
status=$?
set -e
[[ $status -eq 0 ]] || fail "the program ended with status $status"
echo "the program ended with status 0 after 'Fi'"
