"""A private desktop for the Windows program: Xvfb on a display of its own, openbox, and a fresh
Wine prefix whose browser setting points at a recording script. Everything started here is stopped
again, also when a test fails. Windows are read from X (xwininfo, xprop) and driven through X
(xdotool, wmctrl), as a person would; what only Wine can tell, the probe program asks."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

# The Linux end-to-end harness's process and polling helpers serve here too.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))
import harness  # noqa: E402
from harness import Process, holds_for  # noqa: E402,F401

APP = os.environ.get("CVN_APP", "")
PROBE = os.environ.get("CVN_PROBE", "")
WINE = os.environ.get("CVN_WINE", "wine")
TITLE = "corvinelle mail"
IDENTIFIER = "com.corvinelle.mail"
TRAY_TITLE = "Wine System Tray"
COMPOSE_SCRIPT = "window.dispatchEvent(new Event('cvn:compose'))"
TOAST_CLASSES = ("Windows.UI.Notifications.ToastNotificationManager", "Windows.UI.Notifications.ToastNotification",
                 "Windows.Data.Xml.Dom.XmlDocument")


def wait_until(predicate, timeout=30.0, interval=0.1, what="condition"):
    """As the Linux harness's, with a longer default wait: Wine starts slowly."""
    return harness.wait_until(predicate, timeout=timeout, interval=interval, what=what)


