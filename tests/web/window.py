"""The program's page in Chromium, as its tests and the benchmark see it: the
window's place in the page, its first frame, its pictures, its controls in
Chromium's accessibility tree, and the towers read from the painted pixels.
"""

import io
import time

from PIL import Image

import cdp

# The window in CSS pixels (its twips at 15 a pixel, display/form1.cpp).
WIDTH, HEIGHT = 611, 278
NAVY = (0, 0, 64)
TOWER_BACKGROUND = (225, 225, 225)
# A disc of size s is painted in entry s (display/towerview.h).
PALETTE = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128),
    (128, 0, 0), (128, 0, 128), (128, 128, 0), (192, 192, 192),
    (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255),
    (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255),
]  # fmt: skip
# Where the controls are, in CSS pixels from the window's top left:
# x, y, width, height.
PLACES = {
    "Inici": (24, 200, 81, 25),
    "Fi": (24, 232, 81, 25),
    "# discs": (32, 88, 25, 105),
    "temps": (80, 88, 25, 105),
    "Pasos": (128, 88, 105, 169),
    "Pas actual": (296, 232, 241, 25),
}
TOWERS = [(248 + 120 * i, 88, 97, 129) for i in range(3)]

# Chromium's pictures in sRGB whatever the machine says.
BROWSER_ARGS = ("--force-color-profile=srgb", "--hide-scrollbars", "--font-render-hinting=none")


def picture(png):
    return Image.open(io.BytesIO(png)).convert("RGB")


class Window:
    """The program's page in a tab of its own browser, at device-pixel ratio
    RATIO, loaded from URL."""

    def __init__(self, url, ratio=1, before_load=None, browser_args=()):
        self.browser = cdp.Browser(BROWSER_ARGS + tuple(browser_args))
        try:
            self.page = self.browser.new_page()
            self.ratio = ratio
            self.page.set_ratio(ratio)
            if before_load:
                before_load(self.page)
            self.started = time.monotonic()
            self.page.navigate(url)
        except BaseException:
            self.browser.close()
            raise

    def close(self):
        self.browser.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def origin(self):
        """The window's top left in the page, CSS pixels, or None while the
        page has no element for it."""
        rect = self.page.evaluate(
            "(() => { const e = document.querySelector('#screen');"
            " if (!e) return null; const r = e.getBoundingClientRect();"
            " return [r.x, r.y, r.width, r.height]; })()"
        )
        return rect

    def shot(self, place=None):
        """The window (or PLACE in it: x, y, width, height in CSS pixels) as
        Chromium paints it, in device pixels."""
        x0, y0, _, _ = self.origin()
        x, y, w, h = place or (0, 0, WIDTH, HEIGHT)
        return picture(self.page.screenshot((x0 + x, y0 + y, w, h)))

    def frame(self):
        """Waits for the next two frames of the page, so that what a key or
        a tick changed is painted."""
        self.page.evaluate(
            "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))"
        )

    def drawn(self, image):
        """Whether IMAGE (the window's picture) holds the window: navy around
        the controls and the three towers' grey."""
        r = self.ratio

        def at(x, y):
            return image.getpixel((int(x * r), int(y * r)))

        return at(4, 4) == NAVY and all(
            at(x + w // 2, y + 4) == TOWER_BACKGROUND for x, y, w, h in TOWERS
        )

    def wait_drawn(self, timeout=30):
        """Waits until the window is drawn; the seconds from navigation, or
        None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            rect = self.origin()
            if rect and rect[2] >= WIDTH and rect[3] >= HEIGHT:
                if self.drawn(self.shot()):
                    return time.monotonic() - self.started
            time.sleep(0.02)
        return None

    def towers(self, image=None):
        """The discs on each tower, bottom up, read from the painted pixels:
        the colours down the middle of each tower's box."""
        image = image or self.shot()
        r = self.ratio
        result = []
        for x, y, w, h in TOWERS:
            column = int((x + w / 2) * r)
            sizes = []
            last = None
            for row in range(int((y + h) * r) - 1, int(y * r), -1):
                colour = image.getpixel((column, row))
                if colour != last and colour in PALETTE:
                    sizes.append(PALETTE.index(colour))
                last = colour
            result.append(sizes)
        return result

    def point(self, name, dx=0.5, dy=0.5):
        """A point in the page over control NAME, at DX, DY of its size."""
        x0, y0, _, _ = self.origin()
        x, y, w, h = PLACES[name]
        return x0 + x + w * dx, y0 + y + h * dy

    def click(self, name, dx=0.5, dy=0.5):
        self.page.click(*self.point(name, dx, dy))

    def tap(self, name, dx=0.5, dy=0.5):
        self.page.tap(*self.point(name, dx, dy))

    # The accessibility tree.

    def ax(self):
        return [n for n in self.page.ax_tree() if not n.get("ignored")]

    def control(self, name, role=None, nodes=None):
        """The accessibility node named NAME (of ROLE), or None."""
        for node in nodes or self.ax():
            if node.get("name", {}).get("value") == name and (
                role is None or node.get("role", {}).get("value") == role
            ):
                return node
        return None

    def focused(self, nodes=None):
        """The name of the control the accessibility tree says has the
        focus: the active descendant of the focused element when it names
        one, else the innermost focused element."""
        nodes = nodes or self.ax()
        by_backend = {n.get("backendDOMNodeId"): n for n in nodes}
        found = None
        for node in nodes:
            props = {p["name"]: p["value"] for p in node.get("properties", [])}
            if not props.get("focused", {}).get("value"):
                continue
            found = node
            related = props.get("activedescendant", {}).get("relatedNodes", [])
            if related:
                target = by_backend.get(related[0].get("backendDOMNodeId"))
                if target:
                    return target.get("name", {}).get("value")
        return found.get("name", {}).get("value") if found else None


def value(node):
    return (node or {}).get("value", {}).get("value")


def text_of(node, nodes):
    """The text a node holds: its value, or the names of its static texts."""
    if node is None:
        return ""
    if value(node) not in (None, ""):
        return str(value(node))
    by_id = {n["nodeId"]: n for n in nodes}
    parts = []

    def walk(n):
        if n.get("role", {}).get("value") in ("StaticText", "InlineTextBox"):
            if n.get("role", {}).get("value") == "StaticText":
                parts.append(n.get("name", {}).get("value", ""))
            return
        for child in n.get("childIds", []):
            if child in by_id:
                walk(by_id[child])

    walk(node)
    return "\n".join(parts)


def solution(n, source=0, target=1, spare=2):
    """The moves that take N discs from SOURCE to TARGET: (disc, from, to)."""
    if n == 0:
        return []
    return (
        solution(n - 1, source, spare, target)
        + [(n, source, target)]
        + solution(n - 1, spare, target, source)
    )
