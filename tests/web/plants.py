#!/usr/bin/env python3
"""Plants a fault in a copy of the page, for each test of web_tests.py, and
checks that the test then fails: a test that passes with its fault planted
could not catch it.

    tests/web/plants.py [-k PLANT]... FOLDER

Each plant edits index.html of a copy of FOLDER (a script or a style put in
at the top of its head, or a text replaced) and runs the tests it is for;
the run must fail. It prints one line a plant and exits with 1 when a plant
went unseen. The late tick of the timing test is planted by that test itself
(the_timing_check_catches_a_late_tick). No plant stands for a burst of moves
after a hidden spell: the program's timers keep their own due times, so
timers of the page let go early play no move sooner.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def script(code):
    return ("head", f"<script>{code}</script>")


def style(css):
    return ("head", f"<style>{css}</style>")


def swallow(event, condition):
    """A listener ahead of the page's own that drops EVENT where CONDITION
    (JavaScript, on e) holds."""
    return script(
        f"window.addEventListener('{event}', e => {{ if ({condition}) "
        "{ e.stopImmediatePropagation(); e.preventDefault(); } }, {capture: true});"
    )


# (name, what it breaks, the tests that must then fail (-k), the edit)
PLANTS = [
    ("title", "the page's title", ["page_loads"], ("replace", "<title>Torres de Telvo</title>", "<title>Torres</title>")),
    ("lang", "the page's language", ["page_loads"], ("regex", r'<html lang="ca"', '<html lang="es"')),
    ("size", "the window's size in the page", ["page_loads", "ratio_1"], style("#screen { width: 640px !important; }")),
    ("pixels", "two pixels a shade off", ["ratio_1", "ratio_2"], style("#screen::after { content: ''; position: absolute; left: 300px; top: 20px; width: 2px; height: 1px; background: #000041; z-index: 10; }")),
    ("no-focus", "no focus in the window on load", ["tab_goes"], script("window.addEventListener('load', () => setTimeout(() => document.activeElement && document.activeElement.blur(), 1500));")),
    ("return", "Return on a button lost", ["return_presses"], swallow("keydown", "e.code == 'Enter'")),
    ("enter", "Enter (keypad) on a button lost", ["enter_presses"], swallow("keydown", "e.code == 'NumpadEnter'")),
    ("space", "Space on a button lost", ["space_presses"], swallow("keydown", "e.code == 'Space'")),
    ("arrows", "the arrow keys lost", ["arrow_keys"], swallow("keydown", "e.key == 'ArrowUp'")),
    ("touch", "touch lost", ["mouse_and_touch"], swallow("pointerdown", "e.pointerType == 'touch'")),
    ("mouse", "the mouse lost", ["mouse_and_touch", "three_discs"], swallow("pointerdown", "e.pointerType == 'mouse'")),
    ("no-ended", "no sentence after Fi", ["fi_ends"], script("new MutationObserver(() => { const e = document.querySelector('#ended'); if (e) e.remove(); }).observe(document, {subtree: true, childList: true, attributes: true});")),
    ("no-live", "no live region", ["live_region"], script("setInterval(() => document.querySelectorAll('[aria-live]').forEach(e => e.removeAttribute('aria-live')), 20);")),
    ("bar-names", "the bars' names lost", ["without_pressing"], script("setInterval(() => { const walk = r => r.querySelectorAll('*').forEach(e => { if (e.shadowRoot) walk(e.shadowRoot); if (e.getAttribute('role') == 'scrollbar') e.removeAttribute('aria-label'); }); walk(document); }, 20);")),
    ("no-followed", "the focus not followed in the page", ["tab_goes", "arrow_keys"], script("setInterval(() => { const walk = r => r.querySelectorAll('*').forEach(e => { if (e.shadowRoot) walk(e.shadowRoot); e.removeAttribute('aria-activedescendant'); }); walk(document); }, 5);")),
    ("no-noscript", "no sentence without scripts", ["without_scripts"], ("regex", r"<noscript>.*?</noscript>", "")),
    ("query", "the query string heeded", ["query"], script("if (location.search) document.documentElement.style.zoom = 1.01;")),
    ("slow-timer", "every timer late by a tenth", ["on_time_at_1_to"], script("{ const st = window.setTimeout; window.setTimeout = (f, ms, ...a) => st(f, ms > 0 ? ms * 1.1 + 20 : ms, ...a); }")),
]


def plant(folder, edit, out):
    shutil.copytree(folder, out, symlinks=True)
    path = os.path.join(out, "index.html")
    with open(path, encoding="utf-8") as f:
        html = f.read()
    kind = edit[0]
    if kind == "head":
        changed = re.sub(r"(<head[^>]*>)", lambda m: m.group(1) + edit[1], html, count=1)
    elif kind == "replace":
        changed = html.replace(edit[1], edit[2])
    else:
        changed = re.sub(edit[1], edit[2], html, flags=re.S)
    if changed == html:
        raise SystemExit(f"plants: the edit {edit} changed nothing in index.html")
    with open(path, "w", encoding="utf-8") as f:
        f.write(changed)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("-k", action="append", default=[])
    args = parser.parse_args()
    unseen = []
    for name, what, tests, edit in PLANTS:
        if args.k and name not in args.k:
            continue
        with tempfile.TemporaryDirectory(prefix=f"telvo-plant-{name}-") as temp:
            out = os.path.join(temp, "page")
            plant(args.folder, edit, out)
            for t in tests:
                run = subprocess.run(
                    [sys.executable, os.path.join(HERE, "web_tests.py"), "-k", t, out],
                    capture_output=True, text=True)
                fails = [line for line in run.stdout.splitlines() if line.startswith("FAIL")]
                if run.returncode == 1 and fails:
                    print(f"seen   {name:<12} ({what}): {fails[0][:160]}")
                else:
                    print(f"UNSEEN {name:<12} ({what}): -k {t} exited {run.returncode}\n{run.stdout}")
                    unseen.append(f"{name}/{t}")
    if unseen:
        print(f"plants: unseen {unseen}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
