#!/usr/bin/python3
"""The real program as a screen reader finds it, through the accessibility bus.

    a11y_bus.py PROGRAM
    a11y_bus.py --orca PROGRAM
    a11y_bus.py --scales PROGRAM
    a11y_bus.py --pace PROGRAM
    a11y_bus.py --listener-race PROGRAM

Starts its own virtual X server, its own session bus and accessibility bus
(dbus-run-session, at-spi-bus-launcher, at-spi2-registryd), turns
accessibility on as a desktop does (org.a11y.Status IsEnabled), opens the
real window and checks through AT-SPI alone:

- the tree: roles, names, descriptions and label relations;
- the bars' values, ranges and steps, setting them, and the Down key;
- the buttons pressed by their action;
- every text query at every offset of every text object answering in time;
- every text's attributes: one run, in Catalan (language:ca);
- for each played move at 2.5 s a move, the event that a screen reader
  speaks (a status bar's notification showing, or from Qt 6.8 on an
  announcement, with the move's disc and towers) while the keyboard focus
  stays on "Inici"; with 4 discs at 0.5 s and 5 at 0.1 s a move, that event
  2 s apart, for the newest move, each move's at most 2.5 s after it was
  played, and the last always; each tower told of the discs the moves leave
  it, at most 2.5 s after the move that changed it;
- the status line's place on the screen, the step line's.

With --orca it runs the Orca screen reader on the same kind of session
instead, drives the window with the keyboard as a user does, and reads what
Orca says from its debug output (no speech server is needed for that): Tab
through the window, Down on the speed bar, Return on "Inici" and the moves
that follow at 2.5 s a move, each heard whole at Orca's default rate, a review
of the screen up to the towers, Orca's command that reads the status bar, and
the moves it says at 0.1 s a move; then which of what it said it asked a
Catalan voice for (the log's line, at least).

With --scales it opens the window at Qt scale factors 1, 1.25 and 2 in turn
and checks that each control is where the X server draws it (its place at
scale 1, scaled), that a hit test at its centre finds it, that each character
of the step line and the log lies in its box and is found at its centre, and
that a left click at the centre of "Inici" starts playback.

With --pace it measures rather than checks: with Orca running, it plays 10
discs at 2.5, 1.0, 0.5 and 0.1 s a move and prints how many moves are played
and how many Orca says in 20 s, and how many of them it could say whole (nothing else given it to say
for as long as espeak-ng, if installed, takes to say the move at Orca's default
rate); then what Orca's status-bar command says during playback.

With --listener-race it ends the registry once, as a busy machine did, and
registers its listener with the new one the bus starts; then it runs the
program under gdb, stops it where Qt's bridge, having asked the registry for
the listeners, subscribes to the registry's signal of new ones, registers a
listener there, and checks that the program sends that listener its events.

Exits 77 (skipped) with a message when a package it needs is missing.
"""

import bisect
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
# The least time between two moves announced, and between two tellings of a
# tower's discs (AnnouncementPace::WindowGap), in seconds.
ANNOUNCEMENT_GAP = 2.0
# What the bus and a busy machine may add to the time a move or a tower's
# discs are told: an announcement comes at most ANNOUNCEMENT_GAP + SLACK_S
# after the move it says was played (its step line's text arrived here), and
# no two come less than ANNOUNCEMENT_GAP - SLACK_S apart.
SLACK_S = 0.5
TOLD_WITHIN_S = ANNOUNCEMENT_GAP + SLACK_S
# A move as the log lists it: "0    1 de 0 a 2", step, disc, from, to.
LOG_LINE = re.compile(r"^(\d+) +(\d+) de (\d) a (\d)$")
# Every query is given this long; the program answers in milliseconds.
QUERY_TIMEOUT_MS = 3000
LAUNCHERS = ["/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"]


def status_kb(pid, field):
    """FIELD ("VmRSS", "VmHWM", ...) of /proc/PID/status, in kB; 0 when it has none."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def skip(message):
    print(f"SKIPPED: {message} (scripts/setup.sh test installs it)")
    sys.exit(SKIP)


def launcher():
    return next((path for path in LAUNCHERS if os.access(path, os.X_OK)), None)


# --------------------------------------------------------------------------
# The outer run: an X server and a session bus of this test's own.


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=[write_end],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        server.kill()
        raise SystemExit("FAIL: Xvfb did not start")
    return server, f":{number}"


# How long a run waits for another run's Orca to end.
ORCA_TURN_TIMEOUT_S = 200


def wait_for_orca_turn():
    """Holds, for the rest of this process, the user's lock on running Orca."""
    import fcntl

    path = os.path.join(tempfile.gettempdir(), f"telvo-a11y-orca-{os.getuid()}.lock")
    lock = open(path, "a")
    deadline = time.monotonic() + ORCA_TURN_TIMEOUT_S
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            break
        except BlockingIOError:
            if time.monotonic() > deadline:
                print(f"FAIL: another run of this test held Orca for over {ORCA_TURN_TIMEOUT_S} s")
                sys.exit(1)
            time.sleep(0.5)
    # Kept open, and so locked, until the process ends.
    wait_for_orca_turn.lock = lock
    # The Orca of a run that has just ended may take a few seconds more to go.
    deadline = time.monotonic() + 20
    while True:
        others = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                                stdout=subprocess.PIPE, text=True).stdout.split()
        if not others or time.monotonic() > deadline:
            break
        time.sleep(0.5)
    if others:
        print(f"SKIPPED: an Orca of this user is running already (process {', '.join(others)}),"
              " and Orca runs once per user")
        sys.exit(SKIP)


def outer(program, mode, inner_command=None, timeout=210):
    """Runs this script's inner run (or inner_command's, a script and its
    options, given the program) on buses of its own, for timeout seconds at
    most."""
    orca = mode in ("orca", "pace")
    for tool in (["Xvfb", "dbus-run-session", "xdotool"] + (["orca"] if orca else [])
                 + (["gdb"] if mode == "listener-race" else [])):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    if not launcher():
        skip("at-spi-bus-launcher (at-spi2-core) is not installed")
    if mode == "listener-race" and os.uname().machine != "x86_64":
        # Its breakpoint reads the stopped call's seventh argument off the
        # stack, where x86-64 passes it.
        print("SKIPPED: the stop under gdb is written for x86-64")
        sys.exit(SKIP)
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        skip(f"{sys.executable} has no pyatspi (python3-pyatspi)")

    if orca:
        # Orca will not start while another Orca of the same user runs,
        # whatever its session: runs of this test on one machine (two build
        # folders' suites at once) take turns, and a user's own Orca skips it.
        wait_for_orca_turn()

    work = tempfile.mkdtemp(prefix="telvo-a11y-")
    server = None
    try:
        server, display = start_xvfb()
        env = {
            key: value
            for key, value in os.environ.items()
            if not key.startswith(("DBUS_", "AT_SPI", "QT_", "XDG_", "WAYLAND"))
            and key not in ("DISPLAY", "NO_AT_BRIDGE")
        }
        for folder in ["run", "home", "config", "cache", "data"]:
            os.mkdir(os.path.join(work, folder), 0o700)
        env.update(
            DISPLAY=display,
            XDG_RUNTIME_DIR=os.path.join(work, "run"),
            HOME=os.path.join(work, "home"),
            XDG_CONFIG_HOME=os.path.join(work, "config"),
            XDG_CACHE_HOME=os.path.join(work, "cache"),
            XDG_DATA_HOME=os.path.join(work, "data"),
            TELVO_A11Y_INNER="1",
        )
        inner = subprocess.run(
            ["dbus-run-session", "--", sys.executable]
            + (inner_command or [os.path.abspath(__file__)] + ([f"--{mode}"] if mode else []))
            + [program],
            env=env,
            timeout=timeout,
        )
        return inner.returncode
    except subprocess.TimeoutExpired:
        print(f"FAIL: the run did not end within {timeout} s")
        return 1
    finally:
        if server:
            server.kill()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


# --------------------------------------------------------------------------
# The inner run, on the test's own buses.

failures = []


def check(condition, message):
    if condition:
        print(f"ok    {message}")
    else:
        print(f"FAIL  {message}")
        failures.append(message)
    return condition


def start_accessibility_bus():
    """Starts the accessibility bus and turns accessibility on, as a desktop
    does when the user turns on a screen reader."""
    from gi.repository import Gio, GLib

    bus_launcher = subprocess.Popen([launcher(), "--launch-immediately"])
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    deadline = time.monotonic() + 10
    while True:
        try:
            # What a desktop does when the user turns on a screen reader.
            session.call_sync(
                "org.a11y.Bus",
                "/org/a11y/bus",
                "org.freedesktop.DBus.Properties",
                "Set",
                GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
                None,
                Gio.DBusCallFlags.NONE,
                2000,
                None,
            )
            break
        except GLib.Error:
            if time.monotonic() > deadline:
                raise SystemExit("FAIL: the accessibility bus did not start")
            time.sleep(0.1)

    return bus_launcher


def inner(program):
    import pyatspi

    bus_launcher = start_accessibility_bus()
    pyatspi.setTimeout(QUERY_TIMEOUT_MS, 15000)

    def pump(seconds, until=None):
        return run_main_loop(seconds, until, 0.01)

    events = []

    def listen(event):
        record = {"type": event.type, "detail1": event.detail1, "time": time.monotonic()}
        # A new description, or an announcement's text.
        if isinstance(event.any_data, str):
            record["data"] = event.any_data
        try:
            record["role"] = event.source.getRole()
            record["name"] = event.source.name
        except Exception as error:  # a source gone by now
            record["error"] = str(error)
        events.append(record)

    kinds = [
        "object:state-changed:showing",
        "object:state-changed:focused",
        "object:property-change:accessible-value",
        "object:property-change:accessible-description",
        "object:property-change:accessible-name",
        # The step line's new move, with its text, when it is played; a
        # tower's new discs, with their list.
        "object:text-changed:insert",
    ]
    # Listening before the program starts, so that the checks see all that it
    # sends from its start: the program starts once the registry lists every
    # kind. (A listener registered while the program's bridge starts, as this
    # test's once were on a busy machine, is --listener-race's case.)
    # Qt 6.8 and later announce each move (AT-SPI's Object:Announcement,
    # which at-spi2-core 2.50 and later know of). Registered first: the
    # registry lists it, where it knows of it, by the time it lists the rest,
    # which the program's start waits for.
    try:
        pyatspi.Registry.registerEventListener(listen, "object:announcement")
    except Exception as error:
        print(f"      no announcement events: {error}")
    pyatspi.Registry.registerEventListener(listen, *kinds)
    if not wait_for_registered(kinds, pump, listener=listen):
        bus_launcher.terminate()
        bus_launcher.wait()
        return 1
    env = {key: value for key, value in os.environ.items() if key != "TELVO_A11Y_INNER"}
    env["QT_QPA_PLATFORM"] = "xcb"
    # The program's standard error, kept to be read at the end as well.
    errors = tempfile.TemporaryFile(mode="w+")
    app_process = subprocess.Popen([program], env=env, stderr=errors)

    try:
        app = None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and not app:
            desktop = pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                candidate = desktop.getChildAtIndex(index)
                if candidate and candidate.name == "torres-de-telvo" and candidate.childCount:
                    app = candidate
            if not app:
                pump(0.1)
        if not check(app is not None, "the program is on the accessibility bus"):
            return 1
        run_checks(pyatspi, app, events, pump)
        try:
            status = app_process.wait(timeout=5)
            check(status == 0, f"'Fi' ended the program with status {status}")
        except subprocess.TimeoutExpired:
            check(False, "'Fi' ended the program within 5 s")
        return guard_stood_in_front(errors)
    finally:
        if app_process.poll() is None:
            app_process.kill()
        app_process.wait()
        bus_launcher.terminate()
        bus_launcher.wait()


def run_main_loop(seconds, until=None, pause=0.02):
    """Runs this process's GLib main loop, where pyatspi's events and calls
    are handled, for at most `seconds`, or until `until()` holds; whether it
    held."""
    from gi.repository import GLib

    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if until and until():
            return True
        while context.pending():
            context.iteration(False)
        time.sleep(pause)
    return bool(until and until())


