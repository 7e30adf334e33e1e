#!/usr/bin/python3
"""A careless or hostile client on the accessibility bus, let loose on the real program.

    a11y_fuzz.py [--seconds N] [--seed S] [--clients K] [--rss-growth-mb M] PROGRAM

Starts the program as a11y_bus.py does (a virtual X server, a session bus and
an accessibility bus of its own), and for N seconds (60 unless told) sends it
random calls from K connections at once (4 unless told), seeded with S (the
time unless told; ctest gives a fixed one). The seed is printed, and on a
failure the command that runs the same calls again; with K connections the
calls interleave as the machine lets them, so a replay sends the same calls
in each connection, not always in the same order between them:

- to every object of the window and to objects that are gone or never were,
  to every AT-SPI interface and to interfaces the object lacks, to AT-SPI's
  methods and properties and to made-up ones;
- with the arguments AT-SPI declares, filled with extreme values (offsets at
  +-2^31, the texts' ends, infinities, texts up to 40,000 characters and a
  letter with 65,536 combining marks), and with wrongly typed, missing and
  extra arguments;
- while the program plays 3 to 10 discs at 0.1 s a move, which is restarted
  and reset again and again;
- and, in the quiet spells between playbacks, only calls that must not change
  anything (queries, and edits the program must refuse), after which every
  text and bar value must be as it was.

It fails when the program dies, when any call takes longer than 2 s, when
the program's memory (resident set) grows by more than 256 MB (M, given), or when a text
or a bar changed in a quiet spell. The memory bound sees runaway growth, not
a small leak (1 KB a call is 210 to 330 MB in a 60 s run, as busy as the
machine is): LeakSanitizer, in the asan build, is the leak check. It prints the calls sent to each interface
and the slowest of each. The AT-SPI declarations come from the introspection
installed on the machine (atspi_introspection.py).

Exits 77 (skipped) with a message when a package it needs is missing.
"""

import collections
import os
import random
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a11y_bus  # noqa: E402
import atspi_introspection  # noqa: E402

CALL_LIMIT_S = 2.0
RSS_GROWTH_LIMIT_KB = 256 * 1024
ATSPI = "org.a11y.atspi."
PROPERTIES = "org.freedesktop.DBus.Properties"
FUZZED = ["Accessible", "Application", "Component", "Action", "Text", "EditableText", "Value",
          "Table", "Selection"]


def atspi_declarations():
    """{interface: ({method: in-signature}, {property: (type, writable)})} for
    the fuzzed interfaces, as the machine's introspection declares them."""
    found = atspi_introspection.declarations() or {}
    fuzzed = {name: (methods, {prop: (kind, access == "readwrite")
                               for prop, (kind, access) in properties.items()})
              for name, (methods, properties) in found.items() if name in FUZZED}
    return fuzzed or None


# --------------------------------------------------------------------------
# Values, right and wrong.

INTS = [0, 1, -1, -2, 2, 7, 100, 18373, 18374, 2 ** 31 - 1, -2 ** 31, 2 ** 31 - 2, -2 ** 31 + 1,
        65535, -65536, 1048576, -1048576]
UINTS = [0, 1, 2, 3, 4, 5, 6, 7, 2 ** 32 - 1, 2 ** 31, 255, 65536]
DOUBLES = [0.0, -0.0, 1.0, 0.1, 2.5, 10.0, 3.0, float("inf"), float("-inf"), float("nan"), 1e308,
           -1e308, 5e-324, 2.0 ** 31, -2147483649.0, 9.2e18, 0.55]


def a_string(rng):
    choice = rng.randrange(9)
    if choice == 0:
        return ""
    if choice == 1:
        return "x" * rng.choice([1, 10, 1000, 32767, 32768, 32769, 40000])
    if choice == 2:
        return "a" + "\u0301" * rng.choice([10, 1000, 30000, 65536])
    if choice == 3:
        return "".join(chr(rng.randrange(0x20, 0x2fff)) for _ in range(rng.randrange(1, 200)))
    if choice == 4:
        return "\n" * rng.randrange(1, 5000)
    if choice == 5:
        return rng.choice(["org.a11y.atspi.Accessible", "org.a11y.atspi.Text", "Name", "Id",
                           "CurrentValue", "BoundedRanges", "OffsetAtPoint", "\u00e9", "\ufffd"])
    if choice == 6:
        return "Pas 0: Disc 1 de torre 0 a torre 2"
    if choice == 7:
        return "\U0001F600" * rng.randrange(1, 100)
    return str(rng.random())


