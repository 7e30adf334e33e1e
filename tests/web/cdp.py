"""Drives Debian's headless Chromium through the DevTools protocol, and serves
a static folder on 127.0.0.1, for the tests and the benchmark of the program's
page.

Chromium talks the protocol over a pair of pipes (--remote-debugging-pipe:
it reads commands on its descriptor 3 and writes answers and events on 4, each
message JSON ending in a NUL byte), so no debugging port is opened and nothing
beyond Python's own library is needed. Each browser has a fresh profile folder
of its own and each server a free port, so that runs go side by side.
"""

import base64
import fcntl
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

CHROMIUM = os.environ.get("TELVO_CHROMIUM", "chromium")


class ProtocolError(RuntimeError):
    pass


class Server:
    """Serves FOLDER on 127.0.0.1 on a free port, in a thread, until closed.
    The .wasm goes as application/wasm, as a web host must serve it."""

    def __init__(self, folder):
        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = {
                **http.server.SimpleHTTPRequestHandler.extensions_map,
                ".wasm": "application/wasm",
                ".js": "text/javascript",
            }

            def log_message(self, *args):
                pass

            def do_GET(self):
                # The tests' own two addresses, beside the folder's files.
                if self.path.startswith("/__telvo/hold"):
                    # An answer that comes after a wait, which holds a page's
                    # load event back until then.
                    time.sleep(float(self.path.rsplit("=", 1)[1]))
                    self.answer(b"", "text/plain")
                elif self.path.startswith("/__telvo/framed"):
                    # The page in a frame of its size, the frame's own page
                    # loaded only when the hold has been answered.
                    wait = self.path.rsplit("=", 1)[1]
                    self.answer(
                        (
                            "<!doctype html><html><body style='margin:0;background:#fff'>"
                            "<iframe src='/index.html' width='640' height='300' "
                            "style='border:0;display:block'></iframe>"
                            f"<script src='/__telvo/hold?s={wait}'></script></body></html>"
                        ).encode(),
                        "text/html",
                    )
                else:
                    super().do_GET()

            def answer(self, body, kind):
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        class Quiet(http.server.ThreadingHTTPServer):
            # A browser closed during a download resets the connection.
            def handle_error(self, request, client_address):
                pass

        handler = functools.partial(Handler, directory=folder)
        self.httpd = Quiet(("127.0.0.1", 0), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path="index.html"):
        return f"http://127.0.0.1:{self.port}/{path}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    """One headless Chromium, with a fresh profile, spoken to through pipes."""

    def __init__(self, extra_args=()):
        self.profile = tempfile.mkdtemp(prefix="telvo-chromium-")
        to_chromium_r, self._to_chromium = os.pipe()
        self._from_chromium, from_chromium_w = os.pipe()
        args = [
            CHROMIUM,
            "--headless",
            "--disable-gpu",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--no-default-browser-check",
            "--remote-debugging-pipe",
            f"--user-data-dir={self.profile}",
            *extra_args,
            "about:blank",
        ]
        # Chromium refuses to start as root with its sandbox on.
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")

        # Chromium reads the protocol from descriptor 3 and writes it to 4.
        # The pipes are copied there in the child, by way of copies above
        # both (one of them may be 3 or 4 already). Not with pass_fds=(3, 4):
        # that makes 3 and 4 inheritable as they are in this process before
        # the copies, and fails (EBADF) when either is not open here.
        def give_pipes():
            high = [fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
                    for fd in (to_chromium_r, from_chromium_w)]
            os.dup2(high[0], 3)
            os.dup2(high[1], 4)

        self.log = open(os.path.join(self.profile, "chromium.log"), "wb")
        # Nothing else is inherited: this process opens every other
        # descriptor not inheritable, and os.dup2 makes 3 and 4 inheritable.
        self.process = subprocess.Popen(
            args,
            stdin=subprocess.DEVNULL,
            stdout=self.log,
            stderr=self.log,
            close_fds=False,
            preexec_fn=give_pipes,
        )
        os.close(to_chromium_r)
        os.close(from_chromium_w)
        self._next_id = 0
        self._buffer = b""
        self._lock = threading.Lock()
        self._answers = {}
        self._events = []
        self._cond = threading.Condition(self._lock)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self._from_chromium, 1 << 20)
            except OSError:
                chunk = b""
            with self._cond:
                if not chunk:
                    self._closed = True
                    self._cond.notify_all()
                    return
                self._buffer += chunk
                while b"\0" in self._buffer:
                    raw, self._buffer = self._buffer.split(b"\0", 1)
                    message = json.loads(raw)
                    if "id" in message:
                        self._answers[message["id"]] = message
                    else:
                        message["_time"] = time.monotonic()
                        self._events.append(message)
                self._cond.notify_all()

    _closed = False

    def send(self, method, params=None, session=None, timeout=30):
        """Sends one command and returns its result; a protocol error raises."""
        with self._lock:
            self._next_id += 1
            ident = self._next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_chromium, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._cond:
            while ident not in self._answers:
                left = deadline - time.monotonic()
                if self._closed or left <= 0:
                    raise ProtocolError(f"{method}: no answer from Chromium")
                self._cond.wait(left)
            answer = self._answers.pop(ident)
        if "error" in answer:
            raise ProtocolError(f"{method}: {answer['error']}")
        return answer.get("result", {})

    def events(self, method=None, session=None):
        """The events received so far (of one method, of one session)."""
        with self._lock:
            return [
                e
                for e in self._events
                if (method is None or e["method"] == method)
                and (session is None or e.get("sessionId") == session)
            ]

    def wait_event(self, method, session=None, timeout=30, after=0, where=None):
        """The first event METHOD received after index AFTER (of all events),
        waiting up to TIMEOUT seconds; None when none came."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for e in self._events[after:]:
                    if (
                        e["method"] == method
                        and (session is None or e.get("sessionId") == session)
                        and (where is None or where(e))
                    ):
                        return e
                left = deadline - time.monotonic()
                if self._closed or left <= 0:
                    return None
                self._cond.wait(left)

    def event_count(self):
        with self._lock:
            return len(self._events)

    def new_page(self):
        """A new tab, attached in flat mode: returns a Page."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})[
            "sessionId"
        ]
        return Page(self, target, session)

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except ProtocolError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_chromium)
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# Keys as Chromium's Input.dispatchKeyEvent wants them: key, code, Windows
# virtual key code, text, location.
KEYS = {
    "Tab": ("Tab", "Tab", 9, "", 0),
    "Return": ("Enter", "Enter", 13, "\r", 0),
    "Enter": ("Enter", "NumpadEnter", 13, "\r", 3),
    "Space": (" ", "Space", 32, " ", 0),
    "Up": ("ArrowUp", "ArrowUp", 38, "", 0),
    "Down": ("ArrowDown", "ArrowDown", 40, "", 0),
    "Left": ("ArrowLeft", "ArrowLeft", 37, "", 0),
    "Right": ("ArrowRight", "ArrowRight", 39, "", 0),
    "PageUp": ("PageUp", "PageUp", 33, "", 0),
    "PageDown": ("PageDown", "PageDown", 34, "", 0),
}


class Page:
    def __init__(self, browser, target, session):
        self.browser = browser
        self.target = target
        self.session = session
        for domain in ("Page", "Runtime"):
            self.send(f"{domain}.enable")

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, params, self.session, timeout)

    def evaluate(self, expression, timeout=30):
        """The value of a JavaScript expression in the page (awaited)."""
        result = self.send(
            "Runtime.evaluate",
            {"expression": expression, "returnByValue": True, "awaitPromise": True},
            timeout,
        )
        if "exceptionDetails" in result:
            raise ProtocolError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def navigate(self, url, timeout=30):
        after = self.browser.event_count()
        self.send("Page.navigate", {"url": url})
        if not self.browser.wait_event("Page.loadEventFired", self.session, timeout, after):
            raise ProtocolError(f"{url}: not loaded in {timeout} s")

    def wait_for(self, expression, timeout=30, interval=0.05):
        """Waits until EXPRESSION is truthy in the page and returns its value;
        None after TIMEOUT seconds."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.evaluate(expression)
            except ProtocolError:
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                return None
            time.sleep(interval)

    def set_ratio(self, ratio, width=900, height=500):
        self.send(
            "Emulation.setDeviceMetricsOverride",
            {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False},
        )

    def screenshot(self, clip=None):
        """The page as Chromium paints it, PNG bytes; CLIP (x, y, width,
        height in CSS pixels) at scale 1 gives that rectangle in device
        pixels."""
        params = {"format": "png", "captureBeyondViewport": False}
        if clip:
            x, y, w, h = clip
            params["clip"] = {"x": x, "y": y, "width": w, "height": h, "scale": 1}
        return base64.b64decode(self.send("Page.captureScreenshot", params)["data"])

    def key(self, name, modifiers=0):
        key, code, vk, text, location = KEYS[name]
        down = {
            "type": "keyDown" if text else "rawKeyDown",
            "key": key,
            "code": code,
            "windowsVirtualKeyCode": vk,
            "nativeVirtualKeyCode": vk,
            "modifiers": modifiers,
            "location": location,
        }
        if text:
            down["text"] = text
            down["unmodifiedText"] = text
        self.send("Input.dispatchKeyEvent", down)
        up = {k: v for k, v in down.items() if k not in ("text", "unmodifiedText")}
        up["type"] = "keyUp"
        self.send("Input.dispatchKeyEvent", up)

    def click(self, x, y):
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.send(
                "Input.dispatchMouseEvent",
                {
                    "type": kind,
                    "x": x,
                    "y": y,
                    "button": "left",
                    "buttons": 1 if kind == "mousePressed" else 0,
                    "clickCount": 1,
                },
            )

    def tap(self, x, y):
        point = [{"x": x, "y": y, "radiusX": 1, "radiusY": 1, "force": 1, "id": 1}]
        self.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
        self.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def ax_tree(self):
        self.send("Accessibility.enable")
        return self.send("Accessibility.getFullAXTree")["nodes"]