def registered_events():
    """The kinds of event that listeners have registered with the registry
    of the accessibility bus, as a program's bridge asks for them."""
    from gi.repository import Gio, GLib

    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 2000,
                                None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    try:
        reply = bus.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                              "org.a11y.atspi.Registry", "GetRegisteredEvents", None, None,
                              Gio.DBusCallFlags.NONE, QUERY_TIMEOUT_MS, None).unpack()[0]
    finally:
        bus.close_sync(None)
    # Registered as "object:state-changed:showing", listed as
    # "Object:StateChanged:Showing".
    return {event.replace("-", "").lower() for _, event, *_ in reply}


def wait_for_registered(kinds, pump, seconds=20, listener=None):
    """Waits until the registry lists every kind of `kinds`; whether it did.
    On a busy machine the registry was seen to end as it started ("AT-SPI:
    Cannot open default display"), and the bus started it anew, which knew
    nothing of the listeners registered with the one before: given the
    `listener`, the kinds still missing are registered again whenever the
    registry did not answer, and after every 2 s they stay missing."""
    from gi.repository import GLib

    wanted = {kind.replace("-", "").lower(): kind for kind in kinds}
    missing = set(wanted)
    deadline = time.monotonic() + seconds
    again = time.monotonic() + 2
    while time.monotonic() < deadline:
        lost = False
        try:
            missing = set(wanted) - registered_events()
        except GLib.Error as error:
            # The registry may still be starting, on a busy machine a second
            # time: "disconnected from message bus without replying".
            print(f"      the registry did not answer yet: {error.message}")
            lost = True
        if not missing:
            return True
        if listener and (lost or time.monotonic() > again):
            import pyatspi

            names = [wanted[kind] for kind in sorted(missing)]
            print(f"      registering again: {names}")
            # Both ask the registry, which may be gone or starting again:
            # each raises GLib.Error then, and is tried again in 2 s.
            for step in (pyatspi.Registry.deregisterEventListener,
                         pyatspi.Registry.registerEventListener):
                try:
                    step(listener, *names)
                except GLib.Error as error:
                    print(f"      the registry did not take it: {error.message}")
            again = time.monotonic() + 2
        pump(0.1)
    check(False, f"the registry lists this test's listeners within {seconds} s (missing {missing})")
    return False


def end_registry(pause=None):
    """Ends the registry of the accessibility bus, as a busy machine once saw
    it end ("Cannot open default display"); the bus starts a new one when it
    is next asked for. Whether it ended. With `pause`, the registry is
    stopped for that many seconds instead, and answers nothing in that time,
    as a registry that is starting does not."""
    from gi.repository import Gio, GLib

    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 2000,
                                None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def ask(method, name):
        return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", method, GLib.Variant("(s)", (name,)), None,
                             Gio.DBusCallFlags.NONE, 2000, None).unpack()[0]

    try:
        pid = ask("GetConnectionUnixProcessID", "org.a11y.atspi.Registry")
        if pause:
            import threading

            os.kill(pid, signal.SIGSTOP)
            threading.Timer(pause, os.kill, (pid, signal.SIGCONT)).start()
            return True
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if not ask("NameHasOwner", "org.a11y.atspi.Registry"):
                return True
            time.sleep(0.05)
        return False
    finally:
        bus.close_sync(None)


def guard_stood_in_front(errors):
    """The program's standard error, printed; it must not say that the guard
    could not stand in front of Qt's bridge."""
    errors.seek(0)
    said = errors.read()
    sys.stderr.write(said)
    check("cannot stand in front of Qt's accessibility bridge" not in said,
          "the guard stood in front of Qt's bridge (nothing said of it on standard error)")
    return 1 if failures else 0


def children(obj):
    return [obj.getChildAtIndex(i) for i in range(obj.childCount)]


def find(root, role, name=None):
    for child in children(root):
        if child.getRole() == role and (name is None or child.name == name):
            return child
    raise SystemExit(f"FAIL: no {role} named {name!r} under {root.name!r}")


def related(obj, relation):
    for rel in obj.getRelationSet():
        if rel.getRelationType() == relation:
            return sorted(rel.getTarget(i).name for i in range(rel.getNTargets()))
    return []


