"""The notification side of the private desktop: a recording notification server of our own that
speaks org.freedesktop.Notifications (methods and signals) and says what it was asked, and a real
one from Debian, dunst, driven with dunstctl."""

import json
import os
import subprocess
import sys
import threading
import time

from harness import read_text, wait_until

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
CONTROL = "com.corvinelle.test.NotificationControl"
DEFAULT_CAPABILITIES = ("actions", "body", "body-markup", "sound")


class RecordingServer:
    """Our server (see `serve` below), run as its own process. `notifications()` reads every Notify
    it answered, in order, as dicts with the call's arguments; `emit` makes it send a signal."""

    def __init__(self, desktop, capabilities=DEFAULT_CAPABILITIES, first_id=1, refuse=False, name="notifications"):
        self.desktop = desktop
        argv = ["/usr/bin/python3", os.path.abspath(__file__), "serve", ",".join(capabilities), str(first_id),
                "refuse" if refuse else "take"]
        self.process = desktop.spawn(name, argv)
        wait_until(lambda: any(line.startswith("owned ") for line in self.said()) or not self.process.running(),
                   what="our notification server")
        assert self.process.running(), f"our notification server ended: {self.process.stderr()}"
        self.unique_name = next(line.split()[1] for line in self.said() if line.startswith("owned"))

    def said(self):
        return read_text(self.process.out_path).splitlines()

    def notifications(self):
        return [json.loads(line[len("notify "):]) for line in self.said() if line.startswith("notify ")]

    def wait_notifications(self, count, timeout=30.0):
        return wait_until(lambda: (lambda n: n if len(n) >= count else None)(self.notifications()), timeout=timeout,
                          what=f"{count} notification(s) at our server")

    def emit(self, signal, notification_id, text=""):
        """ActionInvoked (text: the action key), ActivationToken (text: the token) or
        NotificationClosed (text: the reason), sent by the server itself."""
        gdbus(self.desktop, self.unique_name, PATH, f"{CONTROL}.Emit", signal, str(notification_id), text)

    def emit_many(self, signal, notification_ids, text=""):
        """The same signal for each of `notification_ids`, in order, in one call."""
        ids = "@au [" + ", ".join(str(i) for i in notification_ids) + "]"
        gdbus(self.desktop, self.unique_name, PATH, f"{CONTROL}.EmitMany", signal, ids, text)

    def stop(self):
        self.process.stop()


class HandOffTimer:
    """While a page attacks: a hand-off round trip to the running instance (a message it answers
    and does nothing with) every `every` seconds from a thread of its own, each timed. `slowest` is
    the longest in seconds; a hand-off that got no answer counts as infinitely slow."""

    def __init__(self, desktop, every=0.2):
        from single_instance_helpers import KIND_UNKNOWN, SOCKET_NAME, exchange, frame
        self.path = os.path.join(desktop.env["XDG_RUNTIME_DIR"], SOCKET_NAME)
        self.message = frame(KIND_UNKNOWN, b"")
        self.exchange = exchange
        self.every = every
        self.times = []
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        while not self.stop.is_set():
            started = time.monotonic()
            try:
                answered = self.exchange(self.path, self.message, timeout=10.0) is not None
            except OSError:
                answered = False
            self.times.append(time.monotonic() - started if answered else float("inf"))
            self.stop.wait(self.every)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.stop.set()
        self.thread.join()

    @property
    def slowest(self):
        return max(self.times, default=float("inf"))


