#!/usr/bin/python3
"""Runs the real program under a real Wayland compositor of its own, a headless
Weston or (the "server-side" mode) a headless Sway, with no X display, and
checks from the Wayland protocol and from what the compositor shows:

- that the program chose Wayland: it made an xdg-shell toplevel titled
  "Torres de Telvo" on this compositor, with DISPLAY unset;
- that the compositor is told a fixed size that agrees with the window
  geometry it is given, in every frame the program commits: minimum = maximum = the window geometry's size, which
  holds the client area and the title bar and borders Qt draws under Weston,
  and the client area alone under Sway, whose own decorations the program
  takes (xdg-decoration, server-side mode);
- that the client area, as the compositor shows it, is 611 x 278 logical
  pixels: exactly that at scale 1, 764 x 348 (within a pixel) at a Qt scale
  factor of 1.25, and 1222 x 556 output pixels on an output of scale 2, with
  buffers of scale 2;
- in the "play" mode, that pressing "Inici" draws a move: the third tower,
  empty at first, shows a disc;
- in the "decoration-change" mode, that the fixed size follows the title bar
  when it comes and goes after the first frame: Sway switches the window to
  client-side decorations, so that Qt draws a title bar, and back again, and
  each time the minimum and maximum come to the new window geometry's size;
- that pressing "Fi" ends the program, with status 0.

The buttons are pressed through the accessibility bus (AT-SPI), the way a
screen reader would: the headless compositor has no input devices. The
protocol is read from the program's own WAYLAND_DEBUG log, and what is shown
from screenshots the compositor takes (weston --debug lets a client ask; Sway
lets grim).

Everything is private to the run: the XDG_RUNTIME_DIR and so the compositor's
socket, the D-Bus session and the temporary folders.

    wayland-window.py PROGRAM QT_PLUGIN_DIR play|fractional|double|server-side|decoration-change
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
TITLE = "Torres de Telvo"
CLIENT = (611, 278)        # the client area in logical pixels
NAVY = (0, 0, 64)          # the window's background, which reaches all four edges
TOWER2 = (488, 88, 97, 129)  # the third tower's box in the client area, logical pixels

MODES = {
    # compositor, Qt scale factor, output scale, what the client area measures
    # on the output. Weston offers no server-side decorations, so Qt draws the
    # title bar; Sway offers them (xdg-decoration) and draws its own.
    "play": ("weston", "1", 1, [(611, 278)]),
    "fractional": ("weston", "1.25", 1, [(764, 348), (764, 347), (763, 348), (763, 347)]),
    "double": ("weston", "1", 2, [(1222, 556)]),
    "server-side": ("sway", "1", 1, [(611, 278)]),
    # Under Sway again; after the first frame Sway hands the title bar to the
    # program (client-side decorations, as "border csd" asks) and then takes
    # it back.
    "decoration-change": ("sway", "1", 1, [(611, 278)]),
}


def ended_with_this_script():
    """For a child process: the kernel ends it (SIGTERM) should this script end
    first, even by a signal that leaves it no time to clean up."""
    import ctypes
    import signal

    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def skip(message):
    print("SKIPPED: " + message)
    sys.exit(SKIP)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


# --- screenshots -----------------------------------------------------------

def screenshot(folder):
    """The compositor's whole output, as an RGB image."""
    from PIL import Image

    shot = tempfile.mkdtemp(dir=folder)
    if os.environ.get("TELVO_COMPOSITOR") == "sway":
        subprocess.run(["grim", os.path.join(shot, "output.png")], check=True, timeout=10)
    else:
        subprocess.run(["weston-screenshooter"], cwd=shot, check=True, timeout=10,
                       stdout=subprocess.DEVNULL)
    names = [n for n in os.listdir(shot) if n.endswith(".png")]
    if len(names) != 1:
        fail(f"weston-screenshooter left {names}")
    with Image.open(os.path.join(shot, names[0])) as image:
        return image.convert("RGB")