def run_checks(pyatspi, app, events, pump):
    R = pyatspi
    frame = children(app)[0]
    check(
        frame.getRole() == R.ROLE_FRAME and frame.name == "Torres de Telvo",
        f"the window is a frame named 'Torres de Telvo' ({frame.getRoleName()} {frame.name!r})",
    )

    # The tree, in the window's order.
    expected = [
        (R.ROLE_LABEL, "TORRES DE TELVO"),
        (R.ROLE_LABEL, "Inicial (0)"),
        (R.ROLE_LABEL, "Final (1)"),
        (R.ROLE_LABEL, "Temporal (2)"),
        (R.ROLE_LABEL, "Pasos"),
        (R.ROLE_LABEL, "# discs"),
        (R.ROLE_LABEL, "temps"),
        (R.ROLE_LABEL, "4"),
        (R.ROLE_LABEL, "1"),
        (R.ROLE_LABEL, "10"),
        (R.ROLE_LABEL, "1"),
        (R.ROLE_LABEL, "2.5"),
        (R.ROLE_LABEL, "0.1"),
        (R.ROLE_SCROLL_BAR, "# discs"),
        (R.ROLE_SCROLL_BAR, "temps"),
        (R.ROLE_TEXT, "Pasos"),
        (R.ROLE_IMAGE, "Inicial (0)"),
        (R.ROLE_IMAGE, "Final (1)"),
        (R.ROLE_IMAGE, "Temporal (2)"),
        (R.ROLE_PUSH_BUTTON, "Inici"),
        (R.ROLE_PUSH_BUTTON, "Fi"),
        (R.ROLE_TEXT, "Pas actual"),
        (R.ROLE_STATUS_BAR, "Estat"),
    ]
    found = [(child.getRole(), child.name) for child in children(frame)]
    check(found == expected, "the window's children, their roles and names")
    if found != expected:
        for role, name in found:
            print(f"      found {role.value_nick} {name!r}")

    # Every object of the tree has a name, the log's scroll bars too; only
    # the notification is empty until a move is played.
    def walk(obj, path):
        for child in children(obj):
            here = f"{path} > {child.getRoleName()}"
            if child.getRole() != R.ROLE_NOTIFICATION:
                check(bool(child.name.strip()), f"{here} {child.name!r} has a name")
            check(child.parent == obj, f"{here} has its parent as parent")
            walk(child, here)

    walk(frame, "frame")
    log = find(frame, R.ROLE_TEXT, "Pasos")
    check(
        [c.name for c in children(log)]
        == ["Pasos, desplaçament vertical", "Pasos, desplaçament horitzontal"],
        "the log's two scroll bars are its children, named",
    )
    status = find(frame, R.ROLE_STATUS_BAR, "Estat")
    note = find(status, R.ROLE_NOTIFICATION)
    check(note.name == "", "the status line is empty before the first move")

    discs = find(frame, R.ROLE_SCROLL_BAR, "# discs")
    speed = find(frame, R.ROLE_SCROLL_BAR, "temps")
    # Each caption and number beside a bar is a label for it; the bar itself is
    # labelled by its caption alone.
    for name, bar in [("# discs", "# discs"), ("temps", "temps"), ("Pasos", "Pasos")]:
        check(related(find(frame, R.ROLE_LABEL, name), R.RELATION_LABEL_FOR) == [bar],
              f"caption {name!r} is the label for {bar!r}")
    labels = [c for c in children(frame) if c.getRole() == R.ROLE_LABEL]
    numbers = {label.name: related(label, R.RELATION_LABEL_FOR) for label in labels[7:13]}
    check(
        [related(label, R.RELATION_LABEL_FOR) for label in labels[7:13]]
        == [["# discs"], ["temps"], ["# discs"], ["# discs"], ["temps"], ["temps"]],
        f"the six number captions are labels for their bars ({numbers})",
    )
    check(related(discs, R.RELATION_LABELLED_BY) == ["# discs"], "the disc bar is labelled by '# discs'")
    check(related(speed, R.RELATION_LABELLED_BY) == ["temps"], "the speed bar is labelled by 'temps'")
    towers = [find(frame, R.ROLE_IMAGE, name) for name in ["Inicial (0)", "Final (1)", "Temporal (2)"]]
    for tower in towers:
        check(related(tower, R.RELATION_LABELLED_BY) == [tower.name],
              f"tower {tower.name!r} is labelled by its caption")

    # The bars, in the units of their captions.
    def value_of(bar):
        value = bar.queryValue()
        return (round(value.currentValue, 3), round(value.minimumValue, 3),
                round(value.maximumValue, 3), round(value.minimumIncrement, 3))

    check(value_of(discs) == (4, 1, 10, 1), f"the disc bar reads 4 of 1..10 by 1 ({value_of(discs)})")
    check(value_of(speed) == (1, 0.1, 2.5, 0.1),
          f"the speed bar reads 1 s of 0.1..2.5 by 0.1 ({value_of(speed)})")
    speed.queryValue().currentValue = 0.9
    caption = labels[8]
    pump(1, lambda: caption.name == "0.9")
    check(caption.name == "0.9" and value_of(speed)[0] == 0.9,
          f"setting the speed bar to 0.9 s sets its caption ({caption.name!r})")
    discs.queryValue().currentValue = 3
    pump(1, lambda: labels[7].name == "3")
    check(labels[7].name == "3", "setting the disc bar to 3 sets its caption")
    tower_texts = lambda: [t.queryText().getText(0, -1) for t in towers]  # noqa: E731
    check(tower_texts() == ["3, 2, 1", "buida", "buida"],
          f"the towers read their discs as text ({tower_texts()})")
    check([t.description for t in towers] == ["3, 2, 1", "buida", "buida"],
          "the towers' descriptions list their discs")
    bar_texts = [b.queryText().getText(0, -1) for b in (discs, speed)]
    check(bar_texts == ["# discs 3", "temps 0.9"], f"the bars read their names and values ({bar_texts})")

    # The window takes the keyboard, as the desktop gives it to a new window.
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                             "^Torres de Telvo$"], capture_output=True, text=True, timeout=10)
    subprocess.run(["xdotool", "windowfocus", "--sync", window.stdout.split()[0]], timeout=10)
    pump(2, lambda: frame.getState().contains(R.STATE_ACTIVE))
    check(frame.getState().contains(R.STATE_ACTIVE), "the window is active")

    # The Down key on the focused speed bar.
    speed.queryComponent().grabFocus()
    pump(1, lambda: speed.getState().contains(R.STATE_FOCUSED))
    if True:
        before = len(events)
        subprocess.run(["xdotool", "key", "Down"], check=False)
        pump(2, lambda: any(e["type"].startswith("object:property-change:accessible-value")
                            for e in events[before:]))
        check(value_of(speed)[0] == 0.8 and caption.name == "0.8",
              f"Down on the speed bar gives 0.8 s ({value_of(speed)[0]}, caption {caption.name!r})")
        check(any(e["type"].startswith("object:property-change:accessible-value")
                  and e.get("name") == "temps" for e in events[before:]),
              "the speed bar tells of its new value")
    speed.queryValue().currentValue = 1.0

    # Playback heard with the focus on "Inici", at the slowest speed, 2.5 s a
    # move: each move is announced once, as its disc and towers.
    speed.queryValue().currentValue = 2.5
    start = find(frame, R.ROLE_PUSH_BUTTON, "Inici")
    end_button = find(frame, R.ROLE_PUSH_BUTTON, "Fi")
    step_line = find(frame, R.ROLE_TEXT, "Pas actual")
    start.queryComponent().grabFocus()
    pump(1, lambda: start.getState().contains(R.STATE_FOCUSED))
    check(start.getState().contains(R.STATE_FOCUSED), "'Inici' has the focus")
    before = len(events)
    check(start.queryAction().getName(0) != "", "'Inici' has an action")
    start.queryAction().doAction(0)
    moves = [
        "Pas 0: Disc 1 de torre 0 a torre 1",
        "Pas 1: Disc 2 de torre 0 a torre 2",
        "Pas 2: Disc 1 de torre 1 a torre 2",
        "Pas 3: Disc 3 de torre 0 a torre 1",
        "Pas 4: Disc 1 de torre 2 a torre 0",
        "Pas 5: Disc 2 de torre 2 a torre 1",
        "Pas 6: Disc 1 de torre 0 a torre 1",
    ]

    spoken = [re.sub(r"Pas \d+: (Disc \d+) de torre (\d) a torre (\d)", r"\1 de \2 a \3", move)
              for move in moves]

    def announced():
        """What is announced: the notification showing (Qt before 6.8), or an
        announcement (6.8 and later), each with the text spoken."""
        said = []
        for e in events[before:]:
            if (e["type"] == "object:state-changed:showing" and e["detail1"] == 1
                    and e.get("role") == R.ROLE_NOTIFICATION):
                said.append(dict(e, said=e.get("name")))
            elif e["type"].startswith("object:announcement"):
                said.append(dict(e, said=e.get("data")))
        return said

    pump(7 * 2.5 + 4, lambda: len(announced()) >= len(moves))
    pump(ANNOUNCEMENT_GAP + SLACK_S)
    heard = [e["said"] for e in announced()]
    check(heard == spoken, f"each of the 7 moves is announced once, as its disc and towers ({heard})")
    for e in announced():
        print(f"      announced {e['said']!r} at {e['time'] - announced()[0]['time']:.2f} s ({e['type']})")
    check(moves_in_log(log) == [re.match(r"Pas (\d+): Disc (\d+) de torre (\d) a torre (\d)$",
                                         move).groups() for move in moves],
          "the log lists the 7 moves the step line shows")
    paced_checks(R, "at 2.5 s a move", events[before:], towers, 3, moves_in_log(log),
                 every_move=True)
    # Each move redraws the two towers it changes: their descriptions change,
    # and a screen reader is told so; their names stay.
    told = [e for e in events[before:] if e.get("role") == R.ROLE_IMAGE]
    renamed = [e for e in told if e["type"] == "object:property-change:accessible-name"]
    check(renamed == [], f"no tower tells of a new name ({len(renamed)})")
    check(start.getState().contains(R.STATE_FOCUSED), "the focus stayed on 'Inici'")
    check(not any(e["type"] == "object:state-changed:focused" and e["detail1"] == 1
                  for e in events[before:]), "no control took the focus during playback")
    check(step_line.queryText().getText(0, -1) == moves[-1], "the step line shows the last move")
    check(tower_texts() == ["buida", "3, 2, 1", "buida"], f"the towers end as {tower_texts()}")

    # Faster, a move is announced at most once in ANNOUNCEMENT_GAP (2 s), the
    # newest, and the last move always; runs long enough to need announcements
    # between the first move and the last (4 discs at 0.5 s, 15 moves in
    # 7.5 s; 5 discs at 0.1 s, 31 moves in 3.1 s).
    for seconds, count, first, last in [(0.5, 4, "0    1 de 0 a 2", "14    1 de 2 a 1"),
                                        (0.1, 5, "0    1 de 0 a 1", "30    1 de 0 a 1")]:
        speed.queryValue().currentValue = seconds
        discs.queryValue().currentValue = count
        pump(1, lambda: labels[7].name == str(count))
        # A gap after the last announcement and telling of the run before,
        # so that this run's first move is announced, and its towers told, at
        # once: the time itself is what is waited for.
        pump(ANNOUNCEMENT_GAP + SLACK_S)
        before = len(events)
        start.queryAction().doAction(0)
        pump(2, lambda: len(moves_in_log(log)) == 2 ** count - 1)
        listed = moves_in_log(log)
        lines = [f"{n}    {d} de {a} a {b}" for n, d, a, b in listed]
        check(len(listed) == 2 ** count - 1 and lines[:1] == [first] and lines[-1:] == [last],
              f"the log lists {2 ** count - 1} moves of {count} discs, from {first!r} to {last!r}"
              f" ({len(listed)}: {lines[:1]} .. {lines[-1:]})")
        final_step = f"Pas {listed[-1][0]}: Disc {listed[-1][1]} de torre {listed[-1][2]} a torre {listed[-1][3]}"
        pump(5 + len(listed) * seconds, lambda: step_line.queryText().getText(0, -1) == final_step)
        # The last move's announcement and tellings come at most a gap after it.
        pump(TOLD_WITHIN_S + 0.5)
        paced_checks(R, f"at {seconds} s a move", events[before:], towers, count, listed)
        ends = [t.description for t in towers]
        check(ends == tower_states(count, listed)[-1],
              f"and the towers' descriptions end as their discs ({ends})")
    moves = [final_step]

    # Every text query at every offset answers, and in time.
    boundaries = [
        R.TEXT_BOUNDARY_CHAR, R.TEXT_BOUNDARY_WORD_START, R.TEXT_BOUNDARY_WORD_END,
        R.TEXT_BOUNDARY_SENTENCE_START, R.TEXT_BOUNDARY_SENTENCE_END,
        R.TEXT_BOUNDARY_LINE_START, R.TEXT_BOUNDARY_LINE_END,
    ]
    def texts(obj):
        for child in children(obj):
            if "Text" in pyatspi.listInterfaces(child):
                yield child
            yield from texts(child)

    text_objects = list(texts(frame))
    check(len(text_objects) == 9, f"{len(text_objects)} objects have a text: the step line, the log, "
                                  "the towers, the bars and the log's bars")
    for obj in text_objects:
        label = obj.name
        text = obj.queryText()
        whole = text.getText(0, -1)
        count = text.characterCount
        slowest, answered, wrong = 0.0, 0, []
        for boundary in boundaries:
            for offset in range(count + 1):
                for query in (text.getTextAtOffset, text.getTextBeforeOffset, text.getTextAfterOffset):
                    began = time.monotonic()
                    try:
                        piece, first, last = query(offset, boundary)
                    except Exception as error:
                        check(False, f"{label!r} {query.__name__}({offset}, {str(boundary)}) "
                                     f"answered: {error}")
                        return
                    slowest = max(slowest, time.monotonic() - began)
                    answered += 1
                    if not (0 <= first <= last <= count and whole[first:last] == piece):
                        wrong.append((query.__name__, offset, str(boundary), piece, first, last))
        # A screen reader builds a line from its runs of text attributes: a run
        # must hold its offset, or the line loses characters.
        # Each run says the text's language, Catalan: what a screen reader
        # picks its voice by (Orca: "language", in the run's attributes).
        for offset in range(count):
            began = time.monotonic()
            attributes, first, last = text.getAttributeRun(offset, False)
            slowest = max(slowest, time.monotonic() - began)
            answered += 1
            if not first <= offset < last <= count:
                wrong.append(("getAttributeRun", offset, first, last))
            # (pyatspi gives them as "name:value" strings)
            said = dict(item.split(":", 1) for item in attributes)
            if said != {"language": "ca"}:
                wrong.append(("getAttributeRun", offset, said))
        check(not wrong, f"{label!r}: {answered} text queries, each a piece of the text {wrong[:3]}")
        check(slowest < 0.5, f"{label!r}: the slowest answered in {slowest * 1000:.1f} ms")
    # The step line reads whole, from its caret at the end too.
    caret = step_line.queryText().caretOffset
    line = step_line.queryText().getTextAtOffset(caret, R.TEXT_BOUNDARY_LINE_START)
    check(line[0] == moves[-1], f"the step line reads whole at its caret ({line})")
    word = step_line.queryText().getTextAtOffset(len(moves[-1]), R.TEXT_BOUNDARY_WORD_START)
    check(word[0] == "1", f"the word at the step line's end is its last word ({word})")

    bars_take_any_value(R, pump, discs, speed, labels[7], caption)
    step_line_measured_once(step_line)
    discs.queryValue().currentValue = 10
    speed.queryValue().currentValue = 0.1
    pump(1, lambda: labels[7].name == "10")
    start.queryAction().doAction(0)
    pump(1, lambda: log.queryText().characterCount > 18000)
    read_the_log_both_ways(R, log)
    nothing_on_the_bus_stops_it(R, app, frame, log, step_line)

    # "Fi" by its action ends the program.
    try:
        end_button.queryAction().doAction(0)
    except Exception:
        pass  # the program may end before it answers


def moves_in_log(log):
    """The moves the log lists, each (step, disc, from, to) as the log writes
    them."""
    text = log.queryText().getText(0, -1)
    return [found.groups() for line in text.splitlines()
            if (found := LOG_LINE.match(line.rstrip("\r")))]


def tower_states(count, moves):
    """What each tower says of its discs ("4, 3, 2, 1", "buida") with `count`
    discs on tower 0, before the first of `moves` and after each."""
    stacks = [list(range(count, 0, -1)), [], []]
    states = []
    for move in [None] + list(moves):
        if move:
            _, disc, source, target = (int(part) for part in move)
            if not stacks[source] or stacks[source][-1] != disc:
                check(False, f"the log's move {move} takes the top disc of its tower")
                break
            stacks[target].append(stacks[source].pop())
        states.append([", ".join(str(d) for d in stack) or "buida" for stack in stacks])
    return states


