#!/usr/bin/env bash
# Checks the Windows packages of a build under Wine, in a Wine prefix made for
# the check:
# - the zip holds the program, the DLLs it loads, its two plugins and the
#   licences of all of them in licenses/, nothing else; unpacked into an empty
#   folder, the program runs from there;
# - the installer carries a version resource and names its version in its
#   window's title; it installs silently (/S) into Program Files the same
#   files as the zip, with a Start-menu shortcut, and registers an uninstaller
#   with NoModify and NoRepair as numbers; the installed program runs, and the
#   silent uninstall removes the program, the shortcut and every registry key
#   the installer made.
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
licenses/GCC-Runtime-Library-Exception-3.1.txt
licenses/GPL-3.0.txt
licenses/LGPL-3.0.txt
licenses/LICENSE.txt
licenses/Qt-Debian-copyright.txt
licenses/Qt.txt
licenses/winpthreads.txt
platforms/qwindows.dll
styles/qwindowsvistastyle.dll
torres-de-telvo.exe"
found=$(cd "$top" && find . -type f -printf '%P\n' | LC_ALL=C sort)
if [[ $found != "$expected" ]]; then
    diff <(echo "$expected") <(echo "$found") >&2 || true
    fail "the zip does not hold exactly the program, its DLLs, its plugins and their licences"
fi
echo "check: the zip holds the program, its DLLs, its plugins and their licences, nothing else"

# The licences say what they are to say (FOLDER: the unpacked or installed one).
check_licences() {
    local folder=$1/licenses
    cmp -s "$folder/LICENSE.txt" "$here/LICENSE" || fail "$folder/LICENSE.txt is not the program's LICENSE"
    cmp -s "$folder/GPL-3.0.txt" /usr/share/common-licenses/GPL-3 || fail "$folder/GPL-3.0.txt is not the GPL 3"
    cmp -s "$folder/LGPL-3.0.txt" /usr/share/common-licenses/LGPL-3 || fail "$folder/LGPL-3.0.txt is not the LGPL 3"
    local file phrase
    while IFS='|' read -r file phrase; do
        grep -qF -- "$phrase" "$folder/$file" || fail "$folder/$file does not say '$phrase'"
    done <<'PHRASES'
GCC-Runtime-Library-Exception-3.1.txt|GCC RUNTIME LIBRARY EXCEPTION
GCC-Runtime-Library-Exception-3.1.txt|requirements of the license of GCC.
winpthreads.txt|Files: mingw-w64-libraries/winpthreads/*
winpthreads.txt|License: expat
winpthreads.txt|Permission is hereby granted, free of charge
Qt-Debian-copyright.txt|Upstream-Name: qtbase-everywhere-src
Qt.txt|Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll
Qt.txt|unmodified builds of Debian's qt6-base source package
Qt.txt|apt-get source qt6-base=
Qt.txt|Replacing the DLLs
PHRASES
    # The Qt of the build (Debian's, whose source Qt for Windows is built from).
    local debian_version qt_version
    debian_version=$(dpkg-query -W -f='${Version}' libqt6core6)
    qt_version=${debian_version%%+*}
    qt_version=${qt_version%%-*}
    grep -qF "Qt $qt_version," "$folder/Qt.txt" || fail "$folder/Qt.txt does not name Qt $qt_version"
    grep -qF "Debian's qt6-base $debian_version." "$folder/Qt.txt" ||
        fail "$folder/Qt.txt does not name qt6-base's Debian version $debian_version"
}
check_licences "$top"
echo "check: licenses/ holds the program's licence, the GPL and LGPL 3, the GCC Runtime Library Exception, winpthreads' licence and the Qt notice"
(cd "$top" && bash "$here/tests/smoke-wine.sh" wine ./torres-de-telvo.exe) ||
    fail "the program unpacked from the zip did not run"
echo "check: the program runs from the unpacked zip"

echo "check: $(basename "$installer"), $(stat -c %s "$installer") bytes"
version=$(basename "$installer" -win64.exe)
version=${version#torres-de-telvo-}
# The installer's version resource (type 16): UTF-16 strings, read without the zeros.
resource=$(wrestool --extract --raw --type=16 "$installer" | tr -d '\0')
for word in ProductName "Torres de Telvo" ProductVersion FileVersion "$version" LegalCopyright "MIT License"; do
    [[ $resource == *"$word"* ]] || fail "the installer's version resource lacks '$word'"
done
echo "check: the installer's version resource names Torres de Telvo $version"
# Its pages name the version: its window's title does, and so its first page.
wine "$installer" >/dev/null 2>&1 &
setup=$!
title=
for _ in $(seq 120); do
    title=$(xdotool search --onlyvisible --name '^Torres de Telvo .* Setup$' getwindowname 2>/dev/null | head -n 1) || true
    [[ -n $title ]] && break
    sleep 0.5
done
kill "$setup" 2>/dev/null || true
wait "$setup" 2>/dev/null || true
for _ in $(seq 40); do
    xdotool search --onlyvisible --name '^Torres de Telvo .* Setup$' >/dev/null 2>&1 || break
    sleep 0.5
done
[[ $title == "Torres de Telvo $version Setup" ]] ||
    fail "the installer's window is titled '$title', not 'Torres de Telvo $version Setup'"
echo "check: the installer's window is titled '$title'"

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
installed=$(cd "$program_dir" && find . -type f ! -name Uninstall.exe -printf '%P\n' | LC_ALL=C sort)
if [[ $installed != "$expected" ]]; then
    diff <(echo "$expected") <(echo "$installed") >&2 || true
    fail "the installed folder does not hold the files of the zip"
fi
check_licences "$program_dir"
echo "check: the installed folder holds the files of the zip, the licences among them"
uninstall_shortcut=$(dirname "${shortcuts[0]}")/Uninstall.lnk
[[ -f $uninstall_shortcut ]] || fail "no Start-menu shortcut 'Uninstall' beside the program's"
(cd "$drive_c" && bash "$here/tests/smoke-wine.sh" wine 'C:\Program Files\Torres de Telvo\torres-de-telvo.exe') ||
    fail "the installed program did not run"
echo "check: the installed program runs"

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Torres de Telvo'
wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the installer registered no uninstaller"
for value in NoModify NoRepair; do
    wine reg query "$uninstall_key" /v "$value" 2>/dev/null | tr -d '\r' | grep -qE "$value[[:space:]]+REG_DWORD[[:space:]]+0x1$" ||
        fail "the uninstaller's $value is not the number 1: $(wine reg query "$uninstall_key" /v "$value" 2>&1 | tr -d '\r')"
done
echo "check: the uninstaller's NoModify and NoRepair are numbers (REG_DWORD 1)"
vendor_key='HKLM\Software\The Torres de Telvo developers'
wine reg query "$vendor_key" >/dev/null 2>&1 || fail "the installer made no $vendor_key (where the Start-menu folder is kept)"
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
if wine reg query "$vendor_key" >/dev/null 2>&1; then
    fail "$vendor_key is still there after uninstalling: $(wine reg query "$vendor_key" /s 2>&1 | tr -d '\r')"
fi
echo "check: the silent uninstall left nothing behind"