def client_box(image):
    """Left, top, width and height of the navy area: the client area as shown."""
    from PIL import Image, ImageChops

    difference = ImageChops.difference(image, Image.new("RGB", image.size, NAVY)).convert("L")
    box = difference.point(lambda v: 255 if v == 0 else 0).getbbox()
    if box is None:
        return None
    return box[0], box[1], box[2] - box[0], box[3] - box[1]


def colours_in(image, box, client, inset):
    """The colours inside a box given in logical client pixels, a few pixels in
    from its edges, on an output whose client area is at `client`."""
    left, top, width, _ = client
    scale = width / CLIENT[0]
    x0, y0, w, h = box
    area = image.crop((round(left + (x0 + inset) * scale), round(top + (y0 + inset) * scale),
                       round(left + (x0 + w - inset) * scale), round(top + (y0 + h - inset) * scale)))
    return {colour for _, colour in area.getcolors(maxcolors=1 << 16)}


# --- the protocol ----------------------------------------------------------

# Between an interface and its object's number WAYLAND_DEBUG writes "@" up to
# libwayland 1.22 (Debian 12), "#" from 1.23 on (Debian 13): xdg_toplevel@12,
# xdg_toplevel#12.
AT = "[@#]"

def protocol(log_path):
    """What the program told the compositor about its toplevel, last value of each."""
    with open(log_path, errors="replace") as f:
        log = f.read()
    found = {}
    match = re.search(rf"-> xdg_surface{AT}(\d+)\.get_toplevel\(new id xdg_toplevel{AT}(\d+)\)", log)
    if not match:
        return log, found
    surface, toplevel = match.groups()
    title = re.search(rf"-> xdg_toplevel{AT}{toplevel}\.set_title\(\"([^\"]*)\"\)", log)
    found["title"] = title.group(1) if title else None
    for name, owner, request in (("minimum", f"xdg_toplevel{AT}{toplevel}", "set_min_size"),
                                 ("maximum", f"xdg_toplevel{AT}{toplevel}", "set_max_size")):
        values = re.findall(rf"-> {owner}\.{request}\((\d+), (\d+)\)", log)
        found[name] = tuple(map(int, values[-1])) if values else None
    geometry = re.findall(rf"-> xdg_surface{AT}{surface}\.set_window_geometry\((-?\d+), (-?\d+), (\d+), (\d+)\)", log)
    found["geometry"] = tuple(map(int, geometry[-1])) if geometry else None
    scales = re.findall(rf"-> wl_surface{AT}\d+\.set_buffer_scale\((\d+)\)", log)
    found["buffer scales"] = sorted(set(map(int, scales)))
    found["decoration"] = "zxdg_toplevel_decoration_v1" in log
    modes = re.findall(rf"zxdg_toplevel_decoration_v1{AT}\d+\.configure\((\d+)\)", log)
    # 2: the compositor draws the decorations, 1: the client does.
    found["decoration mode"] = int(modes[-1]) if modes else None
    return log, found


def protocol_log(log_path):
    with open(log_path, errors="replace") as f:
        return f.read()


def committed_states(log):
    """The toplevel's size hints and window geometry in effect after each commit
    of its surface, from its first window geometry on: the compositor applies
    all three together, at a commit, so no frame may show one without the
    others."""
    match = re.search(rf"-> xdg_wm_base{AT}\d+\.get_xdg_surface\(new id xdg_surface{AT}(\d+), "
                      rf"wl_surface{AT}(\d+)\)", log)
    if not match:
        return []
    xdg_surface, surface = match.groups()
    toplevel = re.search(rf"-> xdg_surface{AT}{xdg_surface}\.get_toplevel\(new id xdg_toplevel{AT}(\d+)\)",
                         log)
    if not toplevel:
        return []
    toplevel = toplevel.group(1)
    request = re.compile(
        rf"-> (?:xdg_toplevel{AT}{toplevel}\.(set_min_size|set_max_size)\((\d+), (\d+)\)"
        rf"|xdg_surface{AT}{xdg_surface}\.(set_window_geometry)\(-?\d+, -?\d+, (\d+), (\d+)\)"
        rf"|wl_surface{AT}{surface}\.(commit)\(\))")
    pending = {}
    states = []
    for found in request.finditer(log):
        if found.group(1):
            pending[found.group(1)] = (int(found.group(2)), int(found.group(3)))
        elif found.group(4):
            pending["geometry"] = (int(found.group(5)), int(found.group(6)))
        elif "geometry" in pending:
            states.append((pending.get("set_min_size"), pending.get("set_max_size"),
                           pending["geometry"]))
    return states


