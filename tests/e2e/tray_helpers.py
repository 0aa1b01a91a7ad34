"""The tray side of the private desktop: a real StatusNotifierWatcher and GTK tray host from Debian,
a watcher of our own that refuses registrations, and what a panel reads and sends over the session
bus (through gdbus)."""

import ast
import os
import re
import subprocess
import sys

from harness import read_text, wait_until

WATCHER = "org.kde.StatusNotifierWatcher"
HOST_TITLE = "gtk-sni-tray-standalone"


def item_name(pid, n=1):
    return f"org.kde.StatusNotifierItem-{pid}-{n}"


class Tray:
    def __init__(self, desktop):
        self.desktop = desktop
        self.host = None

    # -- the tray programs ---------------------------------------------------------------------
    def start_watcher(self):
        self.desktop.spawn("watcher", ["status-notifier-watcher"])
        wait_until(lambda: WATCHER in self.bus_names(), what="the StatusNotifierWatcher")

    def start_host(self):
        self.host = self.desktop.spawn("tray-host", [HOST_TITLE])
        return wait_until(lambda: (self.desktop.windows(HOST_TITLE, only_visible=True) or [None])[0],
                          what="the tray host's bar")

    def host_windows(self):
        """The tray host's visible windows (its bar, and its menus while they are open)."""
        if self.host is None:
            return set()
        out = self.desktop.x(["xdotool", "search", "--onlyvisible", "--pid", str(self.host.pid)], check=False)
        return {int(w) for w in out.split()}

    def start(self):
        self.start_watcher()
        return self.start_host()

    def start_panel(self):
        """The watcher, unless it runs, and a host that draws nothing: a panel that reads and clicks
        over the bus (through `item_call` and `menu_click`), as far as the program can tell a
        drawn one."""
        if WATCHER not in self.bus_names():
            self.start_watcher()
        self.desktop.spawn("panel", ["/usr/bin/python3", os.path.abspath(__file__), "panel"])
        wait_until(lambda: self.gdbus(WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                                      WATCHER, "IsStatusNotifierHostRegistered").strip() == "(<true>,)",
                   what="the panel registered as a host")

    def start_refusing_watcher(self, refuse, quit_after=0, name="refusing-watcher"):
        """Our own watcher (see refusing_watcher below); `calls` reads what it was asked."""
        process = self.desktop.spawn(name, ["/usr/bin/python3", os.path.abspath(__file__), "refusing-watcher",
                                            str(refuse), str(quit_after)])
        wait_until(lambda: "owned" in self.said(process) or not process.running(), what="our watcher on the bus")
        assert process.running(), f"our watcher ended: {process.stderr()}"
        return process

    @staticmethod
    def said(process):
        return read_text(process.out_path).splitlines()

    def calls(self, process):
        """[(answer, seconds on the watcher's clock)] for each RegisterStatusNotifierItem, in order."""
        return [(answer, float(at)) for line in self.said(process) if line.startswith(("refused", "accepted"))
                for answer, at in [line.split()[:2]]]

    # -- the session bus -------------------------------------------------------------------------
    def gdbus(self, dest, path, method, *args, check=True):
        argv = ["gdbus", "call", "--session", "--dest", dest, "--object-path", path, "--method", method, "--", *args]
        result = subprocess.run(argv, env=self.desktop.env, capture_output=True, text=True, timeout=20)
        if check and result.returncode != 0:
            raise AssertionError(f"{method} on {dest}{path} failed: {result.stderr.strip()}")
        return result.stdout.strip()

    def bus_names(self):
        out = self.gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames")
        return re.findall(r"'([^']*)'", out)

    def registered_items(self):
        out = self.gdbus(WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get", WATCHER,
                         "RegisteredStatusNotifierItems", check=False)
        return re.findall(r"'([^']*)'", out)

    def wait_registered(self, name, timeout=20.0):
        wait_until(lambda: any(entry.startswith(name) for entry in self.registered_items()), timeout=timeout,
                   what=f"{name} registered with the watcher")

    def item_property(self, name, prop):
        """The property's value in gdbus's text form, e.g. "'corvinelle mail'" or "false"."""
        out = self.gdbus(name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                         "org.kde.StatusNotifierItem", prop)
        return re.fullmatch(r"\(<(.*)>,\)", out, re.S).group(1)

    def item_call(self, name, method, *args):
        return self.gdbus(name, "/StatusNotifierItem", f"org.kde.StatusNotifierItem.{method}", *args)

    def pixmaps(self, name):
        """[(width, height, byte count)] of IconPixmap, read with dbus-send, whose output is plain."""
        out = subprocess.run(["dbus-send", "--session", "--print-reply", f"--dest={name}", "/StatusNotifierItem",
                              "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierItem",
                              "string:IconPixmap"], env=self.desktop.env, capture_output=True, text=True,
                             timeout=20, check=True).stdout
        result = []
        for struct in re.split(r"struct \{", out)[1:]:
            width, height = (int(v) for v in re.findall(r"int32 (-?\d+)", struct)[:2])
            count = len(re.findall(r"\b[0-9a-f]{2}\b", struct.split("array of bytes", 1)[-1]))
            result.append((width, height, count))
        return result

    def menu_path(self, name):
        return self.item_property(name, "Menu").split("'")[1]

    def menu_layout(self, name):
        """The menu's top level as [(item id, {property: value text})]."""
        out = self.gdbus(name, self.menu_path(name), "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]")
        items = []
        for match in re.finditer(r"<\((\d+), \{(.*?)\}, @av \[\]\)>", out):
            props = dict(re.findall(r"'([^']+)': <([^>]*)>", match.group(2)))
            items.append((int(match.group(1)), props))
        return items

    def menu_click(self, name, label):
        """Sends what a panel sends when the item with `label` is chosen."""
        ids = [item_id for item_id, props in self.menu_layout(name) if props.get("label") == repr(label)]
        assert len(ids) == 1, f"no single menu item {label!r}"
        self.gdbus(name, self.menu_path(name), "com.canonical.dbusmenu.Event", str(ids[0]), "clicked",
                   "<int32 0>", "0")

    # -- the host's bar ----------------------------------------------------------------------------
    def icon_centre(self, bar):
        """Where the host drew our icon: the bounding box of what is not the bar's background."""
        info = self.desktop.window_info(bar)
        path = self.desktop.root + "/bar.png"
        self.desktop.x(["import", "-window", str(bar), path])
        trim = subprocess.run(["convert", path, "-trim", "-format", "%w %h %X %Y", "info:"], capture_output=True,
                              text=True, check=True).stdout.split()
        w, h, x, y = (int(ast.literal_eval(v.lstrip("+"))) for v in trim)
        assert (w, h) != (info["width"], info["height"]), "nothing drawn in the tray host's bar"
        return info["x"] + x + w // 2, info["y"] + y + h // 2


