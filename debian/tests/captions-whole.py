#!/usr/bin/python3
"""Checks, in the window's picture as the X server holds it (an XWD dump on
standard input, at a device-pixel ratio of RATIO, the first argument), that
every caption is drawn whole: some ink in its box, and none on the box's
outermost pixels, where a caption too wide or too tall for its box is cut off
(the ink of a cut glyph runs up to the box's edge). The boxes are the window's
own, read from the table that places its controls (display/form1.cpp). Where another control
covers part of a caption's box, that part is left out; where it is a bar or
the log (the speed bar covers the right edge of "2.5"'s box), the caption's
ink must keep one pixel clear of it too, or the caption runs into it.
Prints each caption's ink and exits with 1 when one is cut off."""

import pathlib
import re
import struct
import sys

# The window's own layout, the table in display/form1.cpp that places its
# controls, read from the source tree the test runs in.
LAYOUT_SOURCE = pathlib.Path(__file__).resolve().parents[2] / "display" / "form1.cpp"


def read_layout(text):
    """Each control of form1.cpp's Layout namespace, by name (an array's
    members as NAME[i]): left, top, width and height in twips."""
    block = re.search(r"namespace Layout \{(.*?)\} // namespace Layout", text, re.S)
    if not block:
        sys.exit(f"captions-whole: no Layout namespace in {LAYOUT_SOURCE}")
    places = {}
    number = r"\s*(-?\d+)\s*"
    box = r"\{" + ",".join([number] * 4) + r"\}"
    for match in re.finditer(r"constexpr Twips (\w+)(\[\d+\])?\s*(=\s*\{(.*?)\};|" + box + ";)",
                             block.group(1), re.S):
        name, array = match.group(1), match.group(2)
        if array:
            for i, item in enumerate(re.finditer(box, match.group(4))):
                places[f"{name}[{i}]"] = tuple(int(v) for v in item.groups())
        else:
            places[name] = tuple(int(v) for v in match.groups()[4:8])
    return places


# The captions, and the controls near them, by the window's names.
CAPTIONS = {
    "TORRES DE TELVO": "Label1",
    "# discs": "Label2[4]",
    "temps": "Label2[5]",
    "4": "Label5",
    "1 (speed)": "Label6",
    "Pasos": "Label2[3]",
    "Inicial (0)": "Label2[0]",
    "Final (1)": "Label2[1]",
    "Temporal (2)": "Label2[2]",
    "10": "Label3",
    "1 (discs)": "Label4",
    "2.5": "Label8",
    "0.1": "Label7",
}
OTHERS = [
    "VScroll1",  # the disc-count bar
    "VScroll2",  # the speed bar
    "Text2",  # the log
]
NAVY = (0, 0, 64)


def pixels_of(twips, ratio):
    """The device pixels a control covers: its logical pixels (twips / 15,
    rounded at each edge), scaled by the ratio, rounded at each edge."""
    left, top, width, height = twips

    def edge(value):
        return round(((value + 7) // 15) * ratio)

    return edge(left), edge(top), edge(left + width), edge(top + height)


def read_xwd(data):
    header = struct.unpack(">25I", data[:100])
    (header_size, version, pixmap_format, depth, width, height, _, byte_order, _, _, _,
     bits_per_pixel, bytes_per_line, _, red_mask, green_mask, blue_mask, _, _, ncolors) = header[:20]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        sys.exit(f"captions-whole: an XWD dump of version {version}, format {pixmap_format}, "
                 f"{bits_per_pixel} bits a pixel: this check reads version 7, ZPixmap, 24 or 32 bits")
    size = bits_per_pixel // 8
    start = header_size + ncolors * 12
    order = "little" if byte_order == 0 else "big"

    def channel(value, mask):
        shift = (mask & -mask).bit_length() - 1
        return ((value & mask) >> shift) * 255 // (mask >> shift)

    image = []
    for y in range(height):
        row = start + y * bytes_per_line
        values = [int.from_bytes(data[row + x * size:row + (x + 1) * size], order)
                  for x in range(width)]
        image.append([(channel(v, red_mask), channel(v, green_mask), channel(v, blue_mask))
                      for v in values])
    return width, height, image


def main():
    ratio = float(sys.argv[1])
    try:
        layout = read_layout(LAYOUT_SOURCE.read_text(encoding="utf-8"))
    except OSError as error:
        sys.exit(f"captions-whole: cannot read the window's layout: {error}")
    missing = [name for name in list(CAPTIONS.values()) + OTHERS if name not in layout]
    if missing:
        sys.exit(f"captions-whole: {LAYOUT_SOURCE} places no {', '.join(missing)}")
    width, height, image = read_xwd(sys.stdin.buffer.read())
    others = [pixels_of(layout[name], ratio) for name in OTHERS]

    def ink(x, y):
        return max(abs(a - b) for a, b in zip(image[y][x], NAVY)) > 48

    def covered(x, y, own, controls):
        return any(o != own and o[0] <= x < o[2] and o[1] <= y < o[3] for o in controls)

    boxes = [pixels_of(layout[name], ratio) for name in CAPTIONS.values()]
    failed = False
    for (name, _), box in zip(CAPTIONS.items(), boxes):
        left, top, right, bottom = box
        inked = [(x, y) for y in range(top, min(bottom, height))
                 for x in range(left, min(right, width))
                 if not covered(x, y, box, others + boxes) and ink(x, y)]
        if not inked:
            print(f"FAIL: the caption '{name}' has no ink in its box {box}")
            failed = True
            continue
        xs = [x for x, _ in inked]
        ys = [y for _, y in inked]
        cut = [(x, y) for x, y in inked
               if x in (left, right - 1) or y in (top, bottom - 1)
               or any(covered(x + dx, y + dy, box, others)
                      for dx in (-1, 0, 1) for dy in (-1, 0, 1))]
        print(f"'{name}': box {left}..{right - 1} x {top}..{bottom - 1}, "
              f"ink {min(xs)}..{max(xs)} x {min(ys)}..{max(ys)}")
        if cut:
            print(f"FAIL: the caption '{name}' is cut off: ink at its box's edge or under "
                  f"another control at {cut[:5]}")
            failed = True
    sys.exit(1 if failed else 0)


main()
