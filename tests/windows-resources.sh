#!/usr/bin/env bash
# Checks the Windows executable: a windowed program (no console), with the
# program's icon at 16, 32, 48 and 256 pixels and a version resource naming
# the product, its version, a description and the licence.
#
#   windows-resources.sh PROGRAM.exe VERSION
set -euo pipefail

program=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

subsystem=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^Subsystem[[:space:]]*//p')
echo "subsystem: $subsystem"
[[ $subsystem == *"Windows GUI"* ]] || fail "$program is not a windowed program"

# Group icon 14, version 16.
wrestool --extract --type=14 --output="$work/icon.ico" "$program"
sizes=$(icotool --list "$work/icon.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' | sort -n | tr '\n' ' ')
echo "icon sizes: $sizes"
for size in 16x16 32x32 48x48 256x256; do
    [[ " $sizes" == *" $size "* ]] || fail "the icon has no $size image"
done

wrestool --extract --raw --type=16 "$program" >"$work/version.res"
# The strings are UTF-16; the version resource is read as text without the zeros.
strings=$(tr -d '\0' <"$work/version.res")
for expected in "ProductName" "Torres de Telvo" "ProductVersion" "FileVersion" "$version" \
    "FileDescription" "LegalCopyright" "MIT License"; do
    [[ $strings == *"$expected"* ]] || fail "the version resource lacks '$expected'"
done
echo "version resource: product, version $version, description and licence are there"