def paced_checks(R, run, events, towers, count, moves, every_move=False):
    """What the window tells of a playback of `moves` (as moves_in_log gives
    them) with `count` discs, from `events` (from the press of "Inici" on),
    each timed by its arrival here. A move is played when its step line's
    text arrives. Then:
    - an announcement says the newest move played, as its disc and towers; the
      first move's at once, the last always; each move is said, or a newer one,
      at most TOLD_WITHIN_S after it was played; two announcements come at
      least the gap less SLACK_S apart, and one that waited comes at the end of
      the gap after the one before, within SLACK_S;
    - each tower tells of its discs, the text being those the moves played
      so far leave it; each telling at most TOLD_WITHIN_S after the move that
      gave the tower those discs, and each move that changes a tower is
      followed within TOLD_WITHIN_S by a telling of that tower (unless it
      gave the tower back the discs it was last told of, or a newer move
      changed the tower again in that time); no two tellings of a tower
      less than the gap less SLACK_S apart; the last telling the discs it ends
      with."""
    names = [t.name for t in towers]
    spoken = [f"Disc {d} de {a} a {b}" for _, d, a, b in moves]
    states = tower_states(count, moves)
    arrived = {}
    played = 0
    said = []
    told = {name: [] for name in names}
    described = []
    for e in events:
        data = e.get("data")
        if e["type"].startswith("object:text-changed:insert") and e.get("name") == "Pas actual":
            found = re.match(r"Pas (\d+): ", data or "")
            if found and int(found.group(1)) < len(moves):
                arrived.setdefault(int(found.group(1)), e["time"])
                played = max(played, int(found.group(1)) + 1)
        elif (e["type"] == "object:state-changed:showing" and e["detail1"] == 1
              and e.get("role") == R.ROLE_NOTIFICATION):
            # Qt before 6.8: the notification showing, named with the move,
            # which this process reads a moment later.
            said.append((e["time"], played - 1, e.get("name"), False))
        elif e["type"].startswith("object:announcement"):
            said.append((e["time"], played - 1, data, True))
        elif e.get("role") == R.ROLE_IMAGE and e.get("name") in told:
            if e["type"].startswith("object:text-changed:insert"):
                told[e["name"]].append((e["time"], data, played))
            elif e["type"] == "object:property-change:accessible-description" and data is not None:
                described.append((e["name"], data, played))
    check(sorted(arrived) == list(range(len(moves))),
          f"{run}, the step line shows each of the {len(moves)} moves ({len(arrived)} seen)")
    if len(arrived) != len(moves) or not said:
        check(bool(said), f"{run}, moves are announced")
        return

    # The announcements: what each says, when.
    wrong = []
    for at, newest, text, exact in said:
        # Read a moment after the event came, the name of the notification
        # may be a newer move's.
        if newest < 0 or (text != spoken[newest] if exact else text not in spoken[newest:]):
            wrong.append((round(at - arrived[0], 2), newest, text))
    heard = [newest for _, newest, _, _ in said]
    check(not wrong and heard[0] == 0 and heard[-1] == len(moves) - 1
          and heard == sorted(set(heard)) and (not every_move or heard == list(range(len(moves)))),
          f"{run}, {'each move is' if every_move else 'the first, the newest and the last are'}"
          f" announced, as the newest move played ({len(said)} of {len(moves)}: moves {heard}"
          f" at {[round(at - arrived[0], 2) for at, _, _, _ in said]} s; wrong {wrong})")
    late = []
    worst = 0.0
    for move, played_at in sorted(arrived.items()):
        after = [at for at, newest, _, _ in said if newest >= move and at >= played_at - 0.05]
        lateness = (after[0] - played_at) if after else None
        if lateness is None or lateness > TOLD_WITHIN_S:
            late.append((move, None if lateness is None else round(lateness, 2)))
        else:
            worst = max(worst, lateness)
    check(not late, f"{run}, each move is announced, or a newer one, at most {TOLD_WITHIN_S} s"
                    f" after it was played (the latest {worst:.2f} s; late {late})")
    gaps, waited = [], []
    for (at0, _, _, _), (at1, newest, _, _) in zip(said, said[1:]):
        gaps.append(round(at1 - at0, 2))
        if arrived[newest] < at0 + ANNOUNCEMENT_GAP - SLACK_S:
            waited.append(round(at1 - at0, 2))
    check(all(gap >= ANNOUNCEMENT_GAP - SLACK_S for gap in gaps)
          and all(gap <= ANNOUNCEMENT_GAP + SLACK_S for gap in waited),
          f"{run}, announcements come {ANNOUNCEMENT_GAP:.0f} s apart at least, and a move that"
          f" waited at the end of the gap (within {SLACK_S} s: gaps {gaps}, of those that waited {waited})")

    # The towers.
    for index, name in enumerate(names):
        tellings = told[name]
        wrong = [(round(at - arrived[0], 2), text, states[played][index])
                 for at, text, played in tellings if text != states[played][index]]
        check(not wrong, f"{run}, {name!r} tells each time the discs the moves played leave it"
                         f" ({len(tellings)} tellings; wrong {wrong})")
        # The move that gave the tower what it is told, for each telling.
        late = []
        for at, text, played in tellings:
            changed = [m for m in range(played) if states[m][index] != states[m + 1][index]]
            if changed and at - arrived[changed[-1]] > TOLD_WITHIN_S:
                late.append((changed[-1], round(at - arrived[changed[-1]], 2)))
        untold = []
        for move, played_at in sorted(arrived.items()):
            if states[move][index] == states[move + 1][index]:
                continue
            # Told before the move: what tools know of the tower (what it held
            # before the run, when nothing was told in it yet).
            known = [text for at, text, _ in tellings if at < played_at - 0.05]
            if (known[-1] if known else states[0][index]) == states[move + 1][index]:
                continue  # given back what it was last told of: nothing new to tell
            if any(states[m][index] != states[m + 1][index] and played_at < t <= played_at + TOLD_WITHIN_S
                   for m, t in arrived.items() if m > move):
                continue  # changed again before its telling was due: the newer discs are told
            if not any(played_at - 0.05 <= at <= played_at + TOLD_WITHIN_S for at, _, _ in tellings):
                untold.append(move)
        gaps = [round(b[0] - a[0], 2) for a, b in zip(tellings, tellings[1:])]
        check(not late and not untold and all(gap >= ANNOUNCEMENT_GAP - SLACK_S for gap in gaps),
              f"{run}, {name!r} is told of each change at most {TOLD_WITHIN_S} s after the move,"
              f" {ANNOUNCEMENT_GAP:.0f} s apart at least (late {late}, untold after moves {untold},"
              f" gaps {gaps})")
        check(not tellings or tellings[-1][1] == states[-1][index],
              f"{run}, {name!r} is told last of the discs it ends with"
              f" ({tellings[-1][1] if tellings else None!r}, {states[-1][index]!r})")
    wrong = [(name, data, states[played][names.index(name)]) for name, data, played in described
             if data != states[played][names.index(name)]]
    check(not wrong, f"{run}, each new description the towers tell of is their discs then"
                     f" ({len(described)} with their text; wrong {wrong})")


def bars_take_any_value(R, pump, discs, speed, disc_caption, speed_caption):
    """Whatever value a client sets, a bar goes to the nearest end; a value
    that is no number leaves it as it was."""
    discs.queryValue().currentValue = 4
    speed.queryValue().currentValue = 1.0
    pump(1, lambda: disc_caption.name == "4" and speed_caption.name == "1")
    cases = [
        (discs, "the disc bar", float("inf"), "10"),
        (discs, "the disc bar", float("nan"), "10"),
        (discs, "the disc bar", -2147483649.0, "1"),
        (discs, "the disc bar", 1e308, "10"),
        (discs, "the disc bar", 3.0, "3"),
        (discs, "the disc bar", 9.2e18, "10"),
        (discs, "the disc bar", float("-inf"), "1"),
        (speed, "the speed bar", float("inf"), "2.5"),
        (speed, "the speed bar", 0.5, "0.5"),
        (speed, "the speed bar", 2.0 ** 31, "2.5"),
        (speed, "the speed bar", float("nan"), "2.5"),
        (speed, "the speed bar", 2.6, "2.5"),
        (speed, "the speed bar", -2147483649.0, "0.1"),
    ]
    for bar, name, value, shown in cases:
        label = disc_caption if bar is discs else speed_caption
        bar.queryValue().currentValue = value
        pump(1, lambda: label.name == shown)
        pump(0.1)
        check(label.name == shown, f"{name} set to {value!r} shows {shown} ({label.name!r})")


def step_line_measured_once(step_line):
    """The step line given the longest text the bus lets through, in one
    paragraph: a hit test off the line and the place of the whole line ask for
    every character's place, which the line works out once per text (measured
    anew for each character, the text up to it, they took tens of seconds)."""
    editable, text = step_line.queryEditableText(), step_line.queryText()
    before = text.getText(0, -1)
    # (a line box holds 32,767 characters at most, its own maxLength)
    longest = "Pas " + "x" * (32767 - 4)
    check(editable.setTextContents(longest) and text.characterCount == len(longest),
          f"the step line takes a text of {len(longest)} characters")
    for what, ask in (("a hit test off the line", lambda: text.getOffsetAtPoint(-5, -5, 0)),
                      ("the whole line's place", lambda: text.getRangeExtents(0, -1, 0)),
                      ("the last character's place",
                       lambda: text.getCharacterExtents(len(longest) - 1, 0))):
        began = time.monotonic()
        try:
            answer, error = ask(), None
        except Exception as fault:
            answer, error = None, fault
        took = time.monotonic() - began
        check(error is None and took < CALL_LIMIT_S,
              f"{what} on it answered {answer if error is None else error} in {took:.2f} s")
    editable.setTextContents(before)
    check(text.getText(0, -1) == before, f"the step line has its text again ({before!r})")


def word_starts(text):
    """Where each word starts: a letter or digit after anything else."""
    return [i for i in range(len(text))
            if text[i].isalnum() and (i == 0 or not text[i - 1].isalnum())]


def read_pieces(text, boundary, forwards):
    """Reads the whole text piece by piece, as a screen reader moves through
    it, and returns the pieces (start, end, text) in the order read."""
    count = text.characterCount
    pieces = []
    if forwards:
        piece = text.getTextAtOffset(0, boundary)
        while piece[1] < piece[2] and len(pieces) <= count:
            pieces.append(tuple(piece[1:]) + (piece[0],))
            after = text.getTextAfterOffset(piece[1], boundary)
            if after[1] < piece[2] and after[1] < after[2]:
                pieces.append(tuple(after[1:]) + (after[0],))  # no progress: kept, to fail
                break
            piece = after
    else:
        # From the end: the piece there, if any, then each one before.
        offset = count
        piece = text.getTextAtOffset(count, boundary)
        if piece[1] < piece[2]:
            pieces.append(tuple(piece[1:]) + (piece[0],))
            offset = piece[1]
        while len(pieces) <= count:
            piece = text.getTextBeforeOffset(offset, boundary)
            if piece[1] >= piece[2] or piece[1] >= offset:
                break
            pieces.append(tuple(piece[1:]) + (piece[0],))
            offset = piece[1]
        pieces.reverse()
    return pieces


def read_the_log_both_ways(R, log):
    """The 10-disc log read line by line and word by word, forwards and
    backwards, against its own text: each piece is the text between two
    starts, and the pieces are all of the text, in order."""
    text = log.queryText()
    whole = text.getText(0, -1)
    count = text.characterCount
    print(f"      the log holds {count} characters in {whole.count(chr(10))} lines")

    def expected(starts):
        starts = sorted(set([0] + starts))
        ends = starts[1:] + [count]
        return [(a, b, whole[a:b]) for a, b in zip(starts, ends) if a < b]

    line_starts = [i + 1 for i, c in enumerate(whole) if c == "\n" and i + 1 < count]
    cases = [
        ("line by line", R.TEXT_BOUNDARY_LINE_START, expected(line_starts)),
        ("word by word", R.TEXT_BOUNDARY_WORD_START, expected(word_starts(whole))),
    ]
    for label, boundary, wanted in cases:
        for forwards in (True, False):
            way = "forwards" if forwards else "backwards"
            began = time.monotonic()
            got = read_pieces(text, boundary, forwards)
            took = time.monotonic() - began
            wrong = next((i for i, (g, w) in enumerate(zip(got, wanted)) if g != w), None)
            if wrong is None and len(got) != len(wanted):
                wrong = min(len(got), len(wanted))
            check(wrong is None, f"the log read {label} {way}: {len(got)} pieces of {len(wanted)}, "
                                 f"each as the text has it ({took:.1f} s)")
            if wrong is not None:
                print(f"      piece {wrong}: read {got[wrong:wrong + 2]}")
                print(f"      the text has {wanted[wrong:wrong + 2]}")