WATCHER_INTERFACE = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg name="service" type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg name="service" type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>"""


def refusing_watcher(refuse, quit_after):
    """A StatusNotifierWatcher that answers the first `refuse` RegisterStatusNotifierItem calls
    with an error and takes the later ones; after `quit_after` calls (0: never) it leaves the bus.
    It prints "owned" once it holds the name, then a line per call: "refused|accepted SECONDS
    SERVICE". Run with the system's python3, which has the GLib bindings:
    `python3 tray_helpers.py refusing-watcher REFUSE QUIT_AFTER`."""
    import time

    from gi.repository import Gio, GLib

    loop = GLib.MainLoop()
    items = []
    calls = 0

    def say(*words):
        print(*words, flush=True)

    def on_call(connection, _sender, path, interface, method, parameters, invocation):
        nonlocal calls
        if method != "RegisterStatusNotifierItem":
            invocation.return_value(None)
            return
        calls += 1
        service = parameters.unpack()[0]
        if calls <= refuse:
            say("refused", f"{time.monotonic():.3f}", service)
            invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", "not taking items yet")
        else:
            say("accepted", f"{time.monotonic():.3f}", service)
            items.append(service)
            invocation.return_value(None)
            connection.emit_signal(None, path, interface, "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (service,)))
        if quit_after and calls >= quit_after:
            connection.flush_sync(None)
            loop.quit()

    def on_property(_connection, _sender, _path, _interface, name):
        return {"RegisteredStatusNotifierItems": GLib.Variant("as", items),
                "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
                "ProtocolVersion": GLib.Variant("i", 0)}[name]

    def on_bus(connection, _name):
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_INTERFACE).interfaces[0]
        connection.register_object("/StatusNotifierWatcher", info, on_call, on_property, None)

    Gio.bus_own_name(Gio.BusType.SESSION, WATCHER, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, on_bus,
                     lambda _c, _n: say("owned"), lambda _c, _n: loop.quit())
    loop.run()


def panel():
    """Owns a host name and registers it with the watcher, then stays, drawing nothing."""
    from gi.repository import Gio, GLib

    loop = GLib.MainLoop()
    name = f"org.kde.StatusNotifierHost-{os.getpid()}"

    def on_name(connection, _name):
        connection.call_sync(WATCHER, "/StatusNotifierWatcher", WATCHER, "RegisterStatusNotifierHost",
                             GLib.Variant("(s)", (name,)), None, Gio.DBusCallFlags.NONE, 5000, None)

    Gio.bus_own_name(Gio.BusType.SESSION, name, Gio.BusNameOwnerFlags.NONE, None, on_name, lambda _c, _n: loop.quit())
    loop.run()


if __name__ == "__main__" and sys.argv[1:2] == ["refusing-watcher"]:
    refusing_watcher(int(sys.argv[2]), int(sys.argv[3]))
if __name__ == "__main__" and sys.argv[1:2] == ["panel"]:
    panel()
