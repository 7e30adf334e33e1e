#!/usr/bin/env python3
"""The program's page in Debian's headless Chromium (and Firefox ESR), driven
through the DevTools protocol: it loads and draws, its window pixel for pixel
against its baselines at device-pixel ratios 1, 1.25 and 2, the keyboard, the
mouse and touch, a three-disc playback to its end, Fi, the accessibility tree,
playback on time, a browser without scripts or WebAssembly, and an address
with a query and a fragment.

    tests/web/web_tests.py [-k NAME]... [--jobs N] FOLDER

FOLDER is the built static folder (build/web). Each test opens its own
Chromium, with a fresh profile, on a server of its own on 127.0.0.1 on a free
port, so that runs go side by side. With TELVO_WRITE_BASELINES=1 the pixel
test writes its pictures instead (scripts/make-baselines.sh web). It exits
with 1 when a test failed, 77 when Chromium is missing.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cdp  # noqa: E402
from PIL import Image, ImageChops, ImageStat  # noqa: E402
from window import (  # noqa: E402
    HEIGHT,
    NAVY,
    TOWER_BACKGROUND,
    TOWERS,
    WIDTH,
    Window,
    solution,
    text_of,
    value,
)

HERE = os.path.dirname(os.path.abspath(__file__))
BASELINES = os.path.join(HERE, "..", "baselines")
# The set of pictures of the page: Qt for WebAssembly's release and that of
# Liberation Sans Narrow built into the program (scripts/build-web.sh).
BASELINE_SET = os.environ.get("TELVO_WEB_BASELINES", "web-qt6.8-narrow1.07.5")

TESTS = []


def test(function):
    TESTS.append(function)
    return function


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def eventually(probe, timeout=10, interval=0.05):
    """PROBE's first truthy value within TIMEOUT seconds, or its last one."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result or time.monotonic() > deadline:
            return result
        time.sleep(interval)


def opened(ctx, ratio=1, path="index.html", before_load=None):
    """The page loaded and drawn, in a Chromium of its own."""
    window = Window(ctx.server.url(path), ratio, before_load)
    if window.wait_drawn() is None:
        window.close()
        raise Failure(f"the window was not drawn within 30 s at ratio {ratio} ({path})")
    return window


def step_line(window, nodes=None):
    nodes = nodes or window.ax()
    return text_of(window.control("Pas actual", nodes=nodes), nodes)


def log_text(window, nodes=None):
    nodes = nodes or window.ax()
    return text_of(window.control("Pasos", nodes=nodes), nodes)


def log_lines(n):
    """The log's moves for N discs: move number, disc, from, to."""
    return [f"{k} {d} de {a} a {b}" for k, (d, a, b) in enumerate(solution(n))]


def log_moves(text):
    """The moves the log lists, under its heading, each as log_lines has it."""
    # Towers are one digit each, so a move's end is found even where the
    # lines run together.
    return [" ".join(m) for m in re.findall(r"(\d+)\s+(\d+ de \d a \d)", text)]


def step_text(k, move):
    disc, a, b = move
    return f"Pas {k}: Disc {disc} de torre {a} a torre {b}"


def bar_value(window, name, nodes=None):
    """The value bar NAME gives in the accessibility tree, as a number."""
    node = window.control(name, "scrollbar", nodes=nodes)
    check(node is not None, f"no bar {name!r} in the accessibility tree")
    number = re.search(r"-?[0-9]+(\.[0-9]+)?", str(value(node)))
    check(number, f"{name!r} has no value: {value(node)!r}")
    return float(number.group(0))


# Where Tab takes the focus from the start: the log has it on load.
TAB_ORDER = ["Pasos", "Inici", "Fi", "# discs", "Pas actual", "temps"]


def tab_to(window, name):
    """Tab until the accessibility tree says NAME has the focus (the start's
    focus and the order are tab_goes_through_the_controls_in_order's)."""
    for _ in range(len(TAB_ORDER) + 1):
        if window.focused() == name:
            return
        window.page.key("Tab")
        window.frame()
    raise Failure(f"Tab never reached {name!r}")


