#!/usr/bin/env python3
"""What the page of the browser build costs, each figure against an anchor
measured in the same run: an empty Qt window of the program's size, built for
the browser the same way (its static folder from scripts/build-web.sh).

    bench/web_bench.py [--runs N] [--write-docs] [PROGRAM_FOLDER [ANCHOR_FOLDER]]

(build/web/page and build/web/anchor by default: TELVO_WEB_ANCHOR=1 bash
scripts/setup.sh web makes both.) It prints a table of:
- the .wasm gzipped (gzip -9, the size a host that compresses sends);
- navigation to the first frame in headless Chromium on 127.0.0.1, the median
  of N loads, each in a fresh browser and profile (so nothing is cached);
- the share of a core that Chromium's processes take during playback at 0.1 s
  (10 discs, 5 s measured after 1 s), against the anchor left alone as long.
With --write-docs it puts the table and how it was made between the markers
of docs/web.md's performance section. It exits with 1 when a goal is missed,
2 when it cannot measure.
"""

import argparse
import datetime
import gzip
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))

import cdp  # noqa: E402
from window import WIDTH, HEIGHT, Window  # noqa: E402

BEGIN = "<!-- web-bench: begin -->"
END = "<!-- web-bench: end -->"

# The goals: the program adds little to what Qt itself costs in the page.
GOAL_WASM_RATIO = 1.3  # the program's .wasm gzipped against the empty window's
GOAL_FIRST_FRAME_RATIO = 1.5  # navigation to the first frame, against the empty window's
GOAL_CPU_EXTRA = 0.10  # share of a core above the anchor's, during playback at 0.1 s


def wasm_gzipped(folder):
    names = sorted(n for n in os.listdir(folder) if n.endswith(".wasm"))
    if not names:
        raise SystemExit(f"web_bench: no .wasm in {folder}")
    total = 0
    for name in names:
        with open(os.path.join(folder, name), "rb") as f:
            total += len(gzip.compress(f.read(), compresslevel=9, mtime=0))
    return total


def first_frame(folder, runs):
    """Median seconds from navigation to the first frame: the first picture of
    the window's element that is no longer all the page's own colour."""
    server = cdp.Server(folder)
    times = []
    try:
        for _ in range(runs):
            with Window(server.url()) as window:
                deadline = time.monotonic() + 30
                seen = None
                while time.monotonic() < deadline:
                    rect = window.origin()
                    if rect and rect[2] >= WIDTH and rect[3] >= HEIGHT:
                        # Inside the window's top left corner: before Qt's
                        # first frame the page's own white (or a black,
                        # empty canvas) shows there; after it, the window's
                        # background (the program's navy, the empty window's
                        # grey).
                        colour = window.shot((4, 4, 1, 1)).getpixel((0, 0))
                        if colour not in ((255, 255, 255), (0, 0, 0)):
                            seen = time.monotonic() - window.started
                            break
                    time.sleep(0.005)
                if seen is None:
                    raise SystemExit(f"web_bench: no first frame in 30 s from {folder}")
                times.append(seen)
    finally:
        server.close()
    return statistics.median(times)


def tree_cpu(pid):
    """CPU seconds of process PID and its descendants (Linux /proc)."""
    ticks = os.sysconf("SC_CLK_TCK")
    children = {}
    stats = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        stats[int(entry)] = (int(fields[11]) + int(fields[12])) / ticks
        children.setdefault(int(fields[1]), []).append(int(entry))
    total, todo = 0.0, [pid]
    while todo:
        p = todo.pop()
        total += stats.get(p, 0.0)
        todo.extend(children.get(p, []))
    return total


