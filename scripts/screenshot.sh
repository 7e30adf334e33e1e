#!/usr/bin/env bash
# Makes docs/screenshot.png: builds the program, opens the real window in a
# virtual X server, presses "Inici" and captures the window a few moves into
# the playback. The screen is one of 120 dots per inch (a device-pixel ratio
# of 1.25), the density the window's layout is drawn for, so the picture
# shows its pixels: 764 x 348, its 611 x 278 logical pixels at that ratio.
#
#   scripts/screenshot.sh [moves]              moves to wait for, 5 unless given
#   scripts/screenshot.sh --windows [moves]    the Windows build under Wine at
#                                              120 dpi: docs/screenshot-windows.png
#
# Needs Xvfb, xdotool and ImageMagick's import (Debian: xvfb xdotool imagemagick);
# --windows needs the Windows build (bash scripts/setup.sh windows makes it).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

windows=
if [[ ${1:-} == --windows ]]; then
    windows=1
    shift
fi
moves=${1:-5}
output=docs/screenshot.png

for tool in Xvfb xdotool import; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "screenshot: $tool is missing; on Debian: apt-get install xvfb xdotool imagemagick" >&2
        exit 1
    fi
done

# Presses "Inici" in the window and captures it a few moves into the playback.
# "Inici" sits at 30, 250 and is 101 by 31 pixels at 120 dots per inch; the
# pointer then moves off it, onto the navy ground, so it is not shown hovered.
# At the default speed the window plays one move a second, the first a second
# after the click; the capture comes half-way between two moves.
capture() {
    local window=$1
    xdotool mousemove --window "$window" 80 265 click 1
    xdotool mousemove --window "$window" 700 20
    sleep "$moves.5"
    mkdir -p "$(dirname "$output")"
    import -window "$window" -strip "$output"
}

if [[ -n $windows ]]; then
    output=docs/screenshot-windows.png
    [[ -x build/windows/wine-run.sh ]] ||
        { echo "screenshot: no Windows build; bash scripts/setup.sh windows makes it" >&2; exit 1; }
    cmake --build --preset windows --target torres-de-telvo
    if [[ -z ${TELVO_WINE_SESSION:-} ]]; then
        exec bash scripts/wine-session.sh "$0" --windows "$moves"
    fi
    build/windows/wine-run.sh build/windows/torres-de-telvo.exe &
    program_pid=$!
    trap 'kill $program_pid 2>/dev/null || true' EXIT
    window=
    for _ in $(seq 120); do
        window=$(xdotool search --onlyvisible --name '^Torres de Telvo$' 2>/dev/null | head -n1) || true
        [[ -n $window ]] && break
        sleep 0.5
    done
    [[ -n $window ]] || { echo "screenshot: the window did not appear" >&2; exit 1; }
    sleep 1 # the first paint
    capture "$window"
    echo "screenshot: wrote $output after $moves moves, under Wine at 120 dpi"
    exit 0
fi

cmake --preset release >/dev/null
cmake --build --preset release --target torres-de-telvo

xvfb_pid=
program_pid=
display_file=$(mktemp)
cleanup() {
    [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -f "$display_file"
}
trap cleanup EXIT

# The server picks a free display number and writes it to the file.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do
    [[ -s $display_file ]] && break
    sleep 0.1
done
[[ -s $display_file ]] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"

QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.25 ./build/release/torres-de-telvo &
program_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Torres de Telvo$' | head -n1)
[[ -n $window ]] || { echo "screenshot: the window did not appear" >&2; exit 1; }
sleep 0.5 # the first paint
capture "$window"
echo "screenshot: wrote $output after $moves moves"