def a_value(rng, code, depth=0):
    """A GLib value of the one-character D-Bus type code, or of a container
    type in full."""
    from gi.repository import GLib
    if code == "i":
        return rng.choice(INTS) if rng.random() < 0.8 else rng.randrange(-2 ** 31, 2 ** 31)
    if code == "u":
        return rng.choice(UINTS) if rng.random() < 0.8 else rng.randrange(0, 2 ** 32)
    if code == "d":
        return rng.choice(DOUBLES) if rng.random() < 0.8 else rng.uniform(-1e6, 1e6)
    if code == "b":
        return rng.random() < 0.5
    if code == "s":
        return a_string(rng)
    if code == "o":
        return rng.choice(["/", "/org/a11y/atspi/accessible/root", "/a/b"])
    if code == "v":
        inner = rng.choice(["i", "d", "s", "b", "ad", "(d)", "o", "v", "u", "x", "a{sv}"])
        if inner == "v" and depth > 2:
            inner = "d"
        return GLib.Variant(inner, a_value(rng, inner, depth + 1))
    if code == "x":
        return rng.choice([0, -1, 2 ** 63 - 1, -2 ** 63])
    if code == "ad":
        return [rng.choice(DOUBLES) for _ in range(rng.randrange(3))]
    if code == "(d)":
        return (rng.choice(DOUBLES),)
    if code == "a{sv}":
        return {"a": GLib.Variant("i", 1)}
    raise ValueError(code)


def split_signature(signature):
    """The single complete types of a signature this fuzzer knows ("iiu")."""
    return list(signature)


WRONG_TYPES = ["i", "u", "d", "s", "b", "v", "o", "x", "ad", "(d)"]


def arguments_for(rng, signature):
    """A signature and values: the declared one mostly, or a wrong one."""
    kind = rng.random()
    types = split_signature(signature)
    if kind < 0.7:
        pass
    elif kind < 0.8 and types:
        types = types[:rng.randrange(len(types))]            # too few
    elif kind < 0.87:
        types = types + [rng.choice(WRONG_TYPES)]            # one too many
    else:
        types = [rng.choice(WRONG_TYPES) for _ in range(rng.randrange(4))]   # any
    if not types:
        return None, None
    return "(" + "".join(types) + ")", tuple(a_value(rng, code) for code in types)


# --------------------------------------------------------------------------
# The program's objects, through D-Bus alone.

class Objects:
    def __init__(self, bus, program):
        self.bus, self.program = bus, program
        self.interfaces = {}   # path -> [interface, ...]
        self.names = {}        # path -> name
        self.gone = set()      # paths seen once that no longer answer

    def call(self, path, interface, member, signature=None, values=None, timeout=5000):
        from gi.repository import GLib, Gio
        return self.bus.call_sync(self.program, path, interface, member,
                                  GLib.Variant(signature, values) if signature else None, None,
                                  Gio.DBusCallFlags.NONE, timeout, None).unpack()

    def walk(self):
        seen = {}
        names = {}
        todo = ["/org/a11y/atspi/accessible/root"]
        while todo:
            path = todo.pop()
            if path in seen:
                continue
            try:
                seen[path] = list(self.call(path, ATSPI + "Accessible", "GetInterfaces")[0])
                names[path] = self.call(path, PROPERTIES, "Get", "(ss)",
                                        (ATSPI + "Accessible", "Name"))[0]
                todo += [child for _, child in self.call(path, ATSPI + "Accessible",
                                                         "GetChildren")[0]]
            except Exception as error:
                if path in self.interfaces and "UnknownObject" not in str(error):
                    # Known, and not gone: kept as it was.
                    seen[path] = self.interfaces[path]
                    names[path] = self.names.get(path)
                    todo += [known for known in self.interfaces
                             if known not in seen and known != path]
                continue
        self.gone |= set(self.interfaces) - set(seen)
        self.interfaces, self.names = seen, names

    def named(self, name, interface):
        return next(path for path, found in self.names.items()
                    if found == name and ATSPI + interface in self.interfaces[path])

    def snapshot(self):
        """Every text and every bar value."""
        state = {}
        for path, interfaces in self.interfaces.items():
            if ATSPI + "Text" in interfaces:
                state[(path, "text")] = self.call(path, ATSPI + "Text", "GetText", "(ii)",
                                                  (0, -1))[0]
            if ATSPI + "Value" in interfaces:
                state[(path, "value")] = self.call(path, PROPERTIES, "Get", "(ss)",
                                                   (ATSPI + "Value", "CurrentValue"))[0]
        return state