def nothing_on_the_bus_stops_it(R, app, frame, log, step_line):
    """Calls that Qt 6.4's bridge alone would crash or stall on: each gets an
    answer within the query timeout, and the program answers after it."""
    from gi.repository import Gio, GLib

    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 2000,
                                None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    program = app.app.bus_name
    root = "/org/a11y/atspi/accessible/root"
    properties = "org.freedesktop.DBus.Properties"
    text = "org.a11y.atspi.Text"
    editable = "org.a11y.atspi.EditableText"
    least, most = -2 ** 31, 2 ** 31 - 1

    def call(path, interface, method, signature, arguments):
        began = time.monotonic()
        try:
            reply = bus.call_sync(program, path, interface, method,
                                  GLib.Variant(signature, arguments) if signature else None,
                                  None, Gio.DBusCallFlags.NONE, QUERY_TIMEOUT_MS, None)
            return reply.unpack(), None, time.monotonic() - began
        except GLib.Error as error:
            return None, error.message, time.monotonic() - began

    count = log.queryText().characterCount
    whole_log = call(log.path, text, "GetRangeExtents", "(iiu)", (0, -1, 0))[0]
    speed = find(frame, R.ROLE_SCROLL_BAR, "temps")
    cases = [
        # The value as words, as the speed caption writes it.
        ("Properties.Get of Value.Text on the speed bar", speed.path, properties, "Get", "(ss)",
         ("org.a11y.atspi.Value", "Text"), (f"{speed.queryValue().currentValue:.1f}",)),
        # (what, path, interface, method, signature, arguments, answered as)
        ("Properties.GetAll on the application root", root, properties, "GetAll", "(s)",
         ("org.a11y.atspi.Accessible",), lambda reply: reply[0]["Name"] == "torres-de-telvo"
         and reply[0]["ChildCount"] == 1),
        ("Properties.GetAll on the log", log.path, properties, "GetAll", "(s)",
         ("org.a11y.atspi.Text",), ({"CharacterCount": count, "CaretOffset": 0},)),
        ("Properties.Get with no property name", log.path, properties, "Get", "(s)",
         ("org.a11y.atspi.Accessible",), "error"),
        ("Properties.Set with no value", log.path, properties, "Set", "(ss)",
         ("org.a11y.atspi.Value", "CurrentValue"), "error"),
        ("Text.GetText with no offsets", log.path, text, "GetText", None, None, "error"),
        ("EditableText.InsertText of 1 character with a length of 2^31 - 1", log.path, editable,
         "InsertText", "(isi)", (0, "x", most), (True,)),
        ("EditableText.DeleteText of it", log.path, editable, "DeleteText", "(ii)", (0, 1), (True,)),
        ("Text.GetRangeExtents from -2^31", log.path, text, "GetRangeExtents", "(iiu)",
         (least, -1, 0), whole_log),
        ("Text.GetRangeExtents to 2^31 - 1", log.path, text, "GetRangeExtents", "(iiu)",
         (0, most, 0), whole_log),
        ("Text.GetRangeExtents from -2^31 to 2^31 - 1", log.path, text, "GetRangeExtents",
         "(iiu)", (least, most, 0), whole_log),
        ("Text.GetRangeExtents over the whole 10-disc log", log.path, text, "GetRangeExtents",
         "(iiu)", (0, count, 0), whole_log),
        ("Text.GetRangeExtents of the step line from -2^31", step_line.path, text,
         "GetRangeExtents", "(iiu)", (least, most, 0), "reply"),
    ]
    check(whole_log is not None and whole_log[2] > 0 and whole_log[3] > 0,
          f"the whole log has a place on the screen ({whole_log})")
    disc_bar = find(frame, R.ROLE_SCROLL_BAR, "# discs")
    discs_before = call(disc_bar.path, properties, "Get", "(ss)",
                        ("org.a11y.atspi.Value", "CurrentValue"))[0]
    application_id = call(root, properties, "Get", "(ss)", ("org.a11y.atspi.Application", "Id"))[0]
    cases += only_what_atspi_defines(R, frame, root, log, step_line, disc_bar)
    for what, path, interface, method, signature, arguments, wanted in cases:
        reply, error, took = call(path, interface, method, signature, arguments)
        if wanted == "error":
            answered = error is not None and "NoReply" not in error and "Timeout" not in error
        elif isinstance(wanted, str) and wanted.startswith("error:"):
            answered = error is not None and f"org.freedesktop.DBus.Error.{wanted[6:]}:" in error
        elif wanted == "reply":
            answered = reply is not None
        elif callable(wanted):
            answered = reply is not None and wanted(reply)
        else:
            answered = reply == wanted
        answered = answered and took < CALL_LIMIT_S
        check(answered, f"{what}: answered {reply if error is None else error!r} in {took:.2f} s")
        try:
            alive = frame.name == "Torres de Telvo"
        except Exception as fault:  # the program is gone
            alive = False
            print(f"      {fault}")
        check(alive, f"after {what}, the program still answers")
        if not alive:
            return
    check(log.queryText().characterCount == count and log.queryText().getText(0, 1) == "k",
          "the inserted character came to the log and went again")
    discs_after = call(disc_bar.path, properties, "Get", "(ss)",
                       ("org.a11y.atspi.Value", "CurrentValue"))[0]
    check(discs_after == discs_before, f"the disc bar kept its value {discs_before} through values "
                                       f"that are not numbers ({discs_after})")
    id_after = call(root, properties, "Get", "(ss)", ("org.a11y.atspi.Application", "Id"))[0]
    check(id_after == application_id,
          f"the application's Id stayed {application_id} through a Set ({id_after})")
    the_guard_grants_what_the_bridge_lists(app, root, call)


# The interfaces the guard in front of Qt's bridge knows of.
GUARDED = ["Accessible", "Application", "Component", "Action", "Text", "EditableText", "Value",
           "Table", "Selection"]


def the_guard_grants_what_the_bridge_lists(app, root, call):
    """For every object, the guard lets a call to an interface through (to be
    refused there as a member AT-SPI does not declare) exactly when Qt's
    bridge lists the interface in the object's GetInterfaces."""
    paths = [root]

    def walk(obj):
        for child in children(obj):
            paths.append(child.path)
            walk(child)

    walk(app)
    wrong = []
    for path in paths:
        listed, error, _ = call(path, "org.a11y.atspi.Accessible", "GetInterfaces", None, None)
        if error is not None:
            wrong.append(f"{path}: GetInterfaces answered {error!r}")
            continue
        listed = {name[len("org.a11y.atspi."):] for name in listed[0]} & set(GUARDED)
        granted = set()
        for interface in GUARDED:
            _, error, _ = call(path, "org.a11y.atspi." + interface, "NoSuchMember", None, None)
            if error and "org.freedesktop.DBus.Error.UnknownMethod:" in error:
                granted.add(interface)
            elif not error or "org.freedesktop.DBus.Error.UnknownInterface:" not in error:
                wrong.append(f"{path}: {interface}.NoSuchMember answered {error!r}")
        if granted != listed:
            wrong.append(f"{path}: the bridge lists {sorted(listed)}, the guard grants "
                         f"{sorted(granted)}")
    check(not wrong, f"the guard grants each of {len(paths)} objects the interfaces Qt's bridge "
                     f"lists for it" + "".join(f"\n      {line}" for line in wrong))


# Longest time a single call may take, on the busiest machine.
CALL_LIMIT_S = 2.0


def only_what_atspi_defines(R, frame, root, log, step_line, disc_bar):
    """Calls that reached Qt's bridge through a guard that refused only what it
    knew of, and killed, froze or went unanswered there; each is now refused with
    the standard D-Bus error, or answered within CALL_LIMIT_S."""
    properties = "org.freedesktop.DBus.Properties"
    text = "org.a11y.atspi.Text"
    editable = "org.a11y.atspi.EditableText"
    value = "org.a11y.atspi.Value"
    label = find(frame, R.ROLE_LABEL, "TORRES DE TELVO").path
    tower = find(frame, R.ROLE_IMAGE, "Inicial (0)").path
    count = log.queryText().characterCount
    far = 2 ** 31 - 2
    marks = "a" + "\u0301" * 65536
    from gi.repository import GLib
    V = GLib.Variant
    rows = [
        ("Properties.Frob() on the root", root, properties, "Frob", None, None,
         "error:UnknownMethod"),
        ("Properties.getall(Accessible) on the root", root, properties, "getall", "(s)",
         ("org.a11y.atspi.Accessible",), "error:UnknownMethod"),
        ("Properties.Get(Text, BoundedRanges) on the log", log.path, properties, "Get", "(ss)",
         (text, "BoundedRanges"), "error:UnknownProperty"),
        ("Properties.Get(Text, OffsetAtPoint) on the log", log.path, properties, "Get", "(ss)",
         (text, "OffsetAtPoint"), "error:UnknownProperty"),
        ("Properties.Get(Component, AccessibleAtPoint) on the log", log.path, properties, "Get",
         "(ss)", ("org.a11y.atspi.Component", "AccessibleAtPoint"), "error:UnknownProperty"),
        ("Properties.Get(Table, NRows) on the log, which has no table", log.path, properties,
         "Get", "(ss)", ("org.a11y.atspi.Table", "NRows"), "error:UnknownInterface"),
        ("Properties.GetAll(Value) on the disc bar", disc_bar.path, properties, "GetAll", "(s)",
         (value,), lambda reply: reply[0]["MaximumValue"] == 10 and "CurrentValue" in reply[0]),
        ("Value.SetCurrentValue() as a method", disc_bar.path, value, "SetCurrentValue", None,
         None, "error:UnknownMethod"),
        ("Value.SetCurrentValue(1.0) as a method", disc_bar.path, value, "SetCurrentValue", "(d)",
         (1.0,), "error:UnknownMethod"),
        ("Application.SetId(7) as a method", root, "org.a11y.atspi.Application", "SetId", "(i)",
         (7,), "error:UnknownMethod"),
        ("Properties.Set(Application, Id, 7)", root, properties, "Set", "(ssv)",
         ("org.a11y.atspi.Application", "Id", V("i", 7)), "error:PropertyReadOnly"),
        ("Properties.Set(Text, CharacterCount, 0) on the log", log.path, properties, "Set",
         "(ssv)", (text, "CharacterCount", V("i", 0)), "error:PropertyReadOnly"),
        ("Text.GetBoundedRanges on the log", log.path, text, "GetBoundedRanges", "(iiiiuuu)",
         (0, 0, 500, 500, 0, 0, 0), "error:NotSupported"),
        ("Text.GetBoundedRanges on the step line", step_line.path, text, "GetBoundedRanges",
         "(iiiiuuu)", (0, 0, 500, 500, 0, 0, 0), "error:NotSupported"),
        ("Text.GetText(0, 1, 2): one argument too many", log.path, text, "GetText", "(iii)",
         (0, 1, 2), "error:InvalidArgs"),
        ("Text.GetText('0', '1'): strings for offsets", log.path, text, "GetText", "(ss)",
         ("0", "1"), "error:InvalidArgs"),
        ("Accessible.Frob() on the log", log.path, "org.a11y.atspi.Accessible", "Frob", None, None,
         "error:UnknownMethod"),
        ("org.example.Nothing.Frob() on the log", log.path, "org.example.Nothing", "Frob", None,
         None, "error:UnknownInterface"),
        ("Accessible.GetRole() of an object that is no more", "/org/a11y/atspi/accessible/4000000000",
         "org.a11y.atspi.Accessible", "GetRole", None, None, "error:UnknownObject"),
        ("Text.GetText(0, -1) on the root, which has no text", root, text, "GetText", "(ii)",
         (0, -1), "error:UnknownInterface"),
    ]
    for where, path in (("a label", label), ("a tower", tower), ("the root", root)):
        rows += [
            (f"EditableText.DeleteText(0, -1048576) on {where}", path, editable, "DeleteText",
             "(ii)", (0, -1048576), "error:UnknownInterface"),
            (f"EditableText.CutText(0, -2^31) on {where}", path, editable, "CutText", "(ii)",
             (0, -2 ** 31), "error:UnknownInterface"),
            (f"EditableText.InsertText({far}, 'x', 1) on {where}", path, editable, "InsertText",
             "(isi)", (far, "x", 1), "error:UnknownInterface"),
        ]
    rows += [
        ("EditableText.DeleteText(0, -1048576) on the log", log.path, editable, "DeleteText",
         "(ii)", (0, -1048576), (True,)),
        ("EditableText.CutText(0, -2^31) on the log", log.path, editable, "CutText", "(ii)",
         (0, -2 ** 31), (True,)),
        ("the log kept its text", log.path, text, "GetText",
         "(ii)", (0, 1), ("k",)),
        ("EditableText.SetTextContents of 1,000,000 characters into the log", log.path, editable,
         "SetTextContents", "(s)", ("x" * 1000000,), "error:InvalidArgs"),
        ("EditableText.SetTextContents of 100,000 characters into the log", log.path, editable,
         "SetTextContents", "(s)", ("x" * 100000,), "error:InvalidArgs"),
        ("EditableText.InsertText of 40,000 characters into the log", log.path, editable,
         "InsertText", "(isi)", (0, "x" * 40000, 40000), "error:InvalidArgs"),
        ("EditableText.SetTextContents of a letter with 65,536 combining marks into the step line",
         step_line.path, editable, "SetTextContents", "(s)", (marks,), "error:InvalidArgs"),
        ("EditableText.InsertText of a letter with 31 combining marks into the log", log.path,
         editable, "InsertText", "(isi)", (0, "a" + "\u0301" * 31, 32), "error:InvalidArgs"),
        (f"EditableText.InsertText({far}, 'x', 1) on the log", log.path, editable, "InsertText",
         "(isi)", (far, "x", 1), (True,)),
        ("the 'x' came at the log's end", log.path, text, "GetText", "(ii)", (count, count + 1),
         ("x",)),
        ("EditableText.DeleteText of it", log.path, editable, "DeleteText", "(ii)",
         (count, 2 ** 31 - 1), (True,)),
        ("Text.GetOffsetAtPoint(-5, -5) on the step line", step_line.path, text,
         "GetOffsetAtPoint", "(iiu)", (-5, -5, 0), (-1,)),
        ("Text.GetRangeExtents(0, -1) on the step line", step_line.path, text, "GetRangeExtents",
         "(iiu)", (0, -1, 0), "reply"),
        ("Text.GetRangeExtents(2^31 - 2, 2^31 - 1) on a tower", tower, text, "GetRangeExtents",
         "(iiu)", (2 ** 31 - 2, 2 ** 31 - 1, 65536), (0, 0, 0, 0)),
        ("Text.AddSelection(-2^31, 2^31 - 1) on the step line", step_line.path, text,
         "AddSelection", "(ii)", (-2 ** 31, 2 ** 31 - 1), "reply"),
        ("Text.SetCaretOffset(2^31 - 1) on the log", log.path, text, "SetCaretOffset", "(i)",
         (2 ** 31 - 1,), "reply"),
        ("Text.GetText(-2^31, 2^31 - 1) on a tower", tower, text, "GetText", "(ii)",
         (-2 ** 31, 2 ** 31 - 1), "reply"),
    ]
    for kind, given in (("a string", V("s", "5")), ("an array", V("ad", [5.0])),
                        ("a struct", V("(d)", (5.0,))), ("an object path", V("o", "/a")),
                        ("a nested variant", V("v", V("d", 5.0))), ("an integer", V("i", 5))):
        rows.append((f"the disc bar set to {kind}", disc_bar.path, properties, "Set", "(ssv)",
                     (value, "CurrentValue", given), "error:InvalidArgs"))
    return rows


