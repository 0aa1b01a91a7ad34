"""End-to-end harness: a private desktop (Xvfb, openbox, a session bus, fresh XDG folders), the demo
mail service, and the real corvinelle-mail binary. Everything started here is stopped again, also
when a test fails."""

import json
import os
import re
import shutil
import signal
import ssl
import subprocess
import tempfile
import time
import unittest
import urllib.request

APP = os.environ.get("CVN_APP", "")
CERT_DIR = os.environ.get("CVN_CERT_DIR", "")
SOURCE_DIR = os.environ.get("CVN_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
SERVICE_PORT = int(os.environ.get("CVN_SERVICE_PORT", "8443"))
SERVICE = f"https://localhost:{SERVICE_PORT}"
TITLE = "corvinelle mail"
# The backend's unit tests, beside the program in the build tree, for the cases that need a display.
BACKEND_UNIT_TESTS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(APP or "."))), "tests", "unit",
                                  "cvn_backend_tests")


def wait_until(predicate, timeout=20.0, interval=0.1, what="condition"):
    """Polls `predicate` until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f}s waiting for {what}")
        time.sleep(interval)


def holds_for(predicate, seconds=1.0, interval=0.05, what="condition"):
    """Checks `predicate` again and again for `seconds`, failing the moment it is false: for what
    must not happen, once something that comes after it in order has been seen."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not predicate():
            raise AssertionError(f"{what} no longer held")
        time.sleep(interval)


# Run with the system's python3, which has the GTK bindings: "clear" leaves the clipboard without an
# owner, "read" prints its text (nothing when it has none).
CLIPBOARD = """
import sys, gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
if sys.argv[1] == "clear":
    clipboard.set_text("", -1)  # taken from whoever held it, and given up as this process ends
else:
    print(clipboard.wait_for_text() or "", end="")
"""


def in_own_network():
    """Whether this test runs in a network namespace of its own (run-isolated says so), where it may
    change the routes without touching the machine's."""
    return os.environ.get("CVN_OWN_NETWORK") == "1"


# A blank window holds its background colour alone; any drawn page holds many more.
DRAWN_COLOURS = 50


def changed_pixels(before, after, geometry):
    """How many pixels of the area `geometry` differ between two images of the same size."""
    crop = ["-crop", geometry, "+repage"]
    argv = ["convert", "(", before, *crop, ")", "(", after, *crop, ")", "-compose", "difference", "-composite",
            "-colorspace", "gray", "-threshold", "0", "-format", "%[fx:int(mean*w*h+0.5)]", "info:"]
    return int(subprocess.run(argv, capture_output=True, text=True, check=True, timeout=20).stdout)


def picture_of(path, geometry):
    """How many colours the area `geometry` of the image at `path` holds, and a digest of its pixels."""
    argv = ["convert", path, "-crop", geometry, "+repage", "-format", "%k %#", "info:"]
    count, digest = subprocess.run(argv, capture_output=True, text=True, check=True, timeout=20).stdout.split()
    return int(count), digest


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


