#!/usr/bin/python3
"""Prints what a TrueType face's own tables say of its version and its vertical
metrics: the version string (name 5), the units per em, the line metrics
(hhea ascent, descent, line gap), the typographic ones (OS/2), and whether its
USE_TYPO_METRICS flag asks for the latter (docs/layout.md).

    scripts/font-metrics.py FILE...

Without a FILE, Liberation Sans Narrow's regular face where Debian puts it.
"""

import struct
import sys

DEFAULT = "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Regular.ttf"


def tables(data):
    count = struct.unpack(">H", data[4:6])[0]
    found = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        found[tag.decode("latin-1")] = (offset, length)
    return found


def version(data, table):
    offset = table["name"][0]
    _, count, strings = struct.unpack(">HHH", data[offset:offset + 6])
    for i in range(count):
        platform, _, _, name, length, at = struct.unpack(
            ">HHHHHH", data[offset + 6 + 12 * i:offset + 18 + 12 * i])
        if platform == 3 and name == 5:
            start = offset + strings + at
            return data[start:start + length].decode("utf-16-be")
    return "?"


def main(files):
    for path in files or [DEFAULT]:
        with open(path, "rb") as f:
            data = f.read()
        table = tables(data)
        head = table["head"][0]
        units = struct.unpack(">H", data[head + 18:head + 20])[0]
        hhea = table["hhea"][0]
        ascent, descent, gap = struct.unpack(">hhh", data[hhea + 4:hhea + 10])
        os2 = table["OS/2"][0]
        selection = struct.unpack(">H", data[os2 + 62:os2 + 64])[0]
        typo = struct.unpack(">hhh", data[os2 + 68:os2 + 74])
        print(f"{path}: {version(data, table)}, {units} units per em, "
              f"hhea {ascent} {descent} {gap}, typo {typo[0]} {typo[1]} {typo[2]}, "
              f"USE_TYPO_METRICS {'yes' if selection & 0x80 else 'no'}")


if __name__ == "__main__":
    main(sys.argv[1:])