# --------------------------------------------------------------------------
# Orca, driven with the keyboard.


class DebugOutput:
    """Orca's debug output, read as Orca writes it. Orca buffers its debug
    file unless the file is a terminal, so it is given one: a pseudo-terminal
    whose other end a thread reads."""

    def __init__(self):
        import threading
        import tty

        self.master, slave = os.openpty()
        tty.setraw(slave)
        self.path = os.ttyname(slave)
        self.slave = slave
        self.chunks = []
        # When each chunk came, as time.monotonic() gives it.
        self.times = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.chunks.append(data)
                self.times.append(time.monotonic())

    def text(self):
        with self.lock:
            return b"".join(self.chunks).decode("utf-8", errors="replace")

    def utterances(self):
        """What Orca has said so far, in order."""
        return [said for said, _ in self.timed_utterances()]

    def timed_utterances(self):
        """What Orca has said so far, each with the time its debug line came."""
        with self.lock:
            chunks, times = list(self.chunks), list(self.times)
        data = b"".join(chunks)
        ends, total = [], 0
        for chunk in chunks:
            total += len(chunk)
            ends.append(total)
        said = []
        for match in re.finditer(rb"SPEECH OUTPUT: '(.*?)'\s?(?:\{|\[)", data, re.S):
            index = bisect.bisect_right(ends, match.start())
            text = match.group(1).decode("utf-8", errors="replace")
            text = " ".join(part.strip() for part in text.splitlines()).strip()
            said.append((text, times[index]))
        return said


def catalan_voiced(debug):
    """From Orca's debug output, the text objects Orca asked a Catalan voice
    for, by name, and (Orca 43, which names it) the speech it generated with
    that voice: Orca reads a text's attributes ("Getting text attributes for
    [text | Pasos]" in Orca 43, "Getting attributes for [text: 'Pasos']" in
    Orca 48) and then logs "voice requested with language='ca'"."""
    objects = re.findall(r"Getting (?:text )?attributes for \[text(?: \| |: ')([^\]']*)'?\]"
                         r"[^\n]*\n(?:[^\n]*\n){0,3}?[^\n]*voice requested with language='ca'",
                         debug)
    pieces = re.findall(r"voice requested with language='ca'.*?---->\s+(\w+)=\[(.*?)\]\n",
                        debug, re.S)
    return sorted(set(objects)), pieces


def start_focused(program):
    """Starts the program on the X server and gives its window the keyboard
    focus, as a user's click on it would; returns its process."""
    env = {key: value for key, value in os.environ.items() if key != "TELVO_A11Y_INNER"}
    env["QT_QPA_PLATFORM"] = "xcb"
    app_process = subprocess.Popen([program], env=env)
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                             "^Torres de Telvo$"], capture_output=True, text=True, timeout=20)
    subprocess.run(["xdotool", "windowfocus", "--sync", window.stdout.split()[0]], timeout=10)
    return app_process


def start_orca(home, log):
    """Starts Orca with its settings in `home` and its debug output going to
    `log`; returns Orca's process and the file its own output goes to."""
    prefs = os.path.join(home, "orca")
    os.makedirs(prefs, exist_ok=True)
    output = open(os.path.join(home, "orca.out"), "w")
    # No speech server: Orca writes what it would say to its debug output
    # all the same. One it started itself could hang it here.
    quiet = dict(os.environ, SPEECHD_CMD="/bin/false")
    reader = subprocess.Popen(["orca", "-u", prefs, "--debug-file", log.path],
                              stdout=output, stderr=subprocess.STDOUT, env=quiet)
    return reader, output


def end_orca_run(app_process, reader, bus_launcher):
    """Ends what a run with Orca started: the program if it still runs, Orca
    (killed if it has not ended 10 s after it was asked to), then the bus."""
    if app_process and app_process.poll() is None:
        app_process.kill()
        app_process.wait()
    reader.terminate()
    try:
        reader.wait(timeout=10)
    except subprocess.TimeoutExpired:
        reader.kill()
    bus_launcher.terminate()
    bus_launcher.wait()


def orca_major():
    """Orca's major version (43 on Debian 12, 48 on Debian 13); 0 when unknown."""
    try:
        out = subprocess.run(["orca", "--version"], capture_output=True, text=True,
                             timeout=30).stdout
    except (OSError, subprocess.SubprocessError):
        return 0
    match = re.search(r"(\d+)\.\d+", out)
    return int(match.group(1)) if match else 0


# What Orca 48 says where Orca 43 says the key, measured: at-spi2-core 2.56's
# role name "button" for a push button, "status bar" in two words, and a bar's
# value as a number with its share of the range, then the bar's description
# (Orca 43 says the value as the program writes it, "1.0"; Orca 48 says the
# number even though the program answers Value.Text with "1.0").
ORCA_48 = {
    "Inici push button.": "Inici button.",
    "Fi push button.": "Fi button.",
    "# discs scroll bar 4.": "# discs scroll bar 4 44 percent.",
    "temps scroll bar 1.0.": "temps scroll bar 1 41 percent.",
    "Estat statusbar.": "Estat status bar.",
}


def inner_orca(program):
    home = os.environ["HOME"]
    # Orca 48 says a few things in other words.
    words = ORCA_48 if orca_major() >= 48 else {}
    log = DebugOutput()
    bus_launcher = start_accessibility_bus()
    reader, output = start_orca(home, log)
    app_process = None
    heard_from = 0

    def hear(expected, seconds=20, exact=True, quiet=False):
        """Waits for Orca to say `expected` (as Orca 43 says it) after what it
        said before. The full stop at the end is Orca's own, and Orca 48 leaves
        it out after the window's name and a notification's text."""
        nonlocal heard_from
        if exact:
            expected = words.get(expected, expected).removesuffix(".")
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            said = log.utterances()
            for index in range(heard_from, len(said)):
                if ((said[index].removesuffix(".") == expected) if exact
                        else re.fullmatch(expected, said[index])):
                    heard_from = index + 1
                    return said[index]
            time.sleep(0.1)
        if not quiet:
            print(f"      Orca said: {log.utterances()[heard_from:]}")
        return None

    def quiet_for(seconds, at_most):
        """Waits until Orca has said nothing new for `seconds`, `at_most` in
        all, so that what it says next is not what it had left to say."""
        nonlocal heard_from
        deadline = time.monotonic() + at_most
        count, since = len(log.utterances()), time.monotonic()
        while time.monotonic() < deadline and time.monotonic() - since < seconds:
            time.sleep(0.1)
            if len(log.utterances()) != count:
                count, since = len(log.utterances()), time.monotonic()
        heard_from = max(heard_from, len(log.utterances()))

    def press(key, expected, exact=True):
        subprocess.run(["xdotool", "key", key], timeout=10)
        said = hear(expected, exact=exact)
        check(said is not None, f"{key}: Orca says {said or expected!r}")

    try:
        said_on = hear("Screen reader on.", 40)
        if not check(said_on is not None, "Orca has started"):
            output.flush()
            with open(os.path.join(home, "orca.out")) as file:
                print(file.read()[-3000:])
            return 1
        app_process = start_focused(program)
        check(hear("Torres de Telvo frame.") is not None, "the window: Orca says 'Torres de Telvo frame.'")
        check(hear("Pasos text.") is not None, "the focus starts in the log: 'Pasos text.'")
        # Tab through the window, in the order the layout gives.
        press("Tab", "Inici push button.")
        press("Tab", "Fi push button.")
        press("Tab", "# discs scroll bar 4.")
        press("Tab", "Pas actual text.")
        press("Tab", "temps scroll bar 1.0.")
        press("Down", "0.9")
        for expected in ["Pas actual text.", "# discs scroll bar 4.", "Fi push button.",
                         "Inici push button."]:
            press("shift+Tab", expected)
        import pyatspi

        R = pyatspi
        pyatspi.setTimeout(QUERY_TIMEOUT_MS, 15000)
        frame = children(find_application(pyatspi))[0]
        speed = find(frame, R.ROLE_SCROLL_BAR, "temps")
        # Return on "Inici" at the slowest speed, 2.5 s a move: every move is
        # spoken, as its disc and towers, with the focus left there, and each
        # is heard whole at Orca's default rate before the next is said.
        speed.queryValue().currentValue = 2.5
        quiet_for(1, 10)
        before = heard_from
        subprocess.run(["xdotool", "key", "Return"], timeout=10)
        first = None
        for _ in range(4):
            if hear(MOVE.pattern, 10, exact=False) is None:
                break
            first = heard_from - 1 if first is None else first
        first = heard_from if first is None else first
        timed = log.timed_utterances()
        moves_said = [text.rstrip(".") for text, _ in timed[first:heard_from]
                      if MOVE.fullmatch(text)]
        check(moves_said == ["Disc 1 de 0 a 2", "Disc 2 de 0 a 1", "Disc 1 de 2 a 1",
                             "Disc 3 de 0 a 2"],
              f"Return: Orca says the first four moves, each as its disc and towers ({moves_said})")
        # Then faster, to the end.
        speed.queryValue().currentValue = 0.1
        said = log.utterances()[before:heard_from]
        # Orca 48 may say "notification", the role, before a move.
        check([s for s in said if not MOVE.fullmatch(s) and s not in ("return", "notification")]
              == [],
              f"nothing else is said from Return to the fourth move ({said})")
        check(shutil.which("espeak-ng") is not None,
              "espeak-ng is installed, which says how long each move takes to say")
        timed = log.timed_utterances()
        # The fourth move is given its time to be said too.
        if heard_from > first:
            time.sleep(max(timed[heard_from - 1][1] + (speaking_time(timed[heard_from - 1][0]) or 0)
                           + 0.2 - time.monotonic(), 0))
        timed = log.timed_utterances()
        for index in range(first, heard_from):
            text, at = timed[index]
            if not MOVE.fullmatch(text):
                continue
            needed = speaking_time(text) or 0
            # Nothing said after it yet: all the time since.
            following = (timed[index + 1][1] if index + 1 < len(timed) else time.monotonic()) - at
            check(following >= needed,
                  f"{text!r} is heard whole: {needed:.2f} s of speech, and"
                  f" {following:.2f} s until Orca is given the next thing to say")
        # When playback has ended, a review of the screen, line by line upwards
        # from the focus, reaches the towers' discs under their captions. (A
        # review begun during playback keeps the length each text had when it
        # began, and cuts the towers' lists that have grown since.)
        last = "Pas 14: Disc 1 de torre 2 a torre 1"
        deadline = time.monotonic() + 20
        while step_line_text(frame, R) != last and time.monotonic() < deadline:
            time.sleep(0.1)
        check(step_line_text(frame, R) == last, f"playback goes on to {last!r}")
        time.sleep(ANNOUNCEMENT_GAP + 1)
        said = [s.rstrip(".") for s in log.utterances()[heard_from:] if MOVE.fullmatch(s)]
        last = "Disc 1 de 2 a 1"
        check(said[-1:] == [last], f"and Orca says the last move, {last!r} ({said})")
        heard_from = len(log.utterances())
        line = None
        for _ in range(30):
            subprocess.run(["xdotool", "key", "KP_Home"], timeout=10)
            line = hear("buida 4, 3, 2, 1 buida", 1.5, quiet=True)
            if line:
                break
        check(line is not None, "a review of the screen reads the three towers: 'buida 4, 3, 2, 1 buida'")
        for _ in range(5):
            subprocess.run(["xdotool", "key", "KP_Home"], timeout=10)
            if hear(r".*Inicial \(0\) Final \(1\) Temporal \(2\)", 1.5, exact=False, quiet=True):
                break
        check(any(s.endswith("Inicial (0) Final (1) Temporal (2)") for s in log.utterances()),
              "and above them, their captions")

        # Orca's command that reads the status bar: the status line and the
        # newest move in it. It is given with the focus in the log: Qt waits
        # 100 ms for Orca to take each key, and a key Orca is slow to take goes
        # on to the program, where Enter on the keypad on "Inici" would start
        # the run again (the log, read-only, does nothing with it).
        press("shift+Tab", "Pasos text.")
        # Orca, slowed down (a sanitized build, a busy machine), may drop the
        # command's second half: the command is given once more, as a user
        # would give it, and must be answered whole then.
        for attempt in range(2):
            status_bar_command()
            said = hear("Estat statusbar.", 10)
            moved = hear(spoken_move(last), 10, exact=False, quiet=attempt == 0) if said else None
            if moved:
                break
        check(said is not None, f"Orca's status-bar command: Orca says {said or 'Estat statusbar.'!r}")
        check(moved is not None, f"and then the newest move, {last!r}")
        # Qt's bridge holds each key until Orca answers whether it takes it,
        # and pairs the answers with the held keys by their order; when one
        # answer is over 100 ms late it hands every held key to the program
        # and the late answers are then paired with later keys. On a busy
        # machine the late answer that Orca took the command's key ate the
        # Tab pressed just after it ("notifyKeyboardListenerCallback with no
        # queued key called"). The Tab waits until Orca has been quiet a while,
        # as a user who has heard the answer does.
        quiet_for(1.5, 15)
        press("Tab", "Inici push button.")
        quiet_for(2, 20)

        # Faster than speech, 3 discs at 0.1 s a move: the first move, and
        # the gap later the last; none of the five between. Both are "Disc 1
        # de 0 a 1". (Orca reads the name as it comes to the event, which on a
        # busy machine may be a later move's: the first one said may be
        # another.)
        find(frame, R.ROLE_SCROLL_BAR, "temps").queryValue().currentValue = 0.1
        find(frame, R.ROLE_SCROLL_BAR, "# discs").queryValue().currentValue = 3
        fast = "Disc 1 de 0 a 1"
        before = heard_from
        subprocess.run(["xdotool", "key", "Return"], timeout=10)
        deadline = time.monotonic() + 10
        while (step_line_text(frame, R) != "Pas 6: Disc 1 de torre 0 a torre 1"
               and time.monotonic() < deadline):
            time.sleep(0.1)
        time.sleep(ANNOUNCEMENT_GAP + 1.5)
        said = [s.rstrip(".") for s in log.utterances()[before:] if MOVE.fullmatch(s)]
        check(said[-1:] == [fast], f"at 0.1 s a move Orca says the last move, {fast!r} ({said})")
        check(len(said) <= 2, f"and one move before it at most ({said})")
        print("      what Orca said:")
        for said in log.utterances():
            print(f"        {said}")
        # Which of it Orca gives a Catalan voice: what it reads of a text
        # whose attributes say "language:ca" (Orca 43 and later pick a voice
        # for each stretch of text by its attributes); names, roles and the
        # announcements, which carry no language, take the user's voice.
        catalan, pieces = catalan_voiced(log.text())
        print(f"      Orca asks for a Catalan voice for the texts of: {catalan}"
              + (f" (its speech generator: {pieces})" if pieces else ""))
        check("Pasos" in catalan, "Orca reads the log's line, Tab to 'Pasos', with a Catalan voice")
        if os.environ.get("TELVO_A11Y_VERBOSE"):
            with open(os.environ["TELVO_A11Y_VERBOSE"], "w") as file:
                file.write(log.text())
        return 1 if failures else 0
    finally:
        end_orca_run(app_process, reader, bus_launcher)


