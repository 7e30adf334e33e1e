#!/usr/bin/python3
"""Clients on the accessibility bus that would stall the real program or mislead it.

    a11y_stall.py [--measure] [--huge-growth N] [--name-limit S] [--case NAME]... PROGRAM

Starts the program as a11y_bus.py does (a virtual X server, a session bus and
an accessibility bus of its own), afresh for each case, and runs the cases
(all unless named):

- text: the step line is set, through EditableText.SetTextContents, to one
  grapheme cluster of 16,384 UTF-16 units (U+1100 and 16,383 x U+1161, no
  combining marks), which must be refused with InvalidArgs; then to the
  longest cluster the bus lets through, repeated to the longest text, whose
  character places, hit test and whole extents must come in time;
- registry: 200 event names of 100,000 characters registered with the
  registry (Registry.RegisterEvent) by another client, which the program
  hears of, and a short one 20 times at 10 Hz while they are held, and then
  all taken away again;
- late: a listener registered after the program started must be sent its
  events (the speed bar's new value);
- getall: Properties.GetAll of the window's Accessible interface, 500 calls
  sent at once from each of 20 connections: every answer must be the whole
  map that a quiet GetAll gives, or an error;
- huge: Accessible.GetRole with an argument of 8,000,000 one-letter strings
  (a 61 MiB message), which must be refused, the program's peak memory
  growing by less than 4 times the message (N times, given).

During each case another connection asks for the window's name every 50 ms.
For each case it prints the slowest reply to the case's own calls, the
longest the name took, and the program's peak memory (VmHWM); it fails when a
reply is wrong, when the name took longer than 2 s (S, given), or when the
program died. In the getall case the name is asked behind the 10,000 calls,
which the program answers in the order they came: there the name must come
within 2 s of the slowest of them, in its turn. How long the 10,000 take is
the machine's speed, not a stall of the program (on two cores that two
compilers shared at an equal part, 8 s against 0.8 s), and is printed. With
--measure it prints the figures and checks nothing.

Exits 77 (skipped) with a message when a package it needs is missing.
"""

import os
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a11y_bus  # noqa: E402

ATSPI = "org.a11y.atspi."
PROPERTIES = "org.freedesktop.DBus.Properties"
ROOT = "/org/a11y/atspi/accessible/root"
CASES = ["text", "registry", "late", "getall", "huge"]
# The longest a name may take while a case runs, on the busiest machine (the
# program answers in tenths of a second at worst; the cases took seconds).
NAME_LIMIT_S = 2.0
# The most the program's peak memory may grow by, in sizes of the message
# of the huge case: the message itself is read whole by libdbus.
HUGE_GROWTH = 4
# Each call is given this long; a stalled program answers after it, or never.
CALL_TIMEOUT_MS = 120000


def connect(address):
    from gi.repository import Gio
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


def call(bus, name, path, interface, member, signature=None, values=None,
         timeout=CALL_TIMEOUT_MS):
    """(reply, error, seconds)."""
    from gi.repository import GLib, Gio
    began = time.monotonic()
    try:
        reply = bus.call_sync(name, path, interface, member,
                              GLib.Variant(signature, values) if signature else None, None,
                              Gio.DBusCallFlags.NONE, timeout, None).unpack()
        return reply, None, time.monotonic() - began
    except GLib.Error as error:
        return None, error.message, time.monotonic() - began


class NameWatch:
    """Asks for the window's name every 50 ms from a connection of its own;
    the longest it waited."""

    def __init__(self, address, name, path):
        self.bus, self.name, self.path = connect(address), name, path
        self.longest, self.failed = 0.0, None
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        while not self.stop.is_set():
            reply, error, took = call(self.bus, self.name, self.path, PROPERTIES, "Get",
                                      "(ss)", (ATSPI + "Accessible", "Name"))
            self.longest = max(self.longest, took)
            if error and not self.failed:
                self.failed = error
            self.stop.wait(0.05)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.stop.set()
        self.thread.join()


def peak_kb(pid):
    return a11y_bus.status_kb(pid, "VmHWM")


def find_program(bus):
    """The program's name on the bus and its window's path."""
    from gi.repository import GLib
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        try:
            children = call(bus, "org.a11y.atspi.Registry", ROOT, ATSPI + "Accessible",
                            "GetChildren", timeout=2000)[0]
            for owner, path in (children[0] if children else []):
                named = call(bus, owner, path, PROPERTIES, "Get", "(ss)",
                             (ATSPI + "Accessible", "Name"), 2000)[0]
                if named and named[0] == "torres-de-telvo":
                    windows = call(bus, owner, path, ATSPI + "Accessible", "GetChildren",
                                   timeout=2000)[0]
                    if windows and windows[0]:
                        return owner, windows[0][0][1]
        except GLib.Error:
            pass
        time.sleep(0.2)
    return None, None