def resident_bytes(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def gdbus(desktop, dest, path, method, *args, check=True):
    argv = ["gdbus", "call", "--session", "--dest", dest, "--object-path", path, "--method", method, "--", *args]
    result = subprocess.run(argv, env=desktop.env, capture_output=True, text=True, timeout=20)
    if check and result.returncode != 0:
        raise AssertionError(f"{method} on {dest}{path} failed: {result.stderr.strip()}")
    return result.stdout.strip()


def forge_signal(desktop, signal, *args):
    """A notification signal sent by some other program on the bus, not by the server."""
    argv = ["gdbus", "emit", "--session", "--object-path", PATH, "--signal", f"{NAME}.{signal}", *args]
    subprocess.run(argv, env=desktop.env, capture_output=True, text=True, timeout=20, check=True)


class Dunst:
    """dunst on the private desktop, with a configuration that keeps every notification until it is
    acted on, and dunstctl to read and act on them."""

    def __init__(self, desktop):
        self.desktop = desktop
        config = os.path.join(desktop.root, "dunstrc")
        self.record = os.path.join(desktop.root, "dunst-shown")
        script = os.path.join(desktop.root, "dunst-record")
        # dunst runs the script for every notification it shows, with what it shows in its environment.
        with open(script, "w") as f:
            f.write("#!/bin/sh\nexec /usr/bin/python3 -c 'import json, os, sys; print(json.dumps({k[6:].lower(): v "
                    "for k, v in os.environ.items() if k.startswith(\"DUNST_\")}), flush=True)' >> "
                    f"'{self.record}'\n")
        os.chmod(script, 0o755)
        with open(config, "w") as f:
            f.write("[global]\n    follow = none\n    idle_threshold = 0\n    history_length = 100\n"
                    "[urgency_low]\n    timeout = 0\n[urgency_normal]\n    timeout = 0\n"
                    "[urgency_critical]\n    timeout = 0\n"
                    f"[record]\n    appname = \"*\"\n    script = {script}\n")
        self.process = desktop.spawn("dunst", ["dunst", "-config", config])
        wait_until(lambda: NAME in bus_names(desktop) or not self.process.running(), what="dunst on the bus")
        assert self.process.running(), f"dunst ended: {self.process.stderr()}"

    def ctl(self, *args):
        return subprocess.run(["dunstctl", *args], env=self.desktop.env, capture_output=True, text=True,
                              timeout=20, check=True).stdout

    def shown(self):
        """What dunst showed, one dict a notification in order: summary, body, app_name, id,
        desktop_entry and the rest of what it hands its scripts."""
        if not os.path.exists(self.record):
            return []
        return [json.loads(line) for line in read_text(self.record).splitlines() if line.strip()]

    def displayed(self):
        return int(self.ctl("count", "displayed").strip() or 0)

    def history(self):
        """Notifications dunst has let go of, newest first, as dunstctl reports them."""
        return json.loads(self.ctl("history"))["data"][0]


def bus_names(desktop):
    import re
    out = gdbus(desktop, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames")
    return re.findall(r"'([^']*)'", out)


INTERFACE = f"""<node>
<interface name="{NAME}">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{{sv}}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
</interface>
<interface name="{CONTROL}">
  <method name="Emit"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
  <method name="EmitMany"><arg type="s" direction="in"/><arg type="au" direction="in"/><arg type="s" direction="in"/></method>
</interface>
</node>"""


def serve(capabilities, first_id, refuse):
    """Owns org.freedesktop.Notifications and prints "owned UNIQUE-NAME", then one line
    "notify JSON" per Notify it answers (`refuse`: answers each with an error and prints
    "refused"). Ids count up from `first_id`. Run with the system's python3, which has the GLib
    bindings: `python3 notification_helpers.py serve CAPS FIRST_ID take|refuse`."""
    from gi.repository import Gio, GLib

    loop = GLib.MainLoop()
    next_id = first_id

    def say(*words):
        print(*words, flush=True)

    def on_call(connection, _sender, path, interface, method, parameters, invocation):
        nonlocal next_id
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (capabilities,)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("recording", "corvinelle tests", "1", "1.2")))
        elif method == "CloseNotification":
            invocation.return_value(None)
        elif method == "Notify":
            if refuse:
                say("refused")
                invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", "not showing notifications")
                return
            app_name, replaces_id, app_icon, summary, body, actions, hints, timeout = parameters.unpack()
            notification_id = next_id
            next_id += 1
            invocation.return_value(GLib.Variant("(u)", (notification_id,)))
            say("notify " + json.dumps({"id": notification_id, "at": time.monotonic(), "app_name": app_name,
                                        "replaces_id": replaces_id,
                                        "app_icon": app_icon, "summary": summary, "body": body,
                                        "actions": actions, "hints": hints, "expire_timeout": timeout}))
        elif method in ("Emit", "EmitMany"):
            signal, ids, text = parameters.unpack()
            for notification_id in ids if method == "EmitMany" else [ids]:
                if signal == "NotificationClosed":
                    value = GLib.Variant("(uu)", (notification_id, int(text or "2")))
                else:
                    value = GLib.Variant("(us)", (notification_id, text))
                connection.emit_signal(None, PATH, NAME, signal, value)
            connection.flush_sync(None)
            invocation.return_value(None)

    def on_bus(connection, _name):
        for info in Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces:
            connection.register_object(PATH, info, on_call, None, None)

    def on_owned(connection, _name):
        say("owned", connection.get_unique_name())

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, on_bus, on_owned,
                     lambda _c, _n: loop.quit())
    loop.run()


def bare_client(count, window):
    """Sends `count` Notify calls to the server, each as the program sends a page's notification, at
    most `window` of them unanswered at a time, as the program does, and prints the monotonic time it started at once all are answered:
    `python3 notification_helpers.py bare COUNT WINDOW`."""
    from gi.repository import Gio, GLib

    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    state = {"sent": 0, "answered": 0}
    # What the program sends for a page's notification with a title and a body.
    arguments = GLib.Variant("(susssasa{sv}i)", (
        "corvinelle mail", 0, "com.corvinelle.mail", "burst", "one of a burst", ["default", "Open"],
        {"desktop-entry": GLib.Variant("s", "com.corvinelle.mail"), "suppress-sound": GLib.Variant("b", True)}, -1))

    def send():
        state["sent"] += 1
        bus.call(NAME, PATH, NAME, "Notify", arguments, GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None,
                 answered)

    def answered(connection, result):
        connection.call_finish(result)
        state["answered"] += 1
        if state["sent"] < count:
            send()
        elif state["answered"] == count:
            loop.quit()

    started = time.monotonic()
    for _ in range(min(window, count)):
        send()
    loop.run()
    print(f"{started:.6f}", flush=True)


if __name__ == "__main__" and sys.argv[1:2] == ["bare"]:
    bare_client(int(sys.argv[2]), int(sys.argv[3]))
if __name__ == "__main__" and sys.argv[1:2] == ["serve"]:
    serve([c for c in sys.argv[2].split(",") if c], int(sys.argv[3]), sys.argv[4] == "refuse")