def set_bar_by_keys(window, name, target):
    """With the focus on bar NAME, its value to TARGET with the arrow keys."""
    for _ in range(30):
        now = bar_value(window, name)
        if abs(now - target) < 1e-3:
            return
        window.page.key("Up" if now < target else "Down")
        window.frame()
    raise Failure(f"{name!r} did not reach {target} with the arrow keys")


def set_bar(window, name, target):
    """Bar NAME to TARGET with clicks on its arrows (its top one adds)."""
    for _ in range(30):
        now = bar_value(window, name)
        if abs(now - target) < 1e-3:
            return
        window.click(name, dy=0.05 if now < target else 0.95)
        window.frame()
    raise Failure(f"{name!r} did not reach {target} with clicks on its arrows")


# The page loads and draws.


@test
def page_loads_and_draws_its_window(ctx):
    with opened(ctx) as window:
        page = window.page
        check(page.evaluate("document.title") == "Torres de Telvo", "the page's title")
        check(page.evaluate("document.documentElement.lang") == "ca", "the page's language")
        x, y, w, h = window.origin()
        check((w, h) == (WIDTH, HEIGHT), f"the window is {w}x{h} CSS px, not {WIDTH}x{HEIGHT}")
        check(window.towers() == [[4, 3, 2, 1], [], []], f"towers {window.towers()}")


# The window pixel for pixel.


def caret_phases(window):
    # The window starts on the log, whose caret blinks (Qt's default: on and
    # off for 500 ms each): the window's pictures over a whole blink.
    shots = []
    end = time.monotonic() + 1.2
    while time.monotonic() < end:
        shots.append(window.shot())
        time.sleep(0.1)
    return shots