class WineDesktop:
    """Xvfb + openbox + a Wine prefix of the test's own, in a temporary folder."""

    def __init__(self, width=1920, height=1080):
        self.width, self.height = width, height
        self.folder = tempfile.mkdtemp(prefix="cvn-wine-")
        self.processes = []
        self.browser_log = os.path.join(self.folder, "browser.log")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.path.join(self.folder, "home"),
            "WINEPREFIX": os.path.join(self.folder, "prefix"),
            "WINEDEBUG": "-all",
            # Nothing here uses .NET or HTML views: no offer to install them.
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "LANG": "C.UTF-8",
        }
        # No web runtime exists under Wine: the program finds the recording stand-in through the
        # runtime's folder override, as it would find an installed one.
        if os.environ.get("CVN_RUNTIME_STANDIN"):
            self.env["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = "Z:" + os.environ["CVN_RUNTIME_STANDIN"].replace("/", "\\")
            self.runtime_record = os.path.join(self.folder, "runtime-record.txt")
            self.env["CVN_STANDIN_RECORD"] = "Z:" + self.runtime_record.replace("/", "\\")
            self.runtime_scripts = os.path.join(self.folder, "runtime-scripts.bin")
            self.env["CVN_STANDIN_SCRIPTS"] = "Z:" + self.runtime_scripts.replace("/", "\\")
        # Nor toasts: the stand-in toast classes are registered for the system's class names.
        if os.environ.get("CVN_TOAST_STANDIN"):
            self.toast_record = os.path.join(self.folder, "toast-record.txt")
            self.env["CVN_TOAST_STANDIN_RECORD"] = "Z:" + self.toast_record.replace("/", "\\")
        os.makedirs(self.env["HOME"])

    def __enter__(self):
        try:
            self._start_x()
            self.spawn("openbox", ["openbox", "--sm-disable"])
            self._make_prefix()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        for process in reversed(self.processes):
            process.stop()
        if "DISPLAY" in self.env and os.path.isdir(self.env["WINEPREFIX"]):
            subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=30)
        shutil.rmtree(self.folder, ignore_errors=True)

    def spawn(self, name, argv, cwd=None):
        process = Process(name, argv, self.env, self.folder, cwd=cwd)
        self.processes.append(process)
        return process

    def _start_x(self):
        read_end, write_end = os.pipe()
        argv = ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.width}x{self.height}x24", "-nolisten",
                "tcp"]
        self.processes.append(Process("xvfb", argv, self.env, self.folder, pass_fds=(write_end,)))
        os.close(write_end)
        with os.fdopen(read_end) as f:
            display = f.readline().strip()
        if not display:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = f":{display}"

    def wine(self, *args, timeout=120, cwd=None):
        return subprocess.run([WINE, *args], env=self.env, capture_output=True, timeout=timeout, cwd=cwd)

    def _make_prefix(self):
        done = self.wine("wineboot", "--init", timeout=300)
        if done.returncode != 0:
            raise RuntimeError(f"wineboot failed: {done.stderr.decode(errors='replace')}")
        recorder = os.path.join(self.folder, "record-browser")
        with open(recorder, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{self.browser_log}"\n')
        os.chmod(recorder, 0o755)
        for value in ("Browsers", "Mailers"):
            self.wine("reg", "add", r"HKCU\Software\Wine\WineBrowser", "/v", value, "/t", "REG_SZ", "/d", recorder, "/f")
        if os.environ.get("CVN_TOAST_STANDIN"):
            library = "Z:" + os.environ["CVN_TOAST_STANDIN"].replace("/", "\\")
            for name in TOAST_CLASSES:
                done = self.wine("reg", "add", "HKLM\\SOFTWARE\\Microsoft\\WindowsRuntime\\ActivatableClassId\\" + name,
                                 "/v", "DllPath", "/t", "REG_SZ", "/d", library, "/f")
                if done.returncode != 0:
                    raise RuntimeError(f"registering {name} failed: {done.stderr.decode(errors='replace')}")

    def windows_path(self, *parts):
        """A folder inside the prefix's drive C, made, as (unix path, Windows path)."""
        unix = os.path.join(self.env["WINEPREFIX"], "drive_c", *parts)
        os.makedirs(unix, exist_ok=True)
        return unix, "C:\\" + "\\".join(parts)

    # The program and the probe.

    def start_app(self, name="app", args=(), cwd=None, program=APP):
        return self.spawn(name, [WINE, program, *args], cwd=cwd)

    def probe(self, *args, timeout=60):
        """Runs the probe to its end. Its output goes to files, not pipes: what it starts (Explorer)
        inherits them and would hold a pipe open."""
        self.probe_runs = getattr(self, "probe_runs", 0) + 1
        process = self.spawn(f"probe{self.probe_runs}", [WINE, PROBE, *args])
        returncode = process.wait(timeout=timeout)
        return subprocess.CompletedProcess(process.popen.args, returncode, process.stdout().encode(),
                                           process.stderr().encode())

    def start_probe(self, name, *args):
        return self.spawn(name, [WINE, PROBE, *args])

    # X.

    def x(self, argv, check=True):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30, check=check)

    def windows(self, title=TITLE, program="corvinelle-mail.exe"):
        """Ids of the X windows of that title (None: any) made by that program."""
        # A window that goes while the tree is read makes xwininfo fail; what it printed still counts.
        tree = self.x(["xwininfo", "-root", "-tree"], check=False).stdout
        found = []
        for line in tree.splitlines():
            m = re.match(r'\s*(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \("([^"]*)"', line)
            if not m:
                continue
            if program is not None and m.group(3) != program:
                continue
            if title is not None and m.group(2) != title:
                continue
            found.append(m.group(1))
        return found

    def info(self, window):
        out = self.x(["xwininfo", "-id", window], check=False).stdout
        def number(label):
            m = re.search(rf"{label}:\s+(-?\d+)", out)
            return int(m.group(1)) if m else None
        return {"x": number("Absolute upper-left X"), "y": number("Absolute upper-left Y"), "width": number("Width"),
                "height": number("Height"), "viewable": "IsViewable" in out}

    def viewable(self, title=TITLE, program="corvinelle-mail.exe"):
        return [w for w in self.windows(title, program) if self.info(w)["viewable"]]

    def wait_window(self, title=TITLE, program="corvinelle-mail.exe", timeout=60.0):
        return wait_until(lambda: self.viewable(title, program), timeout=timeout,
                          what=f"a viewable window {title!r}")[0]

    def property(self, window, name):
        return self.x(["xprop", "-id", window, name], check=False).stdout

    def active_window(self):
        """The window the window manager says has the focus, as the number xprop gives."""
        out = self.x(["xprop", "-root", "_NET_ACTIVE_WINDOW"], check=False).stdout
        m = re.search(r"window id # (0x[0-9a-f]+)", out)
        return int(m.group(1), 16) if m else None

    def close_window(self, window):
        """What the title bar's close button does: the window manager asks the window to close."""
        self.x(["wmctrl", "-i", "-c", window])

    def tray_window(self):
        # Wine shows its tray only while it holds an icon: one that is not mapped yet takes no click.
        found = wait_until(lambda: self.viewable(TRAY_TITLE, program=None), what="Wine's system tray")
        return found[0]

    def click_tray(self, button):
        """A click on the first (our only) icon of Wine's tray window."""
        tray = self.tray_window()
        self.x(["xdotool", "mousemove", "--window", tray, "8", "8", "click", str(button)])

    def choose_from_tray_menu(self, index, count=3):
        """Opens the tray menu with a right click and clicks its item `index` of `count`."""
        before = set(self.windows(None))
        self.click_tray(3)
        menu = wait_until(lambda: [w for w in self.windows(None) if w not in before and self.info(w)["viewable"]],
                          what="the tray menu")[0]
        geometry = self.info(menu)
        x = geometry["x"] + geometry["width"] // 2
        y = geometry["y"] + geometry["height"] * (2 * index + 1) // (2 * count)
        self.x(["xdotool", "mousemove", str(x), str(y)])
        time.sleep(0.3)
        self.x(["xdotool", "click", "1"])
        return geometry

    def browser_calls(self):
        try:
            with open(self.browser_log, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []


class WineTestCase(unittest.TestCase):
    """One desktop and prefix for the whole class (a prefix costs several seconds); each test stops
    what it started."""

    @classmethod
    def setUpClass(cls):
        if not APP or not PROBE:
            raise unittest.SkipTest("CVN_APP and CVN_PROBE name the programs under test")
        cls.desktop = WineDesktop().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def start_app_and_wait(self, **kwargs):
        app = self.desktop.start_app(**kwargs)
        self.addCleanup(self.stop_app, app)
        window = self.desktop.wait_window()
        return app, window

    def stop_app(self, app):
        app.stop()
        # The next test starts as the first instance again.
        wait_until(lambda: not self.desktop.windows(), timeout=20, what="the program's windows to go")

    def json_lines(self, process):
        return [json.loads(line) for line in process.lines() if line.startswith("{")]
