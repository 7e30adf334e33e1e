#!/usr/bin/env bash
# Checks the Windows packages of a build under Wine, in a Wine prefix made for
# the check:
# - the zip holds the program, the DLLs it loads and its two plugins, nothing
#   else; unpacked into an empty folder, the program runs from there;
# - the installer installs silently (/S) into Program Files with a Start-menu
#   shortcut, the installed program runs, and the silent uninstall removes the
#   program, the shortcut and the uninstaller's registry entry.
# The program runs as tests/smoke-wine.sh drives it, finding its DLLs by itself.
#
#   scripts/check-windows-packages.sh BUILD_DIR
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ -z ${TELVO_WINE_SESSION:-} ]]; then
    exec "$here/scripts/wine-session.sh" "$0" "$@"
fi

build=$(cd "$1" && pwd)
zips=("$build"/torres-de-telvo-*-win64.zip)
installers=("$build"/torres-de-telvo-*-win64.exe)
zip=${zips[0]}
installer=${installers[0]}
[[ -f $zip ]] || { echo "check: no zip in $build (cpack makes it)" >&2; exit 1; }
[[ -f $installer ]] || { echo "check: no installer in $build (cpack makes it)" >&2; exit 1; }
# Nothing of the build's own DLL search path: the packages must hold it all.
for name in WINEPATH $(compgen -e); do
    [[ $name == WINEPATH || $name == QT_* || $name == WINEQT_* ]] && unset "$name"
done

fail() {
    echo "check: FAIL: $*" >&2
    exit 1
}

echo "check: $(basename "$zip"), $(stat -c %s "$zip") bytes"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$zip")
top=$unpacked/$(basename "$zip" .zip)
expected="Qt6Core.dll
Qt6Gui.dll
Qt6Widgets.dll
libgcc_s_seh-1.dll
libstdc++-6.dll
libwinpthread-1.dll
platforms/qwindows.dll
styles/qwindowsvistastyle.dll
torres-de-telvo.exe"
found=$(cd "$top" && find . -type f -printf '%P\n' | LC_ALL=C sort)
if [[ $found != "$expected" ]]; then
    diff <(echo "$expected") <(echo "$found") >&2 || true
    fail "the zip does not hold exactly the program, its DLLs and its plugins"
fi
echo "check: the zip holds the program, its DLLs and its plugins, nothing else"
(cd "$top" && bash "$here/tests/smoke-wine.sh" wine ./torres-de-telvo.exe) ||
    fail "the program unpacked from the zip did not run"
echo "check: the program runs from the unpacked zip"

echo "check: $(basename "$installer"), $(stat -c %s "$installer") bytes"
timeout 300 wine "$installer" /S || fail "the silent install ended with status $?"
drive_c=$WINEPREFIX/drive_c
program_dir="$drive_c/Program Files/Torres de Telvo"
[[ -f $program_dir/torres-de-telvo.exe ]] || fail "no $program_dir/torres-de-telvo.exe after installing"
[[ -f $program_dir/Uninstall.exe ]] || fail "no uninstaller in $program_dir"
mapfile -t shortcuts < <(find "$drive_c" -name 'Torres de Telvo.lnk' -path '*Start Menu*')
[[ ${#shortcuts[@]} -eq 1 ]] || fail "expected one Start-menu shortcut 'Torres de Telvo', found ${#shortcuts[@]}"
tr -d '\0' <"${shortcuts[0]}" | grep -q 'torres-de-telvo.exe' ||
    fail "the shortcut ${shortcuts[0]} does not start torres-de-telvo.exe"
echo "check: installed into ${program_dir#"$drive_c/"}, shortcut ${shortcuts[0]#"$drive_c/"}"
(cd "$drive_c" && bash "$here/tests/smoke-wine.sh" wine 'C:\Program Files\Torres de Telvo\torres-de-telvo.exe') ||
    fail "the installed program did not run"
echo "check: the installed program runs"

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Torres de Telvo'
wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the installer registered no uninstaller"
timeout 300 wine 'C:\Program Files\Torres de Telvo\Uninstall.exe' /S || fail "the silent uninstall ended with status $?"
# The uninstaller goes on from a copy of itself; wait for it to finish.
for _ in $(seq 120); do
    [[ ! -e $program_dir ]] && ! wine reg query "$uninstall_key" >/dev/null 2>&1 && break
    sleep 0.5
done
[[ ! -e $program_dir ]] || fail "$program_dir is still there after uninstalling: $(find "$program_dir")"
[[ ! -e ${shortcuts[0]} ]] || fail "the shortcut is still there after uninstalling"
[[ ! -e $(dirname "${shortcuts[0]}") ]] || fail "the Start-menu folder is still there after uninstalling"
if wine reg query "$uninstall_key" >/dev/null 2>&1; then
    fail "the uninstaller's registry entry is still there after uninstalling"
fi
echo "check: the silent uninstall left nothing behind"