def compare_with_baseline(images, name):
    # The baseline is the window with the caret shown, the darkest of
    # `images`; one of them must be it, pixel for pixel.
    folder = os.path.join(BASELINES, BASELINE_SET)
    path = os.path.join(folder, name)
    image = min(images, key=lambda shot: sum(ImageStat.Stat(shot.convert("L")).sum))
    if os.environ.get("TELVO_WRITE_BASELINES"):
        os.makedirs(folder, exist_ok=True)
        image.save(path)
        print(f"  wrote {os.path.relpath(path)}")
        return
    check(os.path.exists(path), f"no baseline {path} (scripts/make-baselines.sh web makes it)")
    expected = Image.open(path).convert("RGB")
    for shot in images:
        if expected.size == shot.size and ImageChops.difference(expected, shot).getbbox() is None:
            return
    out = tempfile.mkdtemp(prefix="telvo-web-baselines-")
    stem = os.path.join(out, name[:-4])
    image.save(stem + "-painted.png")
    expected.save(stem + "-expected.png")
    marked = Image.new("RGB", expected.size, (255, 255, 255))
    count = 0
    for yy in range(max(expected.height, image.height)):
        for xx in range(max(expected.width, image.width)):
            inside = xx < image.width and yy < image.height
            inside = inside and xx < expected.width and yy < expected.height
            if inside and image.getpixel((xx, yy)) == expected.getpixel((xx, yy)):
                p = expected.getpixel((xx, yy))
                faded = tuple(255 - (255 - c) // 4 for c in p)
                if xx < marked.width and yy < marked.height:
                    marked.putpixel((xx, yy), faded)
            else:
                count += 1
                if xx < marked.width and yy < marked.height:
                    marked.putpixel((xx, yy), (255, 0, 0))
    marked.save(stem + "-marked.png")
    raise Failure(
        f"{count} pixels differ from {path} ({image.width}x{image.height} painted, "
        f"{expected.width}x{expected.height} expected)\n   painted:  {stem}-painted.png\n"
        f"   expected: {stem}-expected.png\n   marked:   {stem}-marked.png"
    )


def ratio_name(ratio):
    return str(ratio).replace(".", "_")


def window_at_ratio(ratio):
    def run(ctx):
        with opened(ctx, ratio) as window:
            # The first frame may come before the fonts' last repaint.
            time.sleep(0.3)
            window.frame()
            images = caret_phases(window)
            size = (round(WIDTH * ratio), round(HEIGHT * ratio))
            check(images[0].size == size, f"{images[0].size[0]}x{images[0].size[1]} device px, not {size}")
            compare_with_baseline(images, f"window-{ratio_name(ratio)}.png")

    run.__name__ = f"window_matches_its_pictures_at_ratio_{ratio_name(ratio)}"
    return run


for _ratio in (1, 1.25, 2):
    test(window_at_ratio(_ratio))


# The keyboard, the mouse and touch.


@test
def tab_goes_through_the_controls_in_order_from_the_start(ctx):
    # The first Tab is pressed without a click: the window has the focus on
    # load.
    with opened(ctx) as window:
        seen = [window.focused()]
        for _ in TAB_ORDER:
            window.page.key("Tab")
            window.frame()
            seen.append(window.focused())
        want = TAB_ORDER + TAB_ORDER[:1]
        check(seen == want, f"Tab went {seen}, not {want}")


def key_presses_inici(key):
    def run(ctx):
        with opened(ctx) as window:
            tab_to(window, "Inici")
            window.page.key(key)
            want = step_text(0, solution(4)[0])
            check(
                eventually(lambda: step_line(window) == want, 3),
                f"{key} on Inici: the step line says {step_line(window)!r}, not {want!r}",
            )
            check(
                eventually(lambda: window.towers() == [[4, 3, 2], [], [1]], 2),
                f"{key} on Inici: towers {window.towers()}",
            )

    run.__name__ = f"{key.lower()}_presses_inici"
    return run


for _key in ("Return", "Enter", "Space"):
    test(key_presses_inici(_key))


@test
def arrow_keys_move_the_bars(ctx):
    with opened(ctx) as window:
        tab_to(window, "# discs")
        set_bar_by_keys(window, "# discs", 6)
        check(eventually(lambda: window.towers()[0] == [6, 5, 4, 3, 2, 1], 2), "6 discs drawn")
        window.page.key("Down")
        window.frame()
        check(abs(bar_value(window, "# discs") - 5) < 1e-3, "Down on # discs")
        check(eventually(lambda: window.towers()[0] == [5, 4, 3, 2, 1], 2), "5 discs drawn")
        tab_to(window, "temps")
        set_bar_by_keys(window, "temps", 0.9)
        check(abs(bar_value(window, "temps") - 0.9) < 1e-3, f"temps {bar_value(window, 'temps')}")


@test
def mouse_and_touch_move_a_bar_and_press_a_button(ctx):
    with opened(ctx) as window:
        # The arrow at the top of the disc bar adds a disc, that at its bottom
        # takes one away.
        window.click("# discs", dy=0.05)
        check(eventually(lambda: window.towers()[0] == [5, 4, 3, 2, 1], 2),
              f"a click on the bar's top arrow: {window.towers()}")
        window.tap("# discs", dy=0.95)
        window.tap("# discs", dy=0.95)
        check(eventually(lambda: window.towers()[0] == [3, 2, 1], 2),
              f"two taps on the bar's bottom arrow: {window.towers()}")
        window.click("Inici")
        want = step_text(0, solution(3)[0])
        check(eventually(lambda: step_line(window) == want, 3), "a click on Inici: no move")
        window.tap("# discs", dy=0.05)
        check(eventually(lambda: window.towers()[0] == [4, 3, 2, 1], 2), "a tap on the bar")
        window.tap("Inici")
        want = step_text(0, solution(4)[0])
        check(eventually(lambda: step_line(window) == want, 3), "a tap on Inici: no move")


# Playback.


@test
def three_discs_play_to_their_end_with_the_log_and_the_towers_right(ctx):
    with opened(ctx) as window:
        set_bar(window, "# discs", 3)
        set_bar(window, "temps", 0.1)
        check(window.towers() == [[3, 2, 1], [], []], f"before: {window.towers()}")
        window.click("Inici")
        moves = solution(3)
        last = step_text(len(moves) - 1, moves[-1])
        check(eventually(lambda: step_line(window) == last, 5), f"ended at {step_line(window)!r}")
        check(eventually(lambda: window.towers() == [[], [3, 2, 1], []], 2),
              f"towers at the end: {window.towers()}")
        check(log_moves(log_text(window)) == log_lines(3), f"the log: {log_text(window)!r}")
        # Nothing moves after the last move.
        time.sleep(0.4)
        check(step_line(window) == last and window.towers() == [[], [3, 2, 1], []],
              "a move after the last")


@test
def fi_ends_the_program_and_the_page_says_so(ctx):
    with opened(ctx) as window:
        window.click("Inici")
        window.click("Fi")
        page = window.page
        said = eventually(lambda: page.evaluate(
            "(() => { const e = document.querySelector('#ended');"
            " return e && e.checkVisibility() ? e.innerText : ''; })()"), 5)
        check(said and "carreg" in said.lower(), f"after Fi the page says {said!r}")
        check(not page.evaluate(
            "(() => { const e = document.querySelector('#screen');"
            " return e && e.checkVisibility(); })()"), "the window is still shown after Fi")
        # No move after Fi.
        image = page.screenshot()
        time.sleep(1.2)
        check(page.screenshot() == image, "the page changed after Fi")


# The accessibility tree.


@test
def a_screen_reader_finds_every_control_without_pressing_anything(ctx):
    with opened(ctx) as window:
        nodes = eventually(lambda: (lambda n: n if window.control("Inici", nodes=n) else None)(
            window.ax()), 5) or window.ax()
        for name in ("Inici", "Fi"):
            node = window.control(name, "button", nodes=nodes)
            check(node is not None, f"no button {name!r} in the tree")
            check(node["role"]["value"] == "button", f"{name!r} is a {node['role']['value']}")
        for name, want in (("# discs", "4"), ("temps", "1.0")):
            node = window.control(name, "scrollbar", nodes=nodes)
            check(node is not None, f"no bar {name!r} in the tree")
            check(node["role"]["value"] == "scrollbar", f"{name!r} is a {node['role']['value']}")
            text = [p["value"].get("value") for p in node.get("properties", [])
                    if p["name"] == "valuetext"]
            # The value's text where the page gives one, else its number.
            if text and text[0]:
                check(text[0] == want, f"{name!r} says {text[0]!r}, not {want!r}")
            else:
                check(abs(float(value(node)) - float(want)) < 1e-3,
                      f"{name!r} has the value {value(node)!r}, not {want}")
        check(step_line(window, nodes) == "", f"step line {step_line(window, nodes)!r}")
        check("Disc" in log_text(window, nodes) and log_moves(log_text(window, nodes)) == [],
              f"log {log_text(window, nodes)!r}")
        for name, want in (("Inicial (0)", "4, 3, 2, 1"), ("Final (1)", "buida"),
                           ("Temporal (2)", "buida")):
            # A tower is a picture, named by its caption, its discs in its
            # name or its description.
            node = next((n for n in nodes if n.get("role", {}).get("value") in ("image", "img")
                         and n.get("name", {}).get("value", "").startswith(name)), None)
            check(node is not None, f"no tower {name!r} in the tree")
            said = (node["name"]["value"] + " " + node.get("description", {}).get("value", ""))
            check(want in said, f"tower {name!r} says {said!r}, not {want!r}")


@test
def a_move_is_announced_in_a_polite_live_region(ctx):
    with opened(ctx) as window:
        page = window.page
        check(page.evaluate(
            "document.querySelectorAll('[aria-live=polite]').length") >= 1, "no polite live region")
        window.click("Inici")
        want = "Disc 1 de 0 a 2"
        said = eventually(lambda: want in page.evaluate(
            "[...document.querySelectorAll('[aria-live=polite]')]"
            ".map(e => e.textContent).join('|')"), 4) and want
        check(said == want, f"the live region did not say {want!r}")
        nodes = window.ax()
        live = [n for n in nodes if any(p["name"] == "live" and p["value"].get("value") == "polite"
                                        for p in n.get("properties", []))]
        check(live, "Chromium's tree has no polite live region")
        check(step_line(window, nodes).startswith("Pas "), "the step line during playback")
        check(log_moves(log_text(window, nodes)) == log_lines(4),
              f"the log during playback: {log_text(window, nodes)!r}")


# Bad input.


@test
def without_scripts_the_page_says_what_it_needs(ctx):
    def no_scripts(page):
        page.send("Emulation.setScriptExecutionDisabled", {"value": True})

    with Window(ctx.server.url(), before_load=no_scripts) as window:
        nodes = window.ax()
        texts = " ".join(n.get("name", {}).get("value", "") for n in nodes
                         if n.get("role", {}).get("value") == "StaticText")
        check("JavaScript" in texts, f"the page says {texts!r}")


@test
def without_webassembly_the_page_says_what_it_needs(ctx):
    def no_wasm(page):
        page.send("Page.addScriptToEvaluateOnNewDocument",
                  {"source": "delete globalThis.WebAssembly;"})

    with Window(ctx.server.url(), before_load=no_wasm) as window:
        said = eventually(lambda: "WebAssembly" in window.page.evaluate("document.body.innerText"))
        check(said, f"the page says {window.page.evaluate('document.body.innerText')!r}")


@test
def a_query_and_a_fragment_change_nothing(ctx):
    with opened(ctx, path="index.html?-reverse&QT_SCALE_FACTOR=2&-platform=offscreen#Fi") as window:
        time.sleep(0.3)
        window.frame()
        compare_with_baseline(caret_phases(window), "window-1.png")
        check(window.page.evaluate("location.hash") == "#Fi", "the fragment")


# Playback on time.

# How far a move may be from its due time: the tick of a 0.1 s interval, on a
# loaded machine, with the 16 ms of Chromium's frames in which it is seen.
ON_TIME_MS = 100

# Notes, in the page, when each move first shows: a "Pas N:" that was not in
# the page (in a text, a field's value or an aria-valuetext, shadow roots
# included) at the last look. It looks on every change of the page and on
# every frame. window.telvoReset() starts a new list and waits for the next
# release of the mouse, the press that Inici plays on.
WATCH_MOVES = """(() => {
    if (!window.telvoReset) {
        let present = new Set();
        const steps = () => {
            const found = new Set();
            const note = text => { for (const m of (text || '').matchAll(/Pas (\\d+):/g)) found.add(+m[1]); };
            const look = root => {
                note(root.textContent);
                for (const e of root.querySelectorAll('*')) {
                    if (e.shadowRoot) look(e.shadowRoot);
                    if (typeof e.value == 'string') note(e.value);
                    note(e.getAttribute('aria-valuetext'));
                }
            };
            look(document);
            return found;
        };
        const scan = () => {
            const now = performance.now();
            const found = steps();
            for (const k of found) if (!present.has(k)) window.telvoTimes.push([k, now]);
            present = found;
        };
        const observer = new MutationObserver(scan);
        const observe = root => {
            observer.observe(root, {subtree: true, childList: true, characterData: true, attributes: true});
            for (const e of root.querySelectorAll('*')) if (e.shadowRoot) observe(e.shadowRoot);
        };
        observe(document);
        const frame = () => { scan(); requestAnimationFrame(frame); };
        requestAnimationFrame(frame);
        window.addEventListener('pointerup', () => { window.telvoPressed = performance.now(); },
                                {capture: true});
        window.telvoReset = () => { present = steps(); window.telvoTimes = []; window.telvoPressed = null; };
    }
    window.telvoReset();
})()"""


def playback_times(window, speed, moves, plant_late_tick=None):
    """Presses Inici at SPEED (seconds) and returns, in ms from the press,
    when the page showed each of the first MOVES moves. PLANT_LATE_TICK (ms)
    blocks the page that long in the middle of the third interval."""
    window.page.evaluate(WATCH_MOVES)
    if plant_late_tick:
        window.page.evaluate(
            f"window.addEventListener('pointerup', () => setTimeout(() => {{"
            f" const t = performance.now(); while (performance.now() - t < {plant_late_tick}); }},"
            f" {speed * 1000 * 2.5}), {{capture: true, once: true}})")
    window.click("Inici")
    time.sleep(speed * (moves + 0.5) + 0.3 + (plant_late_tick or 0) / 1000)
    pressed = window.page.evaluate("window.telvoPressed")
    times = window.page.evaluate("window.telvoTimes")
    check(pressed is not None, "the press was not seen")
    return [(k, t - pressed) for k, t in times if k < moves]


def timing_faults(times, speed, moves):
    """What is wrong with the moves' TIMES (ms from the press): move k is due
    k + 1 intervals after the press."""
    interval = speed * 1000
    if [k for k, _ in times] != list(range(moves)):
        return f"moves seen {[k for k, _ in times]}, not 0 to {moves - 1}"
    late = [round(t - (k + 1) * interval) for k, t in times]
    if max(late) > ON_TIME_MS or min(late) < -ON_TIME_MS:
        return f"at {speed} s a move is {max(late, key=abs)} ms from its due time: {late}"
    return None


def moves_timed(speed):
    # At least two moves, and about 1.5 s of playback at the fast speeds.
    return max(2, min(15, round(1.5 / speed)))


def timing_of(speeds):
    """The moves on time at each of SPEEDS (tenths of a second), one after
    the other in one page: the speed set with the keys, then Inici."""

    def run(ctx):
        with opened(ctx) as window:
            faults = []
            for tenths in speeds:
                speed = tenths / 10
                set_bar(window, "temps", speed)
                moves = moves_timed(speed)
                fault = timing_faults(playback_times(window, speed, moves), speed, moves)
                if fault:
                    faults.append(fault)
            check(not faults, "; ".join(faults))

    run.__name__ = f"playback_on_time_at_{speeds[0]}_to_{speeds[-1]}_tenths"
    return run


# Every speed, 0.1 to 2.5 s, in three pages side by side of about 25 s each.
for _speeds in (range(1, 15), range(15, 21), range(21, 26)):
    test(timing_of(list(_speeds)))


@test
def the_timing_check_catches_a_late_tick(ctx):
    # The page blocked for 300 ms makes the third move late: the check above
    # must say so, or it could not fail.
    with opened(ctx) as window:
        set_bar(window, "temps", 0.1)
        times = playback_times(window, 0.1, 6, plant_late_tick=300)
        fault = timing_faults(times, 0.1, 6)
        check(fault and "ms from its due time" in fault, f"a late tick passed: {times}")


@test
def after_a_hidden_spell_playback_goes_on_without_a_burst(ctx):
    # The tab hidden behind another for 2.5 s (Chromium then runs its timers
    # once a second at most): back in view the moves go on from where they
    # are, none skipped, an interval apart, none caught up in a burst.
    with opened(ctx) as window:
        set_bar(window, "temps", 0.1)
        window.page.evaluate(WATCH_MOVES)
        window.click("Inici")
        time.sleep(0.35)
        other = window.browser.new_page()
        window.browser.send("Target.activateTarget", {"targetId": other.target})
        check(eventually(lambda: window.page.evaluate("document.visibilityState") == "hidden", 2),
              "the tab did not go hidden")
        time.sleep(2.5)
        window.browser.send("Target.activateTarget", {"targetId": window.page.target})
        window.page.send("Page.bringToFront")
        shown = window.page.evaluate(
            "new Promise(r => document.visibilityState == 'visible' ? r(performance.now()) :"
            " document.addEventListener('visibilitychange', () => r(performance.now()), {once: true}))")
        time.sleep(1.0)
        times = window.page.evaluate("window.telvoTimes")
        moves = [k for k, _ in times]
        check(moves == list(range(len(moves))), f"moves seen {moves}: one skipped")
        after = [t for _, t in times if t >= shown - 5]
        check(len(after) >= 6, f"{len(after)} moves in the second after the tab came back")
        gaps = [round(b - a) for a, b in zip(after, after[1:])]
        check(min(gaps) > 100 - ON_TIME_MS / 2,
              f"a burst of moves once the tab came back: gaps {gaps} ms")


# Firefox ESR.


@test
def the_page_draws_in_firefox_esr(ctx):
    firefox = shutil.which("firefox-esr") or shutil.which("firefox")
    check(firefox, "firefox-esr is not installed (scripts/setup.sh test installs it)")
    profile = tempfile.mkdtemp(prefix="telvo-firefox-")
    out = os.path.join(profile, "page.png")
    try:
        subprocess.run(
            [firefox, "--headless", "--no-remote", "--profile", profile,
             "--window-size=900,500", "--screenshot", out,
             # Firefox takes its picture at the load event: the page in a
             # frame whose load waits 6 s, long enough for Qt's first frame.
             ctx.server.url("__telvo/framed?s=6")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, check=True,
            env={**os.environ, "MOZ_HEADLESS": "1"})
        image = Image.open(out).convert("RGB")
        # The window may sit anywhere in the page: find its navy top left.
        found = None
        for y in range(0, image.height - HEIGHT):
            for x in range(0, image.width - WIDTH):
                if image.getpixel((x, y)) == NAVY:
                    found = (x, y)
                    break
            if found:
                break
        check(found, "no navy window in Firefox's picture")
        x0, y0 = found
        for x, y, w, h in TOWERS:
            check(image.getpixel((x0 + x + w // 2, y0 + y + 4)) == TOWER_BACKGROUND,
                  f"no tower at {x},{y} in Firefox's picture")
        check(image.getpixel((x0 + WIDTH - 2, y0 + HEIGHT - 2)) == NAVY,
              "the window is cut off in Firefox's picture")
        check(image.getpixel((x0 + WIDTH + 2, y0 + HEIGHT // 2)) != NAVY
              and image.getpixel((x0 + WIDTH // 2, y0 + HEIGHT + 2)) != NAVY,
              "the window is larger than 611x278 in Firefox's picture")
    finally:
        shutil.rmtree(profile, ignore_errors=True)


class Context:
    def __init__(self, folder):
        self.server = cdp.Server(folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("-k", action="append", default=[], help="only tests whose name holds it")
    parser.add_argument("--jobs", type=int, default=3)
    args = parser.parse_args()
    if not shutil.which(cdp.CHROMIUM):
        print("web_tests: chromium is not installed", file=sys.stderr)
        return 77
    folder = os.path.abspath(args.folder)
    if not os.path.exists(os.path.join(folder, "index.html")):
        print(f"web_tests: no index.html in {folder}", file=sys.stderr)
        return 1
    chosen = [t for t in TESTS if not args.k or any(k in t.__name__ for k in args.k)]
    ctx = Context(folder)
    failed = []
    started = time.monotonic()

    def run(t):
        begun = time.monotonic()
        try:
            t(ctx)
            return t, None, time.monotonic() - begun
        except Exception as fault:
            detail = str(fault) if isinstance(fault, Failure) else traceback.format_exc()
            return t, detail, time.monotonic() - begun

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for t, fault, seconds in pool.map(run, chosen):
            if fault:
                failed.append(t.__name__)
                print(f"FAIL {t.__name__} ({seconds:.1f} s): {fault}", flush=True)
            else:
                print(f"PASS {t.__name__} ({seconds:.1f} s)", flush=True)
    ctx.server.close()
    print(f"web_tests: {len(chosen) - len(failed)} of {len(chosen)} passed in "
          f"{time.monotonic() - started:.1f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