class Process:
    """A child in its own process group, with its output kept in files."""

    def __init__(self, name, argv, env, folder, stdout=None, cwd=None, pass_fds=()):
        self.name = name
        self.out_path = os.path.join(folder, f"{name}.out")
        self.err_path = os.path.join(folder, f"{name}.err")
        self._out = open(self.out_path, "wb") if stdout is None else stdout
        self._err = open(self.err_path, "wb")
        self.popen = subprocess.Popen(argv, env=env, stdout=self._out, stderr=self._err,
                                      stdin=subprocess.DEVNULL, start_new_session=True, cwd=cwd, pass_fds=pass_fds)

    @property
    def pid(self):
        return self.popen.pid

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout=20.0):
        return self.popen.wait(timeout=timeout)

    def stdout(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stderr(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def lines(self):
        return [line for line in self.stdout().splitlines() if line]

    def stop(self, timeout=5.0):
        if self.running():
            try:
                os.killpg(self.popen.pid, signal.SIGTERM)
                self.popen.wait(timeout=timeout)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                pass
        if self.running():
            try:
                os.killpg(self.popen.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.popen.wait()
        for f in (self._out, self._err):
            if hasattr(f, "close"):
                f.close()


class Desktop:
    """Xvfb + openbox + a private session bus + the demo service, in a temporary home."""

    def __init__(self, width=1920, height=1080):
        self.width, self.height = width, height
        self.processes = []
        self.root = tempfile.mkdtemp(prefix="cvn-e2e-")
        self.logs = os.path.join(self.root, "logs")
        os.makedirs(self.logs)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "DISPLAY", "WAYLAND"))}
        for var, sub in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                         ("XDG_CONFIG_HOME", "config"), ("XDG_RUNTIME_DIR", "runtime")):
            path = os.path.join(self.root, sub)
            os.makedirs(path, mode=0o700)
            self.env[var] = path
        self.env["NO_AT_BRIDGE"] = "1"  # no accessibility bus to start
        self.env["GDK_BACKEND"] = "x11"
        self.env["LIBGL_ALWAYS_SOFTWARE"] = "1"

    # -- lifecycle ------------------------------------------------------------------------------
    def __enter__(self):
        try:
            self._start_x()
            self._start_bus()
            self._start_wm()
            self._start_service()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        for process in reversed(self.processes):
            process.stop()
        self.processes.clear()
        shutil.rmtree(self.root, ignore_errors=True)

    def spawn(self, name, argv, env=None, stdout=None):
        process = Process(name, argv, env or self.env, self.logs, stdout=stdout)
        self.processes.append(process)
        return process

    def _start_x(self):
        # A display number of our own choosing, not -displayfd: that skips the lock file, so servers
        # in separate network namespaces (each test under run-isolated) all take :0 and compile
        # their keymaps into the same /var/lib/xkb/server-0.xkm at once, which now and then fails.
        # The lock file is shared by every namespace; a number in use is refused and the next tried.
        first = 100 + os.getpid() % 800
        for number in range(first, first + 50):
            process = Process("xvfb", ["Xvfb", f":{number}", "-screen", "0", f"{self.width}x{self.height}x24",
                                       "-nolisten", "tcp", "-noreset"], self.env, self.logs)
            self.env["DISPLAY"] = f":{number}"
            wait_until(lambda: not process.running() or self.x(["xprop", "-root"], check=False), timeout=30,
                       what="the X server")
            if process.running():
                self.processes.append(process)
                break
            process.stop()
            if "already active" not in process.stderr():
                raise RuntimeError("Xvfb did not start: " + process.stderr())
        else:
            raise RuntimeError(f"no free display number from :{first}")
        # The first synthetic key moves the core keyboard over to the XTEST device's keymap, and
        # every client is told that the keyboard map changed. The window manager answers that by
        # dropping all its key bindings and grabbing them again; a key that arrives in between
        # (under load now and then the first Alt+F4 of a test) goes to the focused program instead.
        # Pressed here, before the window manager starts, the change is over before it grabs a key.
        # Shift reaches only the root window, where nothing listens.
        self.x(["xdotool", "key", "shift"])

    def _start_bus(self):
        config = os.path.join(self.root, "session.conf")
        with open(config, "w") as f:
            f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir={self.root}</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>""")
        process = self.spawn("dbus", ["dbus-daemon", "--config-file", config, "--nofork", "--print-address=1"])
        address = wait_until(lambda: read_text(process.out_path).strip(), what="the session bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address.splitlines()[0]

    def _start_wm(self):
        self.spawn("openbox", ["openbox", "--sm-disable"])
        wait_until(lambda: "window id" in self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False),
                   what="the window manager")

    def _start_service(self):
        server = os.path.join(SOURCE_DIR, "tools", "demo-service", "server.py")
        process = self.spawn("demo-service", ["python3", server, "--port", str(SERVICE_PORT),
                                              "--cert", os.path.join(CERT_DIR, "localhost.pem"),
                                              "--key", os.path.join(CERT_DIR, "localhost-key.pem")])
        wait_until(lambda: "ready" in read_text(process.out_path) or not process.running(), what="the demo service")
        if not process.running():
            raise RuntimeError("demo service failed: " + process.stderr())
        self.service_process = process

    # -- the program ------------------------------------------------------------------------------
    def start_app(self, name="app", env=None, args=(), cwd=None):
        full_env = dict(self.env)
        full_env.update(env or {})
        process = Process(name, [APP, *args], full_env, self.logs, cwd=cwd)
        self.processes.append(process)
        return process

    # -- X server queries ------------------------------------------------------------------------
    def x(self, argv, check=True):
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=20)
        if check and result.returncode != 0:
            raise AssertionError(f"{' '.join(argv)} failed: {result.stderr.strip()}")
        return result.stdout

    def windows(self, title=TITLE, pid=None, only_visible=False):
        # xdotool joins conditions with "or" unless told otherwise.
        argv = ["xdotool", "search", "--all"]
        if only_visible:
            argv.append("--onlyvisible")
        if pid is not None:
            argv += ["--pid", str(pid)]
        argv += ["--name", f"^{re.escape(title)}$" if title else ""]
        for _ in range(10):
            result = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=20)
            # A window that goes away during the walk (a program exiting) ends the search with
            # BadWindow and no output at all; ask again.
            if "X Error" not in result.stderr:
                break
        return [int(w) for w in result.stdout.split()]

    def wait_window(self, title=TITLE, timeout=30.0):
        return wait_until(lambda: (self.windows(title, only_visible=True) or [None])[0], timeout=timeout,
                          what=f"a visible window titled {title!r}")

    def window_info(self, window):
        """Geometry, map state and size hints of a client window as the X server holds them."""
        info = self.x(["xwininfo", "-id", str(window)])
        field = lambda label: re.search(rf"{label}:\s+(-?\d+)", info)
        hints = self.x(["xprop", "-id", str(window), "WM_NORMAL_HINTS"])
        minimum = re.search(r"minimum size: (\d+) by (\d+)", hints)
        maximum = re.search(r"maximum size: (\d+) by (\d+)", hints)
        return {
            "x": int(field("Absolute upper-left X").group(1)),
            "y": int(field("Absolute upper-left Y").group(1)),
            "width": int(field("Width").group(1)),
            "height": int(field("Height").group(1)),
            "viewable": "IsViewable" in info,
            "min_size": (int(minimum.group(1)), int(minimum.group(2))) if minimum else None,
            "max_size": (int(maximum.group(1)), int(maximum.group(2))) if maximum else None,
        }

    def _viewable(self, window):
        info = self.x(["xwininfo", "-id", str(window)], check=False)
        return "IsViewable" in info

    def window_property(self, window, name):
        return self.x(["xprop", "-id", str(window), name], check=False)

    def active_window(self):
        out = self.x(["xdotool", "getactivewindow"], check=False).strip()
        return int(out) if out else None

    def close_with_keys(self, window, timeout=10.0):
        """Alt+F4 on `window`, as a user closes it through the window manager, pressed once: the
        window must hide. The key goes to whatever holds the focus, so it is sent only once the
        window manager has mapped this window and made it the active one."""
        self.x(["xdotool", "windowactivate", "--sync", str(window)])
        wait_until(lambda: self.active_window() == window and "Normal" in self.window_property(window, "WM_STATE"),
                   what="the window mapped and active before closing it")
        self.x(["xdotool", "key", "--clearmodifiers", "alt+F4"])
        try:
            wait_until(lambda: not self._viewable(window), timeout=timeout, what="the window to hide on Alt+F4")
        except AssertionError as e:
            raise AssertionError(f"{e}; active window {self.active_window()}, "
                                 f"{self.window_property(window, 'WM_STATE').strip()}") from None

    def screenshot(self, path):
        self.x(["import", "-window", "root", path])
        return path

    def drawn_screenshot(self, path, window, timeout=20.0, interval=0.25):
        """A screenshot of the screen once `window` shows a drawn page: its area holds more than a few
        colours and barely changed since the capture before. A page that reported a painted frame is
        not enough: the frame reaches the X server later, now and then a part at a time. A few
        changed pixels are a page's own doing (a countdown ticking between two slow captures); a
        frame still arriving changes whole bands of the window."""
        info = self.window_info(window)
        geometry = f"{info['width']}x{info['height']}+{info['x']}+{info['y']}"
        allowed = info["width"] * info["height"] // 200
        previous = path + ".previous.png"
        last = {"drawn": False, "colours": 0}

        def drawn():
            self.screenshot(path)
            colours, _ = picture_of(path, geometry)
            steady = colours > DRAWN_COLOURS and last["drawn"] and changed_pixels(previous, path, geometry) <= allowed
            last.update(drawn=colours > DRAWN_COLOURS, colours=colours)
            shutil.copyfile(path, previous)
            return steady

        try:
            wait_until(drawn, timeout=timeout, interval=interval, what="the window to show the drawn page")
        except AssertionError as e:
            raise AssertionError(f"{e}; the last capture held {last['colours']} colours") from None
        return path

    def page_text(self, window, timeout=3.0):
        """The words `window` shows, as a person copies them: Ctrl+A, Ctrl+C, and the clipboard read
        back, each line stripped and empty lines dropped. The clipboard is emptied first, so a page
        with no words reads as "" after `timeout`, and never as the words of a page before it."""
        clipboard = lambda mode: subprocess.run(["/usr/bin/python3", "-c", CLIPBOARD, mode], env=self.env,
                                                capture_output=True, text=True, check=True, timeout=20).stdout
        clipboard("clear")
        self.x(["xdotool", "windowactivate", "--sync", str(window)])
        self.x(["xdotool", "key", "--clearmodifiers", "ctrl+a", "ctrl+c"])
        deadline = time.monotonic() + timeout
        while not (text := clipboard("read")) and time.monotonic() < deadline:
            time.sleep(0.1)
        return "\n".join(line.strip() for line in text.splitlines() if line.strip())

    def press(self, window, key):
        """A key pressed in `window`, made the active one first."""
        self.x(["xdotool", "windowactivate", "--sync", str(window)])
        self.x(["xdotool", "key", "--clearmodifiers", key])

    def change_network(self):
        """A default route added and taken away again, which the program sees as the network
        changing twice (available, then not); only in a network namespace of this test's own.
        Returns whether it could."""
        if not in_own_network():
            print("not in a network namespace of its own: the network is left as it is")
            return False
        for action in ("add", "del"):
            subprocess.run(["ip", "route", action, "default", "dev", "lo"], check=True, timeout=20)
            time.sleep(0.5)
        return True

    # -- the demo service --------------------------------------------------------------------------
    def service(self, path, method="GET", body=None, verify=True):
        """A control request to the demo service; `verify` False for a service that presents a
        certificate the build's authority did not issue."""
        context = ssl.create_default_context(cafile=os.path.join(CERT_DIR, "ca.pem"))
        if not verify:
            context.check_hostname = False
            context.verify_mode = ssl.CERT_NONE
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(SERVICE + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"} if data else {})
        with urllib.request.urlopen(request, context=context, timeout=10) as response:
            text = response.read().decode()
            return json.loads(text) if text else None

    def reports(self, kind=None):
        return self.service("/__reports" + (f"?kind={kind}" if kind else ""))

    def requests(self, path=None):
        """The requests the service saw, or only those for `path`."""
        return [r for r in self.service("/__requests") if path is None or r["path"] == path]

    def failed_handshakes(self):
        """How often a client refused the service's certificate (or broke off the handshake)."""
        return self.service("/__handshakes", verify=False)["failed"]

    def wait_report(self, kind, count=1, timeout=30.0):
        return wait_until(lambda: (lambda r: r if len(r) >= count else None)(self.reports(kind)), timeout=timeout,
                          what=f"{count} report(s) of kind {kind!r}")


class DesktopTest(unittest.TestCase):
    """Gives each test a fresh desktop in `self.desktop`."""

    def setUp(self):
        if not APP or not os.path.exists(APP):
            self.skipTest("CVN_APP does not name the built program")
        self.desktop = Desktop()
        self.desktop.__enter__()
        self.addCleanup(self.desktop.close)

    def start_app_and_wait(self, **kwargs):
        app = self.desktop.start_app(**kwargs)
        window = self.desktop.wait_window()
        self.desktop.wait_report("loaded")
        return app, window