def check_every_frame(log):
    """Fails on the first commit whose minimum or maximum is not the size of its
    window geometry."""
    for number, (minimum, maximum, size) in enumerate(committed_states(log)):
        if minimum != size or maximum != size:
            fail(f"commit {number} of the toplevel's surface: minimum {minimum} and maximum "
                 f"{maximum}, window geometry {size}")


# --- accessibility ---------------------------------------------------------

def press_once(name, pid):
    """One try at pressing the program's push button of that name through
    AT-SPI; True when it was pressed."""
    import pyatspi

    def find(node, depth=0):
        if node is None or depth > 12:
            return None
        try:
            # By role, not by role name: at-spi2-core 2.46 (Debian 12) names
            # it "push button", 2.56 (Debian 13) "button".
            if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == name:
                return node
            for child in node:
                hit = find(child, depth + 1)
                if hit is not None:
                    return hit
        except Exception:
            return None
        return None

    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:
            continue
        button = find(app)
        if button is not None:
            button.queryAction().doAction(0)
            return True
    return False


def press(name, pid, seconds=15):
    """Presses the program's push button of that name through AT-SPI. Each try
    is a process of its own: a client's view of the bus is read once and then
    kept up to date only through a main loop, so a program that registers after
    a client's first look would stay out of that client's view."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done = subprocess.run([sys.executable, os.path.abspath(__file__), "--press", name, str(pid)],
                              timeout=max(1.0, deadline - time.monotonic()))
        if done.returncode == 0:
            return
        time.sleep(0.1)
    fail(f"no push button '{name}' of the program (process {pid}) on the accessibility bus after "
         f"{seconds} s")


# --- the run ---------------------------------------------------------------

def wait_for(what, test, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(0.1)
    fail(f"{what} after {seconds} s")


def settle(value, test, seconds):
    """Calls `value` until `test` passes on what it gives, `seconds` at most,
    and returns the last it gave, to be checked as it is."""
    deadline = time.monotonic() + seconds
    while True:
        got = value()
        if test(got) or time.monotonic() > deadline:
            return got
        time.sleep(0.1)


def start_weston(env, runtime, folder, output_scale):
    """A headless Weston; its process and the socket name."""
    socket = "wayland-telvo"
    weston = subprocess.Popen(
        ["weston", "--backend=headless-backend.so", "--use-pixman", "--no-config",
         f"--socket={socket}", "--idle-time=0", "--debug", "--width=1600", "--height=900",
         f"--scale={output_scale}", f"--log={os.path.join(folder, 'compositor.log')}"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=ended_with_this_script)
    wait_for("no Weston socket", lambda: os.path.exists(os.path.join(runtime, socket)), 10)
    return weston, socket


def start_sway(env, runtime, folder):
    """A headless Sway; its process and the socket name. Sway refuses to run as
    root, so under root it runs as nobody, in a runtime folder of nobody's."""
    config = os.path.join(folder, "sway.config")
    with open(config, "w") as f:
        f.write("output HEADLESS-1 resolution 1600x900\nxwayland disable\n")
    os.chmod(config, 0o644)
    command = ["env", f"XDG_RUNTIME_DIR={runtime}", f"HOME={folder}", "WLR_BACKENDS=headless",
               "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "sway", "-c", config]
    if os.getuid() == 0:
        os.chmod(folder, 0o711)
        shutil.chown(runtime, user="nobody")
        command = ["runuser", "-u", "nobody", "--"] + command
    with open(os.path.join(folder, "compositor.log"), "w") as log:
        sway = subprocess.Popen(command, env=env, stdout=log, stderr=log,
                                preexec_fn=ended_with_this_script)

    def socket():
        names = [n for n in os.listdir(runtime) if n.startswith("wayland-") and not n.endswith(".lock")]
        return names[0] if names else None

    return sway, wait_for("no Sway socket", socket, 10)


def run(program, mode, folder):
    compositor, qt_scale, output_scale, client_sizes = MODES[mode]
    runtime = os.environ["XDG_RUNTIME_DIR"]
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR",
                 "QT_SCREEN_SCALE_FACTORS", "QT_WAYLAND_DISABLE_WINDOWDECORATION",
                 "QT_WAYLAND_DECORATION", "QT_WAYLAND_SHELL_INTEGRATION"):
        env.pop(name, None)

    os.environ["TELVO_COMPOSITOR"] = compositor
    if compositor == "sway":
        server, socket = start_sway(env, runtime, folder)
    else:
        server, socket = start_weston(env, runtime, folder, output_scale)
    try:
        env["WAYLAND_DISPLAY"] = socket
        os.environ["WAYLAND_DISPLAY"] = socket
        os.environ.pop("DISPLAY", None)

        program_env = dict(env, WAYLAND_DEBUG="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        # Under AddressSanitizer, whole stacks for the leak report: Qt's Wayland
        # plugin and libwayland have no frame pointers, and the suppressions
        # of their one-time allocations name Qt's functions (tests/lsan.supp).
        if "ASAN_OPTIONS" in program_env:
            program_env["ASAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
        if qt_scale != "1":
            program_env["QT_SCALE_FACTOR"] = qt_scale
        log_path = os.path.join(folder, "wayland-debug.log")
        with open(log_path, "w") as log_file:
            app = subprocess.Popen([program], env=program_env, stdout=log_file, stderr=log_file,
                                   preexec_fn=ended_with_this_script)
        try:
            check_window(app, mode, folder, log_path, output_scale, client_sizes)
            if mode == "decoration-change":
                check_decoration_change(app, log_path)
            press("Fi", app.pid)
            try:
                status = app.wait(timeout=5)
            except subprocess.TimeoutExpired:
                fail("the program was still running 5 s after 'Fi'")
        finally:
            if app.poll() is None:
                app.kill()
                app.wait()
        if status != 0:
            fail(f"the program ended with status {status} after 'Fi'")
        print("'Fi' ended the program with status 0")
    finally:
        server.terminate()
        try:
            server.wait(timeout=5)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def check_window(app, mode, folder, log_path, output_scale, client_sizes):
    def shown():
        if app.poll() is not None:
            with open(log_path, errors="replace") as f:
                tail = f.read()[-2000:]
            fail(f"the program ended with status {app.returncode} before its window was shown:\n{tail}")
        image = screenshot(folder)
        box = client_box(image)
        return (image, box) if box else None

    image, box = wait_for("no window on the compositor's output", shown, 15)
    # The first frame may reach the output in parts: until the client area
    # has its size, 10 s at most (each frame itself is checked below).
    image, box = settle(lambda: (lambda image: (image, client_box(image)))(screenshot(folder)),
                        lambda got: got[1] and (got[1][2], got[1][3]) in client_sizes, 10)
    log, found = protocol(log_path)

    if not found:
        fail("the program made no xdg-shell toplevel on the compositor (did it choose Wayland?)")
    if found["title"] != TITLE:
        fail(f"the toplevel's title is {found['title']!r}")
    print(f"Wayland toplevel '{TITLE}': min {found['minimum']}, max {found['maximum']}, "
          f"window geometry {found['geometry']}, buffer scales {found['buffer scales']}, "
          f"xdg-decoration {'asked' if found['decoration'] else 'not offered'}")
    print(f"client area on the output: {box[2]} x {box[3]} pixels at ({box[0]}, {box[1]})")

    if found["geometry"] is None:
        fail("the program gave no window geometry")
    check_every_frame(log)
    size = found["geometry"][2:]
    if found["minimum"] != size or found["maximum"] != size:
        fail(f"minimum {found['minimum']} and maximum {found['maximum']} are not the window "
             f"geometry's size {size}")
    if (box[2], box[3]) not in client_sizes:
        fail(f"the client area is {box[2]} x {box[3]} output pixels, not {client_sizes[0]}")
    # The window geometry holds the client area (in surface coordinates) and
    # the frame Qt draws, if it draws one: as wide on the left as on the right,
    # and a title bar above. Where the compositor draws the decorations, the
    # window geometry is the client area alone.
    client_surface = (round(box[2] / output_scale), round(box[3] / output_scale))
    frame_width, frame_height = size[0] - client_surface[0], size[1] - client_surface[1]
    if MODES[mode][0] == "sway":
        if found["decoration mode"] != 2:
            fail(f"Sway offers server-side decorations, but the decoration mode is "
                 f"{found['decoration mode']}")
        if (frame_width, frame_height) != (0, 0):
            fail(f"with Sway's decorations the window geometry {size} is not the client area "
                 f"{client_surface}")
        print("the compositor draws the decorations; the window geometry is the client area")
    else:
        if found["decoration"]:
            fail("Weston offered xdg-decoration, which this test does not expect")
        if frame_width <= 0 or frame_height <= frame_width or frame_width % 2:
            fail(f"the window geometry {size} does not hold the client area {client_surface} "
                 "and a frame with a title bar, drawn by Qt")
        print(f"Qt draws the title bar and borders: {frame_width} x {frame_height} pixels of the "
              "window geometry")
    if found["buffer scales"] and max(found["buffer scales"]) != output_scale:
        fail(f"buffers of scale {found['buffer scales']} on an output of scale {output_scale}")

    if mode != "play":
        return
    empty = colours_in(image, TOWER2, box, 3)
    if len(empty) != 1:
        fail(f"the third tower is not empty before 'Inici': {len(empty)} colours")
    press("Inici", app.pid)
    print("pressed 'Inici'")

    def moved():
        if app.poll() is not None:
            fail(f"the program ended with status {app.returncode} during playback")
        now = screenshot(folder)
        return now if len(colours_in(now, TOWER2, client_box(now) or box, 3)) > 1 else None

    wait_for("the third tower still showed no disc", moved, 10)
    print("a move was drawn: the third tower shows a disc")


def sway_command(command):
    """Runs a Sway command through Sway's IPC socket in the run's runtime folder."""
    runtime = os.environ["XDG_RUNTIME_DIR"]
    sockets = [n for n in os.listdir(runtime) if n.startswith("sway-ipc.") and n.endswith(".sock")]
    if len(sockets) != 1:
        fail(f"Sway's IPC socket is not in the runtime folder: {sockets}")
    subprocess.run(["swaymsg", "-s", os.path.join(runtime, sockets[0]), command], check=True,
                   timeout=10, stdout=subprocess.DEVNULL)


def check_decoration_change(app, log_path):
    """Sway hands the title bar to the program and takes it back; each time the
    fixed size must come to the new window geometry's size."""
    def settled(mode):
        def test():
            if app.poll() is not None:
                fail(f"the program ended with status {app.returncode}")
            _, found = protocol(log_path)
            return found if found["decoration mode"] == mode else None
        found = wait_for(f"no decoration mode {mode} from Sway", test, 10)
        # The program's answer: its next frame, with the hints sent before it.
        time.sleep(1)
        return protocol(log_path)[1]

    sway_command(f'[title="{TITLE}"] border csd')
    found = settled(1)
    size = found["geometry"][2:]
    print(f"client-side decorations: min {found['minimum']}, max {found['maximum']}, "
          f"window geometry {found['geometry']}")
    if size[0] <= CLIENT[0] or size[1] <= CLIENT[1]:
        fail(f"with client-side decorations the window geometry {size} holds no title bar "
             f"around the client area {CLIENT}")
    if found["minimum"] != size or found["maximum"] != size:
        fail(f"once Qt draws the title bar, minimum {found['minimum']} and maximum "
             f"{found['maximum']} are not the window geometry's size {size}")

    check_every_frame(protocol_log(log_path))

    sway_command(f'[title="{TITLE}"] border normal')
    found = settled(2)
    size = found["geometry"][2:]
    print(f"server-side decorations again: min {found['minimum']}, max {found['maximum']}, "
          f"window geometry {found['geometry']}")
    if size != CLIENT:
        fail(f"with Sway's decorations again the window geometry {size} is not the client area")
    if found["minimum"] != size or found["maximum"] != size:
        fail(f"once Sway draws the title bar again, minimum {found['minimum']} and maximum "
             f"{found['maximum']} are not the window geometry's size {size}")
    check_every_frame(protocol_log(log_path))
    print(f"every commit of the toplevel has minimum = maximum = its window geometry's size")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--press":
        sys.exit(0 if press_once(sys.argv[2], int(sys.argv[3])) else 3)
    if len(sys.argv) != 4 or sys.argv[3] not in MODES:
        print(__doc__)
        sys.exit(2)
    program, plugins, mode = sys.argv[1:]

    if not os.environ.get("TELVO_IN_DBUS_SESSION"):
        tools = ["weston", "weston-screenshooter"]
        if MODES[mode][0] == "sway":
            tools = ["sway", "swaymsg", "grim"] + (["runuser"] if os.getuid() == 0 else [])
        for tool in tools + ["dbus-run-session"]:
            if shutil.which(tool) is None:
                skip(f"{tool} is not installed (scripts/setup.sh test installs it)")
        if not os.path.exists(os.path.join(plugins, "platforms", "libqwayland-generic.so")):
            skip("Qt's Wayland platform plugin is not installed: qt6-wayland "
                 "(scripts/setup.sh test installs it)")
        for module, package in (("pyatspi", "python3-pyatspi"), ("PIL", "python3-pil")):
            try:
                __import__(module)
            except ImportError:
                skip(f"{package} is not installed (scripts/setup.sh test installs it)")
        # A folder for the run, which holds its XDG_RUNTIME_DIR: the D-Bus
        # session's services (the accessibility bus puts its socket there) and
        # the compositor (its socket) all take it from the environment.
        folder = tempfile.mkdtemp(prefix="telvo-wayland-")
        runtime = os.path.join(folder, "xdg-runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, TELVO_IN_DBUS_SESSION=folder, XDG_RUNTIME_DIR=runtime)
        try:
            status = subprocess.run(["dbus-run-session", "--", sys.executable] + sys.argv,
                                    env=env).returncode
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        sys.exit(status)

    folder = os.environ["TELVO_IN_DBUS_SESSION"]
    try:
        run(program, mode, folder)
    except SystemExit as end:
        if end.code not in (0, None):
            # The program's own messages, without the protocol's lines, and
            # the compositor's log.
            path = os.path.join(folder, "wayland-debug.log")
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    own = [line for line in f if not re.match(r"\[\s*\d+\.\d+\]", line)]
                print("--- the program's messages (end) ---\n" + "".join(own[-60:]))
            path = os.path.join(folder, "compositor.log")
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    print("--- the compositor's log (end) ---\n" + f.read()[-1500:])
        raise


if __name__ == "__main__":
    main()
