#!/usr/bin/env python3
"""The real Windows program as UI Automation hands it to a client, under Wine.

    uia-wine.py RUNNER PROGRAM.exe UIAUTOMATIONCORE.dll UIA_CLIENT.exe

Run inside a Wine session of its own (scripts/wine-session.sh): the stand-in
UI Automation core goes into that prefix's system32, where Qt looks for
UIAutomationCore.dll, and the program is started with it preferred to Wine's
own (WINEDLLOVERRIDES=uiautomationcore=n). uia_client asks the window for its
root; the stand-in then walks the tree, sets the focus on "Inici", sets the
speed bar and the disc bar, presses "Inici", lets the moves play at one a
second and presses "Fi", recording what Qt's providers answer and raise. This
script checks that record: the tree (control types, names, AutomationIds),
the bars' ranges and values in the units the window shows, the press, and one
notification for the first move and the last, with each move's disc and
towers, at most one in 2 s, while the focus stays on "Inici". It prints the tree and the record of the first move.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# Set through the disc bar before "Inici": three moves, a few seconds at one a second.
DISCS = 2

WINDOW, BUTTON, EDIT, SCROLL_BAR, STATUS_BAR, TEXT = 50032, 50000, 50004, 50014, 50017, 50020
FOCUS_CHANGED = 20005
TEXT_CHANGED = 20015
RANGE_VALUE_VALUE = 30047

# Every control of the window as UI Automation must give it: AutomationId,
# control type and name, at the start (4 discs, 1.0 s a move).
CONTROLS = {
    "Form1.Label1": (TEXT, "TORRES DE TELVO"),
    "Form1.Label2_0": (TEXT, "Inicial (0)"),
    "Form1.Label2_1": (TEXT, "Final (1)"),
    "Form1.Label2_2": (TEXT, "Temporal (2)"),
    "Form1.Label2_3": (TEXT, "Pasos"),
    "Form1.Label2_4": (TEXT, "# discs"),
    "Form1.Label2_5": (TEXT, "temps"),
    "Form1.Label3": (TEXT, "10"),
    "Form1.Label4": (TEXT, "1"),
    "Form1.Label5": (TEXT, "4"),
    "Form1.Label6": (TEXT, "1"),
    "Form1.Label7": (TEXT, "0.1"),
    "Form1.Label8": (TEXT, "2.5"),
    "Form1.VScroll1": (SCROLL_BAR, "# discs"),
    "Form1.VScroll2": (SCROLL_BAR, "temps"),
    "Form1.Text1": (EDIT, "Pas actual"),
    "Form1.Text2": (EDIT, "Pasos"),
    "Form1.Picture1_0": (None, "Inicial (0)"),
    "Form1.Picture1_1": (None, "Final (1)"),
    "Form1.Picture1_2": (None, "Temporal (2)"),
    "Form1.Command1_0": (BUTTON, "Inici"),
    "Form1.Command1_1": (BUTTON, "Fi"),
}

# The captions and numbers beside each bar, which label it.
LABELS = {
    "Form1.VScroll1": ["Form1.Label2_4", "Form1.Label3", "Form1.Label4", "Form1.Label5"],
    "Form1.VScroll2": ["Form1.Label2_5", "Form1.Label6", "Form1.Label7", "Form1.Label8"],
}

# The bars as the window shows them: the disc count 1 to 10, the seconds per
# move 0.1 to 2.5 in steps of 0.1.
RANGES = {
    "Form1.VScroll1": {"min": 1, "max": 10, "value": 4, "small": 1},
    "Form1.VScroll2": {"min": 0.1, "max": 2.5, "value": 1.0, "small": 0.1},
}

STEP = re.compile(r"^Pas (\d+): Disc (\d+) de torre (\d) a torre (\d)$")
LOG_LINE = re.compile(r"^\s*(\d+)\s+(\d+) de (\d) a (\d)\s*$")


def close(a, b):
    return isinstance(a, (int, float)) and abs(a - b) < 1e-9


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, condition, message):
        if not condition:
            self.failures.append(message)
        return condition


def log_moves(log):
    """The moves the move log lists, one a line ("0    1 de 0 a 2"): (step, disc, from, to)."""
    moves = []
    for line in (log or "").splitlines():
        move = LOG_LINE.match(line)
        if move:
            moves.append(tuple(int(field) for field in move.groups()))
    return moves


def check(record, status, checks):
    def events(kind):
        return [line for line in record if line["event"] == kind]

    roots = events("root")
    if not checks.expect(roots, "the stand-in never got the window's root provider"):
        return
    root = roots[0]["root"]
    checks.expect(
        (root["type"], root["name"], root["id"]) == (WINDOW, "Torres de Telvo", "Form1"),
        f"the root is {root}, not the window 'Torres de Telvo' (Form1)",
    )

    elements = events("element")
    top = [e for e in elements if e["depth"] == 1]
    by_id = {}
    for element in top:
        if element["id"]:
            checks.expect(element["id"] not in by_id, f"two elements are {element['id']}")
            by_id[element["id"]] = element
    for automation_id, (control_type, name) in CONTROLS.items():
        element = by_id.get(automation_id)
        if not checks.expect(element, f"no element of the window has the AutomationId {automation_id}"):
            continue
        if control_type is not None:
            checks.expect(
                element["type"] == control_type,
                f"{automation_id} has the control type {element['type']}, not {control_type}",
            )
        checks.expect(element["name"] == name, f"{automation_id} is named {element['name']!r}, not {name!r}")
    for element in top:
        if element["type"] == STATUS_BAR:
            continue
        checks.expect(element["id"], f"the element {element['name']!r} ({element['type']}) has no AutomationId")
    status_bars = [e for e in top if e["type"] == STATUS_BAR]
    checks.expect(len(status_bars) == 1, f"the window has {len(status_bars)} status lines, not 1")

    for bar, expected in RANGES.items():
        element = by_id.get(bar)
        if not element:
            continue
        range_ = element.get("range")
        if not checks.expect(range_, f"{bar} has no RangeValue pattern"):
            continue
        for key, value in expected.items():
            checks.expect(close(range_[key], value), f"{bar}'s RangeValue {key} is {range_[key]}, not {value}")
    checks.expect(
        "invoke" in by_id.get("Form1.Command1_0", {}).get("patterns", []),
        "'Inici' has no Invoke pattern",
    )

    # Qt 6.4's bridge answers no LabeledBy at all; were it to, each caption
    # must name its own bar.
    for bar, labels in LABELS.items():
        for label in labels:
            labelled_by = by_id.get(label, {}).get("labeledBy")
            if labelled_by is None:
                print(f"expected failure: {label} has no LabeledBy (Qt 6.4's bridge gives none)")
            else:
                checks.expect(labelled_by == {"element": bar}, f"{label} is labelled by {labelled_by}, not {bar}")

    focus = events("beforeStart")
    checks.expect(
        focus and focus[0]["focus"]["id"] == "Form1.Command1_0",
        f"after SetFocus on 'Inici' the focus is on {focus[0]['focus'] if focus else None}",
    )
    checks.expect(
        any(
            e["eventId"] == FOCUS_CHANGED and e["on"]["id"] == "Form1.Command1_0"
            for e in events("automationEvent")
        ),
        "no focus-changed event was raised for 'Inici'",
    )

    set_values = {(e["id"], e["to"]): e for e in events("setValue")}
    for (bar, to), event in set_values.items():
        checks.expect(event["hr"] == "0x00000000", f"SetValue({to}) on {bar} failed: {event['hr']}")
        checks.expect(
            close(event.get("range", {}).get("value"), to),
            f"after SetValue({to}) {bar} reads {event.get('range', {}).get('value')}",
        )
    changed = [
        e["newValue"]
        for e in events("propertyChanged")
        if e["propertyId"] == RANGE_VALUE_VALUE and e["on"]["id"] == "Form1.VScroll2"
    ]
    # One step down with the keyboard from 1.0 s, then 0.5 s and 1.0 s set
    # through the RangeValue pattern: each new value raised in seconds.
    checks.expect(
        [round(value, 9) for value in changed] == [0.9, 0.5, 1.0],
        f"the speed bar raised the values {changed}, not 0.9, 0.5 and 1.0 (seconds)",
    )

    invokes = {e["id"]: e for e in events("invoke")}
    start = invokes.get("Form1.Command1_0")
    if not checks.expect(start and start["hr"] == "0x00000000", f"Invoke on 'Inici': {start}"):
        return
    played = events("played")
    moves = log_moves(played[0].get("log") if played else None)
    checks.expect(
        len(moves) == 2**DISCS - 1,
        f"after 'Inici' with {DISCS} discs the log lists {len(moves)} moves, not {2**DISCS - 1}",
    )

    notes = [e for e in events("notification")]
    before = [e for e in notes if e["ms"] < start["ms"]]
    checks.expect(not before, f"{len(before)} notifications came before 'Inici': {before}")
    # At one move a second, a move is announced at most once in 2 s, the
    # newest: the first move, the last, and the second or none between.
    during = [e for e in notes if e["ms"] >= start["ms"]]
    steps = []
    for index, note in enumerate(during):
        step = STEP.match(note.get("stepLine") or "")
        steps.append(int(step.group(1)) if step else None)
        expected = moves[steps[-1]] if step and steps[-1] < len(moves) else None
        checks.expect(
            expected and tuple(int(g) for g in step.groups()) == expected,
            f"notification {index} came as the step line read {note.get('stepLine')!r},"
            f" where the log's move is {expected}",
        )
        checks.expect(
            expected and note["text"] == f"Disc {expected[1]} de {expected[2]} a {expected[3]}",
            f"notification {index} says {note['text']!r}, the disc and towers of {expected}",
        )
        checks.expect(
            note["focus"]["id"] == "Form1.Command1_0",
            f"notification {note['text']!r} came with the focus on {note['focus']}",
        )
    checks.expect(
        steps[:1] == [0] and steps[-1:] == [len(moves) - 1] and steps == sorted(set(steps))
        and len(steps) >= 2,
        f"the moves announced, {steps}, are the first, the last, and in order between",
    )
    apart = [b["ms"] - a["ms"] for a, b in zip(during, during[1:])]
    checks.expect(all(gap >= 1800 for gap in apart), f"notifications 2 s apart ({apart} ms)")
    checks.expect(played and played[0]["focus"]["id"] == "Form1.Command1_0", f"after the run: {played}")

    end = invokes.get("Form1.Command1_1")
    checks.expect(end and end["hr"] == "0x00000000", f"Invoke on 'Fi': {end}")
    checks.expect(status == 0, f"the program ended with status {status} after 'Fi', not 0")


def show(record):
    print("The tree, as the stand-in walked it (AutomationId, control type, name, patterns):")
    for e in record:
        if e["event"] == "element":
            extra = ""
            if e.get("range"):
                r = e["range"]
                extra = f" range {r['min']:g}..{r['max']:g} value {r['value']:g} step {r['small']:g}"
            print(
                f"  {'  ' * e['depth']}{e['id'] or '-'} {e['type']} {json.dumps(e['name'], ensure_ascii=False)}"
                f" [{','.join(e['patterns'])}]{extra}"
            )
    # A move: the step line's new text, the notification, the towers redrawn.
    def step_line_changed(e):
        return e["event"] == "automationEvent" and e["eventId"] == TEXT_CHANGED and e["on"]["id"] == "Form1.Text1"

    notes = [i for i, e in enumerate(record) if e["event"] == "notification"]
    if notes:
        first = notes[0]
        while first > 0 and not step_line_changed(record[first - 1]) and record[first - 1]["event"] != "invoke":
            first -= 1
        if first > 0 and step_line_changed(record[first - 1]):
            first -= 1
        end = notes[0] + 1
        while end < len(record) and not step_line_changed(record[end]) and record[end]["event"] != "played":
            end += 1
        print("The record of the first move:")
        for line in record[first:end]:
            print("  " + json.dumps(line, ensure_ascii=False))


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    runner, program, standin, client = sys.argv[1:]
    if not os.environ.get("TELVO_WINE_SESSION"):
        print("uia-wine.py: run it in a Wine session of its own (scripts/wine-session.sh)", file=sys.stderr)
        return 2
    # A crash of the program ends it at once, with a backtrace in its output,
    # instead of waiting on Wine's crash dialog.
    subprocess.run(
        ["wine", "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD",
         "/d", "0", "/f"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=True,
    )
    system32 = os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "system32")
    shutil.copyfile(standin, os.path.join(system32, "uiautomationcore.dll"))

    work = tempfile.mkdtemp(prefix="telvo-uia.")
    try:
        record_path = os.path.join(work, "record.jsonl")
        env = dict(os.environ)
        # Windows' own platform plugin, the one that has the UI Automation bridge.
        env.pop("QT_QPA_PLATFORM", None)
        env["WINEDLLOVERRIDES"] = env.get("WINEDLLOVERRIDES", "") + ";uiautomationcore=n"
        env["TELVO_UIA_RECORD"] = "Z:" + record_path.replace("/", "\\")
        env["TELVO_UIA_DISCS"] = str(DISCS)
        began = time.monotonic()
        with open(os.path.join(work, "program.log"), "wb") as output:
            window = subprocess.Popen([runner, program], env=env, stdout=output, stderr=subprocess.STDOUT)
            try:
                asked = subprocess.run([runner, client], env=env, capture_output=True, text=True, timeout=120)
                print(asked.stdout.strip())
                status = window.wait(timeout=60)
            except subprocess.TimeoutExpired:
                window.kill()
                window.wait()
                status = None
        took = time.monotonic() - began
        record = []
        if os.path.exists(record_path):
            with open(record_path, encoding="utf-8") as lines:
                record = [json.loads(line) for line in lines if line.strip()]
        show(record)
        if record:
            print(f"The program ran {took:.1f} s, the stand-in's record spans {record[-1]['ms'] / 1000:.1f} s")
        checks = Checks()
        check(record, status, checks)
        if checks.failures:
            for failure in checks.failures:
                print("FAIL: " + failure)
            with open(os.path.join(work, "program.log"), encoding="utf-8", errors="replace") as log:
                print("--- the program's output:\n" + log.read())
            return 1
        print("PASS: the tree, the bars, 'Inici' and one notification per move")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