# --------------------------------------------------------------------------
# How Orca keeps up with playback at each speed: which moves it says, and
# which of them it can say whole before it is given the next thing to say.

PACE_SPEEDS = [2.5, 1.0, 0.5, 0.1]
# How long each speed is listened to.
PACE_SECONDS = 20
# Orca's default voice, espeak-ng through speech-dispatcher, speaks at about
# 175 words a minute (Orca's rate 50).
PACE_WORDS_PER_MINUTE = 175
# A move as Orca says it: the step line's words, or the status line's shorter
# form of them ("Disc 1 de 0 a 2").
MOVE = re.compile(r"(?:Pas \d+: )?Disc \d+ de (?:torre )?\d a (?:torre )?\d\.?")


def spoken_move(text):
    """A pattern for a move as Orca says it: Orca 43 adds a full stop to a
    notification's name, Orca 48 says an announcement as it is, and the
    status-bar command of Orca 48 says the notification's role first."""
    return r"(?:notification )?" + re.escape(text) + r"\.?"


def speaking_time(text, cache={}):
    """How long espeak-ng takes to say `text` at Orca's default rate, in
    seconds; None without espeak-ng."""
    if text not in cache:
        if not shutil.which("espeak-ng"):
            return None
        wav = subprocess.run(["espeak-ng", "-s", str(PACE_WORDS_PER_MINUTE), "--stdout", text],
                             capture_output=True, timeout=20).stdout
        import io
        import wave

        # Written to a pipe, the sound's header cannot give its length.
        with wave.open(io.BytesIO(wav)) as sound:
            frame = sound.getsampwidth() * sound.getnchannels()
            cache[text] = (len(wav) - 44) / frame / sound.getframerate()
    return cache[text]


def pace_figures(timed, until):
    """From what Orca said and when: the moves said before `until`, and how
    many of them had the time to be said whole before Orca was given
    something else (the utterances after `until` included)."""
    moves = [(i, text, at) for i, (text, at) in enumerate(timed)
             if at < until and MOVE.fullmatch(text)]
    whole, cut, gaps = 0, 0, []
    # Each move at a rate that says it in a second, about 450 words a minute:
    # given a second before the next utterance.
    for i, text, at in moves:
        following = timed[i + 1][1] if i + 1 < len(timed) else time.monotonic()
        gaps.append(following - at)
        needed = speaking_time(text)
        if needed is None:
            continue
        if following - at >= needed:
            whole += 1
        else:
            cut += 1
    return moves, whole, cut, gaps


def status_bar_command():
    """Orca's command that reads the window's status bar: Insert (Orca's key)
    with Enter on the keypad pressed twice."""
    subprocess.run(["xdotool", "keydown", "Insert", "key", "--delay", "150", "KP_Enter", "KP_Enter",
                    "keyup", "Insert"], timeout=10)


def step_line_text(frame, R):
    return find(frame, R.ROLE_TEXT, "Pas actual").queryText().getText(0, -1)


def find_application(pyatspi, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            candidate = desktop.getChildAtIndex(index)
            if candidate and candidate.name == "torres-de-telvo" and candidate.childCount:
                return candidate
        time.sleep(0.1)
    return None


def inner_pace(program):
    import pyatspi

    R = pyatspi
    home = os.environ["HOME"]
    log = DebugOutput()
    bus_launcher = start_accessibility_bus()
    pyatspi.setTimeout(QUERY_TIMEOUT_MS, 15000)
    reader, _ = start_orca(home, log)
    app_process = None
    try:
        deadline = time.monotonic() + 40
        while "Screen reader on." not in log.utterances() and time.monotonic() < deadline:
            time.sleep(0.1)
        app_process = start_focused(program)
        app = find_application(pyatspi)
        frame = children(app)[0]
        discs = find(frame, R.ROLE_SCROLL_BAR, "# discs")
        speed = find(frame, R.ROLE_SCROLL_BAR, "temps")
        start = find(frame, R.ROLE_PUSH_BUTTON, "Inici")
        subprocess.run(["xdotool", "key", "Tab"], timeout=10)
        time.sleep(1)
        print(f"Orca at its default rate; a move counts as whole when Orca says nothing else for as"
              f" long as espeak-ng takes to say it at {PACE_WORDS_PER_MINUTE} words a minute.")
        for seconds in PACE_SPEEDS:
            discs.queryValue().currentValue = 9
            discs.queryValue().currentValue = 10
            speed.queryValue().currentValue = seconds
            time.sleep(1)
            began = time.monotonic()
            start.queryAction().doAction(0)
            time.sleep(PACE_SECONDS)
            ended = time.monotonic()
            shown = step_line_text(frame, R)
            # The moves said in the last seconds are heard out: what Orca says
            # next, in the run that goes on, ends them.
            time.sleep(3)
            print(f"      the step line reads {shown!r}")
            timed = [(text, at) for text, at in log.timed_utterances() if began <= at]
            moves, whole, cut, gaps = pace_figures(timed, ended)
            # The moves played are those up to the one the step line shows.
            number = re.match(r"Pas (\d+):", shown)
            played = int(number.group(1)) + 1 if number else 0
            shortest = min(gaps) if gaps else 0
            second = sum(gap >= 0.95 for gap in gaps)
            print(f"{seconds:.1f} s a move: {played} moves played in {PACE_SECONDS} s,"
                  f" {len(moves)} said, {max(played - len(moves), 0)} not said; at"
                  f" {PACE_WORDS_PER_MINUTE} words a minute {whole} whole, {cut} cut short;"
                  f" {second} given a second or more before the next utterance;"
                  f" shortest time to the next one {shortest:.2f} s")
            for text, at in timed[:4]:
                print(f"      {at - began:6.2f} s  {text}")
            if cut:
                print("      cut short: " + ", ".join(
                    f"{text!r} at {at - began:.2f} s" for j, (i, text, at) in enumerate(moves)
                    if gaps[j] < (speaking_time(text) or 0)))
        # Orca's command that reads the status bar, in the middle of a run.
        speed.queryValue().currentValue = 1.0
        discs.queryValue().currentValue = 9
        discs.queryValue().currentValue = 10
        start.queryAction().doAction(0)
        time.sleep(4.5)
        before = len(log.utterances())
        status_bar_command()
        time.sleep(3)
        print(f"status bar command, at move {step_line_text(frame, R)!r}: Orca says "
              f"{log.utterances()[before:]}")
        print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
        if os.environ.get("TELVO_A11Y_VERBOSE"):
            print("\n".join(log.utterances()))
            with open(os.environ["TELVO_A11Y_VERBOSE"], "w") as file:
                file.write(log.text())
        return 0
    finally:
        end_orca_run(app_process, reader, bus_launcher)


# --------------------------------------------------------------------------
# Coordinates at every scale: where the program says each control is, against
# where the X server has the window and where the controls sit at scale 1.

SCALES = ["1", "1.25", "2"]
# Qt places each edge at its nearest device pixel.
EDGE_TOLERANCE = 1


def window_geometry(title="^Torres de Telvo$"):
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", title],
                           capture_output=True, text=True, timeout=20).stdout.split()
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[0]],
                           capture_output=True, text=True, timeout=10).stdout
    values = dict(line.split("=", 1) for line in shell.split())
    return found[0], tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))