def find_named(bus, owner, path, wanted):
    """The path of the first object named `wanted` under `path`."""
    todo = [path]
    while todo:
        here = todo.pop()
        named = call(bus, owner, here, PROPERTIES, "Get", "(ss)",
                     (ATSPI + "Accessible", "Name"), 2000)[0]
        if named and named[0] == wanted:
            return here
        children = call(bus, owner, here, ATSPI + "Accessible", "GetChildren", timeout=2000)[0]
        todo += [child for _, child in (children[0] if children else [])]
    return None


def case_text(bus, owner, window, check):
    """The slowest reply."""
    step_line = find_named(bus, owner, window, "Pas actual")
    editable, text = ATSPI + "EditableText", ATSPI + "Text"
    slowest = 0.0
    before = call(bus, owner, step_line, text, "GetText", "(ii)", (0, -1))[0]
    one_cluster = "\u1100" + "\u1161" * 16383
    reply, error, took = call(bus, owner, step_line, editable, "SetTextContents", "(s)",
                              (one_cluster,))
    slowest = max(slowest, took)
    check(error is not None and "InvalidArgs" in error,
          f"a text of one cluster of {len(one_cluster)} units is refused "
          f"({error or reply}, in {took:.2f} s)")
    # Whatever was let through, its measure must come in time.
    asks = [("GetCharacterExtents", "(iu)", (0, 0)), ("GetOffsetAtPoint", "(iiu)", (-5, -5, 0)),
            ("GetRangeExtents", "(iiu)", (0, -1, 0))]
    for member, signature, values in asks:
        reply, error, took = call(bus, owner, step_line, text, member, signature, values)
        slowest = max(slowest, took)
        check(error is None and took < a11y_bus.CALL_LIMIT_S,
              f"then Text.{member}{values} answered {reply or error} in {took:.2f} s")
    # The longest clusters the bus lets through, up to the longest text.
    longest = ("\u1100" + "\u1161" * 63) * (32767 // 64)
    reply, error, took = call(bus, owner, step_line, editable, "SetTextContents", "(s)",
                              (longest,))
    check(error is None, f"a text of {len(longest)} units in clusters of 64 is taken "
                         f"({error or reply})")
    for member, signature, values in asks + [("GetCharacterExtents", "(iu)",
                                              (len(longest) - 1, 0))]:
        reply, error, took = call(bus, owner, step_line, text, member, signature, values)
        slowest = max(slowest, took)
        check(error is None and took < a11y_bus.CALL_LIMIT_S,
              f"on it, Text.{member}{values} answered {reply or error} in {took:.2f} s")
    call(bus, owner, step_line, editable, "SetTextContents", "(s)", (before[0],))
    return slowest


def case_registry(bus, owner, window, check):
    """200 long names registered at once, then one short name 20 times at
    10 Hz while they are held, then all taken away."""
    from gi.repository import GLib, Gio
    registry, path = "org.a11y.atspi.Registry", "/org/a11y/atspi/registry"
    names = [f"Object:StateChanged:{n:03d}" + "x" * (100000 - 23) for n in range(200)]
    # at-spi2-core from 2.33 on takes the name, its properties and the
    # application's bus name; before, the name alone.
    introspection = call(bus, registry, path, "org.freedesktop.DBus.Introspectable",
                         "Introspect")[0]
    short = introspection and 'name="RegisterEvent"' in introspection[0] and \
        "properties" not in introspection[0].split('name="RegisterEvent"')[1].split("</method>")[0]

    def arguments(name):
        return GLib.Variant("(s)", (name,)) if short else GLib.Variant("(sass)", (name, [], ""))

    slowest, errors, waiting = [0.0], [], [0]
    loop = GLib.MainLoop()

    def done(connection, result, began):
        try:
            connection.call_finish(result)
        except GLib.Error as error:
            errors.append(error.message)
        slowest[0] = max(slowest[0], time.monotonic() - began)
        waiting[0] -= 1
        if waiting[0] == 0:
            loop.quit()

    def send_all(member, batch):
        for name in batch:
            waiting[0] += 1
            bus.call(registry, path, registry, member,
                     arguments(name) if member == "RegisterEvent" else GLib.Variant("(s)", (name,)),
                     None, Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None, done, time.monotonic())
        GLib.timeout_add_seconds(CALL_TIMEOUT_MS // 1000 + 10, loop.quit)
        loop.run()

    send_all("RegisterEvent", names)
    check(not errors, f"the registry took 200 event names ({errors[:1]})")
    events = call(bus, registry, path, registry, "GetRegisteredEvents")[0]
    held = sum(len(event) for _, event, *_ in events[0]) if events else 0
    print(f"      the registry holds {held:,} characters of event names")
    for n in range(20):
        send_all("RegisterEvent", ["Object:StateChanged:Focused"])
        time.sleep(0.1)
    # The program hears of each and has asked what it asks by now.
    time.sleep(2)
    send_all("DeregisterEvent", names + ["Object:StateChanged:Focused"] * 20)
    time.sleep(2)
    return slowest[0]


def case_late(bus, owner, window, check):
    """A listener registered after the program started is sent its events:
    the program hears of it from the registry's signal, and its bridge asks
    for the listeners then."""
    from gi.repository import GLib, Gio
    registry, path = "org.a11y.atspi.Registry", "/org/a11y/atspi/registry"
    speed = find_named(bus, owner, window, "temps")
    heard = []
    subscription = bus.signal_subscribe(owner, ATSPI + "Event.Object", "PropertyChange", None,
                                        None, Gio.DBusSignalFlags.NONE,
                                        lambda *signal: heard.append(signal[5][0]))
    event = "Object:PropertyChange:AccessibleValue"
    began = time.monotonic()
    reply, error, _ = call(bus, registry, path, registry, "RegisterEvent", "(sass)",
                           (event, [], ""))
    if error and "InvalidArgs" in error:
        reply, error, _ = call(bus, registry, path, registry, "RegisterEvent", "(s)", (event,))
    check(error is None, f"a listener of {event} is registered ({error or 'done'})")
    deadline = time.monotonic() + 5
    value = 1.5
    while not heard and time.monotonic() < deadline:
        call(bus, owner, speed, PROPERTIES, "Set", "(ssv)",
             (ATSPI + "Value", "CurrentValue", GLib.Variant("d", value)))
        # (another value each time: a value set again changes nothing)
        value = 3.5 - value
        context = GLib.MainContext.default()
        pause = time.monotonic() + 0.2
        while time.monotonic() < pause:
            context.iteration(False)
            time.sleep(0.01)
    took = time.monotonic() - began
    check(bool(heard), f"the program sends it the speed bar's new value within 5 s "
                       f"({heard[:1]}, after {took:.2f} s)")
    bus.signal_unsubscribe(subscription)
    call(bus, registry, path, registry, "DeregisterEvent", "(s)", (event,))
    return took


def case_getall(bus, owner, window, check, address):
    from gi.repository import GLib, Gio
    quiet = call(bus, owner, window, PROPERTIES, "GetAll", "(s)", (ATSPI + "Accessible",))
    check(quiet[1] is None and "Name" in quiet[0][0],
          f"a quiet GetAll answers {quiet[0] or quiet[1]}")
    whole = quiet[0][0] if quiet[1] is None else {}
    connections = [connect(address) for _ in range(20)]
    answers = {"whole": 0, "less": 0, "error": 0}
    slowest = [0.0]
    waiting = [0]
    loop = GLib.MainLoop()

    def done(connection, result, began):
        try:
            reply = connection.call_finish(result).unpack()[0]
            answers["whole" if reply == whole else "less"] += 1
        except GLib.Error:
            answers["error"] += 1
        slowest[0] = max(slowest[0], time.monotonic() - began)
        waiting[0] -= 1
        if waiting[0] == 0:
            loop.quit()

    for connection in connections:
        for _ in range(500):
            waiting[0] += 1
            connection.call(owner, window, PROPERTIES, "GetAll",
                            GLib.Variant("(s)", (ATSPI + "Accessible",)), None,
                            Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None, done,
                            time.monotonic())
    GLib.timeout_add_seconds(CALL_TIMEOUT_MS // 1000 + 10, loop.quit)
    loop.run()
    check(answers["less"] == 0 and answers["whole"] > 0,
          f"of 10,000 GetAll sent at once, {answers['whole']} answered the whole map, "
          f"{answers['less']} less and {answers['error']} an error")
    for connection in connections:
        connection.close_sync(None)
    return slowest[0]


def case_huge(bus, owner, window, check):
    """The slowest reply, and the size of the message."""
    from gi.repository import GLib, Gio
    # Made before the clock starts: this process takes seconds to make it.
    count = 8000000
    argument = GLib.Variant("(as)", (["x"] * count,))
    # In D-Bus's layout each string is its length (4 bytes), its letter and
    # a nul, padded to 4 bytes.
    size = 4 + 8 * count
    began = time.monotonic()
    try:
        reply, error = bus.call_sync(owner, window, ATSPI + "Accessible", "GetRole", argument,
                                     None, Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS,
                                     None).unpack(), None
    except GLib.Error as fault:
        reply, error = None, fault.message
    took = time.monotonic() - began
    check(error is not None and "InvalidArgs" in error,
          f"Accessible.GetRole with 8,000,000 strings ({size / 2 ** 20:.0f} MB) is refused "
          f"({error or reply})")
    return took, size


def run_case(program, case, measure):
    from gi.repository import Gio, GLib
    failures = []

    def check(condition, message):
        if not measure:
            a11y_bus.check(condition, message)
            if not condition:
                failures.append(message)
        else:
            print(f"      {message}")
        return condition

    env = {key: value for key, value in os.environ.items() if key != "TELVO_A11Y_INNER"}
    env["QT_QPA_PLATFORM"] = "xcb"
    app = subprocess.Popen([program], env=env)
    try:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                    "GetAddress", None, GLib.VariantType("(s)"),
                                    Gio.DBusCallFlags.NONE, 2000, None).unpack()[0]
        bus = connect(address)
        owner, window = find_program(bus)
        if not check(owner is not None, f"{case}: the program is on the accessibility bus"):
            return failures
        time.sleep(0.5)
        before = peak_kb(app.pid)
        with NameWatch(address, owner, window) as watch:
            if case == "getall":
                slowest = case_getall(bus, owner, window, check, address)
            elif case == "huge":
                slowest, size = case_huge(bus, owner, window, check)
            else:
                slowest = {"text": case_text, "registry": case_registry,
                           "late": case_late}[case](bus, owner, window, check)
            time.sleep(0.3)
        alive = app.poll() is None
        peak = peak_kb(app.pid) if alive else 0
        print(f"      {case}: slowest reply {slowest:.2f} s, the window's name at worst "
              f"{watch.longest:.2f} s, peak memory (VmHWM) {before / 1024:.0f} MB before, "
              f"{peak / 1024:.0f} MB after")
        check(alive, f"{case}: the program still runs")
        if case == "huge":
            check(peak - before < HUGE_GROWTH * size // 1024,
                  f"{case}: the program's memory grew by less than {HUGE_GROWTH} times the "
                  f"message ({(peak - before) / 1024:.0f} MB)")
        if case == "getall":
            # Asked behind the flood, answered in its turn.
            limit, within = NAME_LIMIT_S + slowest, f"{NAME_LIMIT_S:.0f} s of the slowest GetAll"
        else:
            limit, within = NAME_LIMIT_S, f"{NAME_LIMIT_S:.0f} s"
        check(watch.longest < limit and watch.failed is None,
              f"{case}: the window's name came within {within} "
              f"({watch.longest:.2f} s{', ' + watch.failed if watch.failed else ''})")
        return failures
    finally:
        if app.poll() is None:
            app.kill()
        app.wait()


def inner(program, cases, measure):
    bus_launcher = a11y_bus.start_accessibility_bus()
    try:
        failures = []
        for case in cases:
            failures += run_case(program, case, measure)
        return 1 if failures else 0
    finally:
        bus_launcher.terminate()
        bus_launcher.wait()


def main():
    global HUGE_GROWTH, NAME_LIMIT_S
    args = sys.argv[1:]
    measure, cases = False, []
    while args and args[0].startswith("--"):
        if args[0] == "--measure":
            measure, args = True, args[1:]
        elif args[0] == "--huge-growth" and len(args) > 1 and args[1].isdigit():
            HUGE_GROWTH, args = int(args[1]), args[2:]
        elif args[0] == "--name-limit" and len(args) > 1 and args[1].isdigit():
            NAME_LIMIT_S, args = float(args[1]), args[2:]
        elif args[0] == "--case" and len(args) > 1 and args[1] in CASES:
            cases, args = cases + [args[1]], args[2:]
        else:
            print(__doc__)
            return 2
    if len(args) != 1:
        print(__doc__)
        return 2
    cases = cases or CASES
    if os.environ.get("TELVO_A11Y_INNER"):
        signal.alarm(600)
        return inner(args[0], cases, measure)
    options = (["--measure"] if measure else []) + ["--huge-growth", str(HUGE_GROWTH),
                                                    "--name-limit", str(int(NAME_LIMIT_S))]
    options += [word for case in cases for word in ("--case", case)]
    return a11y_bus.outer(args[0], None, inner_command=[os.path.abspath(__file__)] + options,
                          timeout=660)


if __name__ == "__main__":
    sys.exit(main())
