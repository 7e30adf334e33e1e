#!/usr/bin/env bash
# Runs a command with Wine set up for it: a Wine prefix made for this run, at
# 120 dots per inch (the density the window's layout is drawn for), on a
# virtual X display of its own. Afterwards Wine is ended, the display stopped
# and the prefix removed.
#
#   scripts/wine-session.sh COMMAND [ARG...]
#
# The command sees WINEPREFIX, DISPLAY and TELVO_WINE_SESSION=1; its exit
# status is the script's. Needs wine, wine64 and Xvfb.
set -euo pipefail

if [[ $# -eq 0 ]]; then
    echo "usage: $0 COMMAND [ARG...]" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/telvo-wine.XXXXXX")
export WINEPREFIX=$work/prefix
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko download prompts, no menu entries in the host's desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
xvfb_pid=

cleanup() {
    exec 9>&-
    # Bounded: a hung Wine process must not hold the run.
    timeout 30 wineserver -k 2>/dev/null || true
    timeout 30 wineserver -w 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display number itself and writes it to fd 3, so
# parallel sessions never race for one.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
if [[ ! -s $work/display ]]; then
    echo "wine-session: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"

timeout 180 wineboot --init >"$work/wineboot.log" 2>&1 || {
    echo "wine-session: wineboot failed:" >&2
    cat "$work/wineboot.log" >&2
    exit 1
}
# 120 dots per inch, where Wine and Qt read it.
for key in 'HKCU\Control Panel\Desktop' \
    'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
    timeout 60 wine reg add "$key" /v LogPixels /t REG_DWORD /d 120 /f >/dev/null 2>&1
done
timeout 120 wineserver -w

# Wine's own background processes (services, the desktop) start with the first
# program and end after the last one, holding the output of the program that
# started them: started here, by a console that waits on a pipe until the
# end of the session, they are nobody's, and the command's programs end when
# they end.
mkfifo "$work/keep"
wine cmd <"$work/keep" >/dev/null 2>&1 &
exec 9>"$work/keep"
timeout 120 wine cmd /c exit </dev/null >/dev/null 2>&1

export TELVO_WINE_SESSION=1
set +e
"$@" 9>&-
status=$?
set -e
exit $status