def extents_of(obj, pyatspi):
    """Where `obj` says it is; None when it has no place on the screen."""
    try:
        box = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        return None
    return (box.x, box.y, box.width, box.height)


def edges(box):
    x, y, width, height = box
    return (x, y, x + width, y + height)


def near(box, expected, tolerance=EDGE_TOLERANCE):
    return all(abs(a - b) <= tolerance for a, b in zip(edges(box), edges(expected)))


def centre(box):
    x, y, width, height = box
    return x + width // 2, y + height // 2


def inner_scales(program):
    import pyatspi

    R = pyatspi
    bus_launcher = start_accessibility_bus()
    pyatspi.setTimeout(QUERY_TIMEOUT_MS, 15000)

    def pump(seconds, until):
        return run_main_loop(seconds, until)

    at_one = {}
    table = []
    try:
        for factor in SCALES:
            env = {key: value for key, value in os.environ.items() if key != "TELVO_A11Y_INNER"}
            env.update(QT_QPA_PLATFORM="xcb", QT_SCALE_FACTOR=factor)
            app_process = subprocess.Popen([program], env=env)
            # On a busy machine the X server may turn the first client away.
            time.sleep(1)
            if app_process.poll() is not None:
                print(f"      the program ended at once ({app_process.returncode}); once more")
                app_process = subprocess.Popen([program], env=env)
            try:
                scale_checks(pyatspi, R, factor, at_one, table, pump)
            finally:
                try:
                    app_process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    check(False, f"at {factor}: 'Fi' ended the program within 5 s")
                    app_process.kill()
                    app_process.wait()
        print("      extents (x, y, width, height) on the screen, the window's left top corner at 0, 0:")
        print("      " + " | ".join(["control".ljust(22)] + [f"at {f}".ljust(20) for f in SCALES]))
        for name in at_one:
            row = [name.ljust(22)] + [str(table_row.get(name, "-")).ljust(20)
                                      for table_row in table]
            print("      " + " | ".join(row))
        return 1 if failures else 0
    finally:
        bus_launcher.terminate()
        bus_launcher.wait()


def scale_checks(pyatspi, R, factor, at_one, table, pump):
    scale = float(factor)
    app = find_application(pyatspi)
    if not check(app is not None, f"at {factor}: the program is on the accessibility bus"):
        return
    frame = children(app)[0]
    _, window = window_geometry()
    origin = window[:2]
    check(near(extents_of(frame, pyatspi), window),
          f"at {factor}: the window is where the X server has it"
          f" ({extents_of(frame, pyatspi)}, the X window {window})")
    row = {}
    table.append(row)
    controls = children(frame)
    for index, child in enumerate(controls):
        label = f"{child.getRoleName()} {child.name!r}"
        key = f"{index:2} {child.name}"[:22]
        box = extents_of(child, pyatspi)
        if not check(box is not None, f"at {factor}: {label} has a place on the screen"):
            row[key] = None
            at_one.setdefault(key, None)
            continue
        relative = (box[0] - origin[0], box[1] - origin[1], box[2], box[3])
        row[key] = relative
        if scale == 1:
            at_one[key] = relative
        expected = at_one.get(key)
        drawn = box
        if expected:
            scaled = tuple(round(v * scale) for v in edges(expected))
            wanted = (scaled[0], scaled[1], scaled[2] - scaled[0], scaled[3] - scaled[1])
            check(near(relative, wanted),
                  f"at {factor}: {label} at {relative}, drawn at {wanted}")
            drawn = (wanted[0] + origin[0], wanted[1] + origin[1], wanted[2], wanted[3])
        # A hit test at the centre of where it is drawn finds it; the status
        # line shares the step line's place and is found by way of it.
        x, y = centre(drawn)
        hit = frame.queryComponent().getAccessibleAtPoint(x, y, R.DESKTOP_COORDS)
        if child.getRole() == R.ROLE_STATUS_BAR:
            wanted_hit = find(frame, R.ROLE_TEXT, "Pas actual")
        else:
            wanted_hit = child
        check(hit is not None and hit == wanted_hit,
              f"at {factor}: the hit test at {label}'s centre ({x}, {y}) finds"
              f" {hit.getRoleName() + ' ' + repr(hit.name) if hit else None}")

    # The step line's and the log's characters lie in their boxes, and the
    # offset at a character's centre is that character's.
    discs = find(frame, R.ROLE_SCROLL_BAR, "# discs")
    start = find(frame, R.ROLE_PUSH_BUTTON, "Inici")
    step_line = find(frame, R.ROLE_TEXT, "Pas actual")
    log = find(frame, R.ROLE_TEXT, "Pasos")
    discs_before = discs.queryValue().currentValue
    # A left click at the centre of "Inici", where a screen reader clicks it.
    x, y = centre(extents_of(start, pyatspi))
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], timeout=10)
    pump(5, lambda: step_line.queryText().getText(0, -1).startswith("Pas "))
    check(step_line.queryText().getText(0, -1).startswith("Pas ")
          and discs.queryValue().currentValue == discs_before,
          f"at {factor}: a click at the centre of 'Inici' ({x}, {y}) starts playback "
          f"({step_line.queryText().getText(0, -1)!r}, {discs.queryValue().currentValue:g} discs)")
    for obj in (step_line, log):
        text = obj.queryText()
        box = extents_of(obj, pyatspi)
        count = min(text.characterCount, 40)
        wrong = []
        for offset in range(count):
            if text.getText(offset, offset + 1) in ("\n", " "):
                continue
            char = text.getCharacterExtents(offset, R.DESKTOP_COORDS)
            cx, cy = char[0] + char[2] // 2, char[1] + char[3] // 2
            inside = (box[0] <= char[0] and char[0] + char[2] <= box[0] + box[2]
                      and box[1] <= char[1] and char[1] + char[3] <= box[1] + box[3])
            at = text.getOffsetAtPoint(cx, cy, R.DESKTOP_COORDS)
            if not inside or at != offset or char[2] <= 0:
                wrong.append((offset, tuple(char), at))
        check(count > 0 and not wrong,
              f"at {factor}: {obj.name!r}: each of {count} characters lies in the box {box} and is "
              f"found at its centre {wrong[:3]}")
        whole = text.getRangeExtents(0, count, R.DESKTOP_COORDS)
        check(count > 0 and whole[2] > 0 and near(
            (max(whole[0], box[0]), max(whole[1], box[1]), min(whole[2], box[2]),
             min(whole[3], box[3])), tuple(whole), 0),
              f"at {factor}: {obj.name!r}: the range of {count} characters {tuple(whole)} lies in {box}")
    end_button = find(frame, R.ROLE_PUSH_BUTTON, "Fi")
    try:
        end_button.queryAction().doAction(0)
    except Exception:
        pass


# --------------------------------------------------------------------------
# A listener registered while the program's bridge starts: between its
# question to the registry for the listeners and its subscription to the
# registry's signal of new ones. The program is stopped there under gdb, the
# listener is registered, and the program goes on: it must send that listener
# its events all the same.

RACE_GDB = """set breakpoint pending on
set pagination off
break QDBusConnection::connect(QString const&, QString const&, QString const&, \
QString const&, QObject*, char const*) \
if $_streq(*(char**)($rsp+8), "1eventListenerRegistered(QString,QString)")
commands
shell touch {hit}; while [ ! -e {go} ]; do sleep 0.05; done
continue
end
run
"""


def inner_race(program):
    import pyatspi

    R = pyatspi
    home = os.environ["HOME"]
    hit, go = os.path.join(home, "stopped"), os.path.join(home, "go-on")
    script = os.path.join(home, "race.gdb")
    with open(script, "w") as file:
        file.write(RACE_GDB.format(hit=hit, go=go))
    bus_launcher = start_accessibility_bus()
    pyatspi.setTimeout(QUERY_TIMEOUT_MS, 15000)

    def pump(seconds, until):
        return run_main_loop(seconds, until)

    events = []

    def listen(event):
        try:
            events.append((event.type, event.source.name))
        except Exception:  # a source gone by now
            events.append((event.type, None))

    early, late = ["object:state-changed:showing"], ["object:property-change:accessible-value"]
    pyatspi.Registry.registerEventListener(listen, *early)
    env = {key: value for key, value in os.environ.items() if key != "TELVO_A11Y_INNER"}
    env["QT_QPA_PLATFORM"] = "xcb"
    # LeakSanitizer cannot run under a debugger: a sanitized build leaves out
    # its leak check here (the other tests keep it).
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    debugger = None
    try:
        # The registry is waited for with this process's main loop going:
        # pyatspi registers a listener through it, and on a busy machine a
        # registration it was not given the time to send never reached the
        # registry (2 of 4 loaded rounds, "missing showing" for 20 s).
        if not wait_for_registered(early, lambda seconds: pump(seconds, lambda: False),
                                   listener=listen):
            return 1
        # The registry started anew, as a busy machine once made it: this
        # test's listener is registered again with the new one.
        if not check(end_registry(), "the registry ended"):
            return 1
        if not check(wait_for_registered(early, lambda seconds: pump(seconds, lambda: False),
                                         listener=listen),
                     "a registry started anew lists this test's listener"):
            return 1
        # A registry that answers nothing for a while: asking it, and
        # registering again, fail until it answers.
        end_registry(pause=8)
        if not check(wait_for_registered(early, lambda seconds: pump(seconds, lambda: False),
                                         seconds=40, listener=listen),
                     "a registry that answered nothing for 8 s lists this test's listener"):
            return 1
        with open(os.path.join(home, "gdb.out"), "w") as output:
            debugger = subprocess.Popen(["gdb", "-q", "-batch", "-x", script, "--args", program],
                                        env=env, stdout=output, stderr=subprocess.STDOUT)
        stopped = pump(60, lambda: os.path.exists(hit) or debugger.poll() is not None)
        if not check(stopped and os.path.exists(hit),
                     "the program stops where its bridge subscribes to new listeners"):
            with open(os.path.join(home, "gdb.out")) as file:
                print(file.read()[-3000:])
            return 1
        pyatspi.Registry.registerEventListener(listen, *late)
        registered = wait_for_registered(late, lambda seconds: pump(seconds, lambda: False),
                                         listener=listen)
        open(go, "w").close()
        if not registered:
            return 1
        app = find_application(pyatspi, 30)
        if not check(app is not None, "the program is on the accessibility bus"):
            return 1
        frame = children(app)[0]
        speed = find(frame, R.ROLE_SCROLL_BAR, "temps")
        speed.queryValue().currentValue = 0.5
        told = pump(5, lambda: (late[0], "temps") in events)
        check(told, "a listener registered while the bridge started is told of the speed bar's "
                    f"new value within 5 s ({len(events)} events in all)")
        try:
            find(frame, R.ROLE_PUSH_BUTTON, "Fi").queryAction().doAction(0)
        except Exception:
            pass  # the program may end before it answers
        try:
            status = debugger.wait(timeout=20)
            check(status == 0, f"'Fi' ended the program (and gdb) with status {status}")
        except subprocess.TimeoutExpired:
            check(False, "'Fi' ended the program within 20 s")
        return 1 if failures else 0
    finally:
        if not os.path.exists(go):
            open(go, "w").close()
        if debugger and debugger.poll() is None:
            debugger.kill()
            debugger.wait()
        bus_launcher.terminate()
        bus_launcher.wait()


MODES = {"--orca": "orca", "--pace": "pace", "--scales": "scales",
         "--listener-race": "listener-race"}


def main():
    args = sys.argv[1:]
    mode = MODES.get(args[0]) if args else None
    if mode:
        args = args[1:]
    if len(args) != 1:
        print(__doc__)
        return 2
    if os.environ.get("TELVO_A11Y_INNER"):
        signal.alarm(200)
        run = {None: inner, "orca": inner_orca, "pace": inner_pace, "scales": inner_scales,
               "listener-race": inner_race}[mode]
        return run(args[0])
    return outer(args[0], mode)


if __name__ == "__main__":
    sys.exit(main())