# Members that change nothing the snapshot holds.
def is_query(member):
    return member.startswith(("Get", "Is", "Contains")) or member == "Introspect"


class Fuzzer:
    def __init__(self, rng, declarations, objects, address, program):
        self.rng, self.declarations, self.objects = rng, declarations, objects
        self.address, self.program = address, program
        self.quiet = False
        self.stop = False
        # Each switch to a quiet spell or out of it is a new phase; a client
        # has left the last one once a call it made in this one is answered.
        self.phase = 0
        self.done_phase = {}
        self.end_button = objects.named("Fi", "Action")
        self.lock = threading.Lock()
        self.calls = {}      # interface -> count
        self.slowest = {}    # interface -> (seconds, call)
        self.slow = []       # calls over the limit
        self.dead = None
        self.long_ones = []   # calls over half a second, to show
        self.quiet_answers = []   # calls in quiet spells answered without an error, queries aside
        self.recent = collections.deque(maxlen=12)   # the last calls sent, to show at a death

    def a_call(self, rng):
        objects = self.objects
        paths = list(objects.interfaces)
        roll = rng.random()
        if roll < 0.03 and objects.gone:
            path = rng.choice(sorted(objects.gone))
        elif roll < 0.06:
            path = "/org/a11y/atspi/accessible/" + str(rng.choice(
                [0, 1, 2 ** 31, 2 ** 31 + rng.randrange(200), 2 ** 32 - 1, 4000000000]))
        elif roll < 0.07:
            path = rng.choice(["/org/a11y/atspi/accessible", "/org/a11y/atspi/accessible/null",
                               "/org/a11y/atspi/cache", "/"])
        else:
            path = rng.choice(paths)
        has = objects.interfaces.get(path, [ATSPI + "Accessible"])
        roll = rng.random()
        if roll < 0.2:
            return self.a_property_call(rng, path, has)
        if roll < 0.25:
            interface = rng.choice([ATSPI + name for name in FUZZED] + ["org.example.Nothing"])
        else:
            interface = rng.choice(has)
        short = interface[len(ATSPI):] if interface.startswith(ATSPI) else None
        methods = self.declarations.get(short, ({}, {}))[0]
        if methods and rng.random() < 0.9:
            member = rng.choice(sorted(methods))
            declared = methods[member]
        else:
            member = rng.choice(["Frob", "getall", "SetCurrentValue", "SetId", "GetText",
                                 "gettext", "Get", "BoundedRanges", "DoAction"])
            declared = rng.choice(["", "i", "ii", "iiu", "s", "d"])
        if path == self.end_button and member == "DoAction" and interface == ATSPI + "Action":
            # "Fi" ends the program, as it must; it is pressed only with
            # arguments the guard refuses.
            signature, values = arguments_for(rng, declared)
            return None if signature == "(i)" else (path, interface, member, signature, values)
        if self.quiet and not is_query(member):
            # Only an edit the guard must refuse for its signature (not for
            # an interface the object seems to lack: a walk of the tree under
            # load may miss one).
            signature, values = arguments_for(rng, declared)
            # (a made-up call may be a real one: "DoAction" with one integer)
            if (signature or "()") == "(" + methods.get(member, declared) + ")":
                return None
        else:
            signature, values = arguments_for(rng, declared)
        return path, interface, member, signature, values

    def a_property_call(self, rng, path, has):
        roll = rng.random()
        interface = rng.choice(has) if roll < 0.85 else rng.choice(
            [ATSPI + name for name in FUZZED] + ["org.example.Nothing"])
        short = interface[len(ATSPI):] if interface.startswith(ATSPI) else None
        props = self.declarations.get(short, ({}, {}))[1]
        name = rng.choice(sorted(props) + ["BoundedRanges", "OffsetAtPoint", "Frob", "Id"]) \
            if props and rng.random() < 0.85 else rng.choice(["BoundedRanges", "AccessibleAtPoint",
                                                              "Frob", "", "Id"])
        member = rng.choice(["Get", "Get", "GetAll", "Set", "Frob", "getall"])
        if member == "Get":
            return path, PROPERTIES, member, "(ss)", (interface, name)
        if member == "GetAll":
            return path, PROPERTIES, member, "(s)", (interface,)
        if member == "Set":
            if self.quiet and name in props and props[name][1]:
                return None
            from gi.repository import GLib
            code = props.get(name, ("d",))[0] if rng.random() < 0.5 else rng.choice(
                ["i", "d", "s", "ad", "(d)", "o", "v", "b"])
            if code not in ("i", "d", "s", "ad", "(d)", "o", "v", "b", "u", "x"):
                code = "s"
            return path, PROPERTIES, member, "(ssv)", (interface, name,
                                                        GLib.Variant(code, a_value(rng, code)))
        signature, values = arguments_for(rng, "s")
        return path, PROPERTIES, member, signature, values

    def client(self, number, seed):
        """Connection `number`'s calls, from its own `seed`, drawn from the run's
        seed before any connection starts: the same calls in each connection
        whenever the run's seed is the same."""
        from gi.repository import GLib, Gio
        rng = random.Random(seed)
        bus = Gio.DBusConnection.new_for_address_sync(
            self.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        while not self.stop:
            phase = self.phase
            made = self.a_call(rng)
            if made is None:
                self.done_phase[number] = phase
                continue
            path, interface, member, signature, values = made
            try:
                parameters = GLib.Variant(signature, values) if signature else None
            except (TypeError, OverflowError, ValueError):
                continue
            shown = f"{interface}.{member}{signature or '()'} on {path}"
            with self.lock:
                self.recent.append(f"{shown} {str(values)[:100]}")
            began = time.monotonic()
            error = None
            try:
                bus.call_sync(self.program, path, interface, member, parameters, None,
                              Gio.DBusCallFlags.NONE, int(CALL_LIMIT_S * 2500), None)
            except GLib.Error as fault:
                error = fault.message
            took = time.monotonic() - began
            self.done_phase[number] = phase
            key = interface if interface != PROPERTIES else f"{PROPERTIES} {member}"
            with self.lock:
                if self.quiet and error is None and not (
                        is_query(member) or (interface == PROPERTIES and member == "Get")):
                    # Answered, and not a query: shown if something changed.
                    self.quiet_answers.append(f"{shown} {str(values)[:80]}")
                self.calls[key] = self.calls.get(key, 0) + 1
                if took > self.slowest.get(key, (0, ""))[0]:
                    self.slowest[key] = (took, shown)
                if took > CALL_LIMIT_S or (error and ("NoReply" in error or "Timeout" in error
                                                      or "timed out" in error)):
                    self.slow.append((took, shown, error))
                if took > 0.5:
                    self.long_ones.append((round(took, 2), began, f"{shown} {str(values)[:80]}"))
                if error and ("ServiceUnknown" in error or "Disconnected" in error
                              or "NoReply" in error and self.dead is None):
                    self.dead = self.dead or f"{shown}: {error}"


def rss_kb(pid):
    return a11y_bus.status_kb(pid, "VmRSS")


def inner(program, seconds, seed, clients):
    from gi.repository import Gio, GLib

    check = a11y_bus.check
    declarations = atspi_declarations()
    if not declarations:
        a11y_bus.skip("no AT-SPI introspection is installed (libatk-bridge2.0-0)")
    bus_launcher = a11y_bus.start_accessibility_bus()
    env = {key: value for key, value in os.environ.items() if key != "TELVO_A11Y_INNER"}
    env["QT_QPA_PLATFORM"] = "xcb"
    errors = open(os.path.join(os.environ["XDG_RUNTIME_DIR"], "program-stderr"), "w+")
    app = subprocess.Popen([program], env=env, stderr=errors)
    try:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                    "GetAddress", None, GLib.VariantType("(s)"),
                                    Gio.DBusCallFlags.NONE, 2000, None).unpack()[0]
        bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        registry = Objects(bus, "org.a11y.atspi.Registry")
        name = None
        # A debug or sanitized build on two busy cores may take many seconds
        # to put its bridge on the bus.
        deadline = time.monotonic() + 40
        while name is None and time.monotonic() < deadline:
            try:
                for owner, path in registry.call("/org/a11y/atspi/accessible/root",
                                                 ATSPI + "Accessible", "GetChildren")[0]:
                    probe = Objects(bus, owner)
                    if probe.call(path, PROPERTIES, "Get", "(ss)",
                                  (ATSPI + "Accessible", "Name"))[0] == "torres-de-telvo" \
                            and probe.call(path, PROPERTIES, "Get", "(ss)",
                                           (ATSPI + "Accessible", "ChildCount"))[0]:
                        name = owner
            except GLib.Error:
                pass
            time.sleep(0.2)
        if not check(name is not None, "the program is on the accessibility bus"):
            errors.flush()
            errors.seek(0)
            said = errors.read()[-2000:]
            print(f"      the program {'runs' if app.poll() is None else f'ended with {app.returncode}'};"
                  f" its standard error:\n{said}")
            return 1
        time.sleep(0.5)
        objects = Objects(bus, name)
        objects.walk()
        print(f"      {len(objects.interfaces)} objects; seed {seed}, {clients} connections, "
              f"{seconds} s")
        discs = objects.named("# discs", "Value")
        speed = objects.named("temps", "Value")
        start = objects.named("Inici", "Action")

        def set_value(path, value):
            objects.call(path, PROPERTIES, "Set", "(ssv)",
                         (ATSPI + "Value", "CurrentValue", GLib.Variant("d", value)))

        rng = random.Random(seed)
        fuzzer = Fuzzer(rng, declarations, objects, address, name)
        threads = [threading.Thread(target=fuzzer.client, args=(n, rng.random()), daemon=True)
                   for n in range(clients)]
        rss_start = rss_kb(app.pid)
        rss_most = rss_start
        changed = []
        quiet_spells = 0
        for thread in threads:
            thread.start()
        end = time.monotonic() + seconds
        while time.monotonic() < end and app.poll() is None and fuzzer.dead is None:
            # Fast playback, restarted: everything goes.
            fuzzer.quiet = False
            fuzzer.phase += 1
            try:
                set_value(speed, 0.1)
                set_value(discs, float(rng.randrange(3, 11)))
                objects.call(start, ATSPI + "Action", "DoAction", "(i)", (0,))
                time.sleep(min(rng.uniform(2, 8), max(0, end - time.monotonic())))
                objects.call(start, ATSPI + "Action", "DoAction", "(i)", (0,))
                time.sleep(min(rng.uniform(0.5, 2), max(0, end - time.monotonic())))
                # A reset stops playback; then the tree is walked anew, and
                # objects that went are kept as stale ones.
                # (to another number of discs: the same one changes nothing),
                # once no call of the playback's is still on its way.
                fuzzer.quiet = True
                fuzzer.phase += 1
                waited = time.monotonic() + 10
                while time.monotonic() < waited and any(
                        fuzzer.done_phase.get(n) != fuzzer.phase for n in range(clients)):
                    time.sleep(0.05)
                # A button pressed by its action shows the press and clicks
                # 100 ms after it answered.
                time.sleep(0.5)
                now = objects.call(discs, PROPERTIES, "Get", "(ss)",
                                   (ATSPI + "Value", "CurrentValue"))[0]
                set_value(discs, float(rng.choice([n for n in range(1, 11) if n != round(now)])))
                # What the towers and the status line tell comes at most a
                # second late; a loaded machine gets as long again.
                time.sleep(3)
                objects.walk()
                before = objects.snapshot()
                time.sleep(min(rng.uniform(2, 5), max(0.5, end - time.monotonic())))
                after = objects.snapshot()
                quiet_spells += 1
                spell_changed = [(key, str(before[key])[:60], str(after.get(key))[:60])
                                 for key in before if after.get(key) != before[key]]
                if spell_changed:
                    print(f"      in quiet spell {quiet_spells}: {spell_changed[:3]}; the calls "
                          f"answered then that are no queries: {fuzzer.quiet_answers[-10:]}")
                changed += spell_changed
                fuzzer.quiet_answers.clear()
            except GLib.Error as error:
                if app.poll() is not None:
                    break
                print(f"      the driver's own call failed: {error.message}")
            if app.poll() is None:
                rss_most = max(rss_most, rss_kb(app.pid))
        fuzzer.stop = True
        for thread in threads:
            thread.join(timeout=10)

        total = sum(fuzzer.calls.values())
        print(f"      {total} calls in {seconds} s, {quiet_spells} quiet spells; per interface "
              "(calls, slowest):")
        for key in sorted(fuzzer.calls):
            took, shown = fuzzer.slowest.get(key, (0, ""))
            print(f"      {key:45} {fuzzer.calls[key]:7} {took * 1000:8.1f} ms  {shown[:90]}")
        if fuzzer.long_ones:
            print("      calls over half a second (seconds, when, call):")
            first = fuzzer.long_ones[0][1]
            for took, when, shown in sorted(fuzzer.long_ones, key=lambda one: one[1])[:40]:
                print(f"        {took:5.2f} {when - first:7.2f} {shown}")
        worst = max(fuzzer.slowest.values(), default=(0, ""))
        print(f"      the slowest call: {worst[0] * 1000:.1f} ms, {worst[1][:120]}")
        if not check(app.poll() is None and fuzzer.dead is None,
                     f"the program lived through {total} calls ({fuzzer.dead}, "
                     f"exit status {app.poll()})"):
            print("      the last calls sent:")
            for line in fuzzer.recent:
                print(f"        {line}")
        check(not fuzzer.slow, f"every call answered within {CALL_LIMIT_S} s "
                               f"({[(round(t, 2), s, e) for t, s, e in fuzzer.slow[:5]]})")
        check(rss_most - rss_start <= RSS_GROWTH_LIMIT_KB,
              f"the program's memory grew by {(rss_most - rss_start) // 1024} MB at most "
              f"({rss_start // 1024} MB at the start; limit {RSS_GROWTH_LIMIT_KB // 1024} MB)")
        check(not changed, f"no text or bar changed in {quiet_spells} quiet spells "
                           f"{changed[:3]}")
        check(quiet_spells > 0 or seconds < 15, f"{quiet_spells} quiet spells were checked")
        a11y_bus.guard_stood_in_front(errors)
        if a11y_bus.failures:
            print(f"      to run it again: a11y_fuzz.py --seconds {seconds} --seed {seed}"
                  f" --clients {clients} PROGRAM")
        return 1 if a11y_bus.failures else 0
    finally:
        if app.poll() is None:
            app.kill()
        app.wait()
        bus_launcher.terminate()
        bus_launcher.wait()


