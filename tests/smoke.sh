#!/usr/bin/env bash
# Runs the real program in a virtual X server on a screen of 120 dots per inch
# (a device-pixel ratio of 1.25), presses "Inici" and then "Fi" with the mouse,
# and checks that the program ends by itself, with status 0, within two
# seconds of the click on "Fi". The program is given arguments that Qt would
# act on (a mirrored window, another platform): it takes no command line, so
# they must change nothing.
#
#   smoke.sh PROGRAM
set -euo pipefail

program=$1
skip=77

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is not installed (bash scripts/setup.sh test installs it)"
        exit $skip
    fi
done

# A virtual X server of its own: it picks a free display number itself and
# writes it to fd 3, so tests and other runs beside this one never race for a
# number (as xvfb-run --auto-servernum can).
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
pid=
cleanup() {
    if [[ -n $pid ]]; then kill "$pid" 2>/dev/null || true; fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
if [[ ! -s $work/display ]]; then
    echo "FAIL: Xvfb did not start"
    cat "$work/xvfb.log"
    exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"
unset XAUTHORITY

unset QT_QPA_PLATFORM
export QT_SCALE_FACTOR=1.25
"$program" -reverse -platform offscreen &
pid=$!

window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Torres de Telvo$' | head -n 1) || true
if [[ -z "$window" ]]; then
    echo "FAIL: no window titled 'Torres de Telvo' appeared"
    exit 1
fi
size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
echo "window $window is up, $size"
# 9168 x 4164 twips at 120 dots per inch are 764 x 347 pixels; in whole
# logical pixels (611 x 278) the window is 764 x 348.
if [[ "$size" != "764x347" && "$size" != "764x348" ]]; then
    echo "FAIL: the window is $size, not 764x347 within a pixel"
    exit 1
fi

# "Inici" and "Fi" sit at (30, 250) and (30, 290), 101 x 31 pixels each; in a
# mirrored window they would be at the right-hand side.
xdotool mousemove --window "$window" 80 265 click 1
sleep 1.5 # the first move is played after one second
xdotool mousemove --window "$window" 80 305 click 1
clicked=$(date +%s%N)

for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
done
if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the program was still running 2 s after 'Fi'"
    exit 1
fi
set +e
wait "$pid"
status=$?
set -e
pid=
elapsed=$((($(date +%s%N) - clicked) / 1000000))
if [[ $status -ne 0 ]]; then
    echo "FAIL: the program ended with status $status"
    exit 1
fi
echo "the program ended with status 0, ${elapsed} ms after 'Fi'"
