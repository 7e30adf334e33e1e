#!/usr/bin/env bash
# Checks the Windows executable: a windowed program (no console), with the
# program's icon at 16, 32, 48 and 256 pixels, a version resource naming the
# product, its version, a description and the licence, and an application
# manifest that Windows reads at start: made for Windows 10 and 11, aware of
# each monitor's density as Qt sets it (per-monitor v2), run as the user.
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

# The application manifest: resource 1 of type 24, well-formed XML.
wrestool --extract --raw --type=24 --name=1 "$program" >"$work/manifest.xml"
[[ -s $work/manifest.xml ]] || fail "$program has no application manifest (resource 1 of type 24)"
python3 - "$work/manifest.xml" <<'PYTHON' || fail "the application manifest is not what Windows is to read"
import sys
import xml.etree.ElementTree as ET

asm1 = "{urn:schemas-microsoft-com:asm.v1}"
asm3 = "{urn:schemas-microsoft-com:asm.v3}"
compat = "{urn:schemas-microsoft-com:compatibility.v1}"
ws2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
ws2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
root = ET.parse(sys.argv[1]).getroot()
problems = []
if root.tag != asm1 + "assembly" or root.get("manifestVersion") != "1.0":
    problems.append(f"the root is {root.tag}, not an assembly of manifestVersion 1.0")
# Windows 10 and Windows 11 share one Id.
supported = {e.get("Id") for e in root.iter(compat + "supportedOS")}
if "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" not in supported:
    problems.append(f"Windows 10 and 11 are not among the supported systems {sorted(supported)}")
settings = root.find(f"{asm3}application/{asm3}windowsSettings")
awareness = settings.findtext(ws2016 + "dpiAwareness") if settings is not None else None
aware = settings.findtext(ws2005 + "dpiAware") if settings is not None else None
if (awareness or "").strip() != "PerMonitorV2":
    problems.append(f"dpiAwareness is {awareness!r}, not PerMonitorV2 as Qt sets it")
if (aware or "").strip().lower() != "true/pm":
    problems.append(f"dpiAware is {aware!r}, not true/pm (per monitor, before v2)")
levels = [e.get("level") for e in root.iter() if e.tag.endswith("}requestedExecutionLevel")]
if levels != ["asInvoker"]:
    problems.append(f"the requested execution level is {levels}, not asInvoker")
for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
PYTHON
echo "manifest: Windows 10 and 11, PerMonitorV2 (true/pm before it), asInvoker"
