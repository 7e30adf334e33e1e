#!/usr/bin/python3
"""Checks, in the window's picture as the X server holds it (an XWD dump on
standard input, at a device-pixel ratio of RATIO, the first argument), that
every caption is drawn whole: some ink in its box, and none on the box's
outermost pixels, where a caption too wide or too tall for its box is cut off
(the ink of a cut glyph runs up to the box's edge). Where another control
covers part of a caption's box, that part is left out; where it is a bar or
the log (the speed bar covers the right edge of "2.5"'s box), the caption's
ink must keep one pixel clear of it too, or the caption runs into it.
Prints each caption's ink and exits with 1 when one is cut off."""

import struct
import sys

# The captions and the controls near them: left, top, width and height in
# twips, as the window places them.
CAPTIONS = {
    "TORRES DE TELVO": (2040, 240, 4812, 372),
    "# discs": (120, 720, 972, 252),
    "temps": (960, 720, 855, 255),
    "4": (480, 960, 375, 375),
    "1 (speed)": (1200, 960, 375, 375),
    "Pasos": (2160, 960, 975, 255),
    "Inicial (0)": (3960, 960, 975, 255),
    "Final (1)": (5760, 960, 975, 255),
    "Temporal (2)": (7440, 960, 1215, 255),
    "10": (240, 1320, 255, 255),
    "1 (discs)": (240, 2520, 255, 255),
    "2.5": (960, 1320, 255, 255),
    "0.1": (960, 2520, 255, 255),
}
OTHERS = [
    (480, 1320, 375, 1575),  # the disc-count bar
    (1200, 1320, 375, 1575),  # the speed bar
    (1920, 1320, 1575, 2535),  # the log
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
    width, height, image = read_xwd(sys.stdin.buffer.read())
    others = [pixels_of(twips, ratio) for twips in OTHERS]

    def ink(x, y):
        return max(abs(a - b) for a, b in zip(image[y][x], NAVY)) > 48

    def covered(x, y, own, controls):
        return any(o != own and o[0] <= x < o[2] and o[1] <= y < o[3] for o in controls)

    boxes = [pixels_of(twips, ratio) for twips in CAPTIONS.values()]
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