def main():
    args = sys.argv[1:]
    global RSS_GROWTH_LIMIT_KB
    options = {"--seconds": 60, "--seed": None, "--clients": 4,
               "--rss-growth-mb": RSS_GROWTH_LIMIT_KB // 1024}
    while args and args[0] in options:
        if len(args) < 2:
            print(__doc__)
            return 2
        options[args[0]] = int(args[1])
        args = args[2:]
    if len(args) != 1:
        print(__doc__)
        return 2
    seconds, clients = options["--seconds"], options["--clients"]
    RSS_GROWTH_LIMIT_KB = options["--rss-growth-mb"] * 1024
    seed = options["--seed"] if options["--seed"] is not None else int(time.time())
    if os.environ.get("TELVO_A11Y_INNER"):
        print(f"      seed {seed}" + ("" if options["--seed"] is not None else " (the time)"))
        signal.alarm(seconds + 100)
        return inner(args[0], seconds, seed, clients)
    return a11y_bus.outer(args[0], None, inner_command=[
        os.path.abspath(__file__), "--seconds", str(seconds), "--seed", str(seed),
        "--clients", str(clients), "--rss-growth-mb", str(RSS_GROWTH_LIMIT_KB // 1024)],
        timeout=seconds + 120)


if __name__ == "__main__":
    sys.exit(main())