def cpu_share(folder, play, settle=1.0, span=5.0):
    server = cdp.Server(folder)
    try:
        with Window(server.url()) as window:
            if window.wait_drawn(30) is None and play:
                raise SystemExit(f"web_bench: the window of {folder} was not drawn")
            time.sleep(1.0)
            if play:
                from web_tests import set_bar  # noqa: E402

                set_bar(window, "# discs", 10)
                set_bar(window, "temps", 0.1)
                window.click("Inici")
            time.sleep(settle)
            pid = window.browser.process.pid
            cpu0, wall0 = tree_cpu(pid), time.monotonic()
            time.sleep(span)
            return (tree_cpu(pid) - cpu0) / (time.monotonic() - wall0)
    finally:
        server.close()


def table(program, anchor, runs):
    rows = []
    verdicts = []

    def row(name, p, a, shown, ratio, goal, ok):
        verdict = "PASS" if ok else "MISS"
        verdicts.append(ok)
        rows.append(f"| {name:<42} | {shown(p):>10} | {shown(a):>10} | {ratio:>9} | {goal:>9} | {verdict} |")

    p, a = wasm_gzipped(program), wasm_gzipped(anchor)
    row(".wasm gzipped (-9)", p, a, lambda v: f"{v / 1e6:.2f} MB", f"{p / a:.2f} x",
        f"<= {GOAL_WASM_RATIO} x", p / a <= GOAL_WASM_RATIO)
    p, a = first_frame(program, runs), first_frame(anchor, runs)
    row(f"navigation to first frame (median of {runs})", p, a, lambda v: f"{v * 1000:.0f} ms",
        f"{p / a:.2f} x", f"<= {GOAL_FIRST_FRAME_RATIO} x", p / a <= GOAL_FIRST_FRAME_RATIO)
    p, a = cpu_share(program, play=True), cpu_share(anchor, play=False)
    row("share of a core, playback at 0.1 s", p, a, lambda v: f"{v * 100:.1f} %",
        f"+{(p - a) * 100:.1f} pt", f"<= +{GOAL_CPU_EXTRA * 100:.0f} pt", p - a <= GOAL_CPU_EXTRA)
    head = [
        f"| {'figure':<42} | {'program':>10} | {'anchor':>10} | {'against':>9} | {'goal':>9} |      |",
        f"|{'-' * 44}|{'-' * 12}|{'-' * 12}|{'-' * 11}|{'-' * 11}|------|",
    ]
    return head + rows, all(verdicts)


def chromium_version():
    try:
        return subprocess.run([cdp.CHROMIUM, "--version"], capture_output=True, text=True,
                              timeout=30).stdout.strip()
    except OSError:
        return "chromium (unknown version)"


def write_docs(lines, runs):
    path = os.path.join(ROOT, "docs", "web.md")
    text = ""
    if os.path.exists(path):
        with open(path) as f:
            text = f.read()
    if BEGIN not in text or END not in text:
        # The section, once, at the end of the page; later runs fill it anew.
        text = text.rstrip("\n") + f"\n\n## Performance\n\n{BEGIN}\n{END}\n"
    commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True).stdout.strip()
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    load = ", ".join(f"{x:.1f}" for x in os.getloadavg())
    body = [
        BEGIN,
        f"Made by `python3 bench/web_bench.py --runs {runs} --write-docs` on {when} at commit {commit},",
        f"{chromium_version()}, on a machine with {os.cpu_count()} cores "
        f"(load averages {load}):",
        "",
        "```",
        *lines,
        "```",
        END,
    ]
    start = text.index(BEGIN)
    end = text.index(END) + len(END)
    with open(path, "w") as f:
        f.write(text[:start] + "\n".join(body) + text[end:])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", nargs="?", default=os.path.join(ROOT, "build", "web", "page"))
    parser.add_argument("anchor", nargs="?", default=os.path.join(ROOT, "build", "web", "anchor"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--write-docs", action="store_true")
    args = parser.parse_args()
    for folder in (args.program, args.anchor):
        if not os.path.exists(os.path.join(folder, "index.html")):
            print(f"web_bench: no index.html in {folder} (scripts/build-web.sh)", file=sys.stderr)
            return 2
    lines, ok = table(args.program, args.anchor, args.runs)
    print("\n".join(lines))
    if args.write_docs:
        write_docs(lines, args.runs)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
