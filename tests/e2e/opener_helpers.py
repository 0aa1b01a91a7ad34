"""The person's own programs on the private desktop: default handlers for URL schemes and folders
pointed at a small recording program through the temporary XDG_DATA_HOME and XDG_CONFIG_HOME (a
.desktop file and mimeapps.list, the mechanism GIO itself reads), and a recording
org.freedesktop.FileManager1 on the private session bus that can leave and come back."""

import json
import os
import stat
import subprocess
import sys

from harness import read_text, wait_until

FILE_MANAGER = "org.freedesktop.FileManager1"
HANDLER_ID = "cvn-recorder.desktop"
SCHEMES = ("http", "https", "mailto", "tel")


class Handlers:
    """Every scheme of `schemes` and the folder type handled by one recorder, which appends a JSON
    line per launch to `log`: the URI it got, the startup id the launch handed it and the engine
    switch the program sets for itself alone."""

    def __init__(self, desktop, schemes=SCHEMES, folders=True):
        self.desktop = desktop
        self.log = os.path.join(desktop.root, "handled.jsonl")
        program = os.path.join(desktop.root, "record-handler")
        with open(program, "w") as f:
            f.write(f"""#!{"/usr/bin/python3"}
import json, os, sys
with open({self.log!r}, "a") as log:
    log.write(json.dumps({{"uri": sys.argv[1] if len(sys.argv) > 1 else None,
                          "args": sys.argv[1:],
                          "startup": os.environ.get("DESKTOP_STARTUP_ID", ""),
                          "engine_renderer": os.environ.get("WEBKIT_DISABLE_DMABUF_RENDERER")}}) + "\\n")
""")
        os.chmod(program, stat.S_IRWXU)
        types = [f"x-scheme-handler/{scheme}" for scheme in schemes] + (["inode/directory"] if folders else [])
        applications = os.path.join(desktop.env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, HANDLER_ID), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\n"
                    f"Exec={program} %u\nMimeType={';'.join(types)};\nStartupNotify=true\nNoDisplay=true\n")
        with open(os.path.join(desktop.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n" + "".join(f"{t}={HANDLER_ID}\n" for t in types))

    def handled(self):
        if not os.path.exists(self.log):
            return []
        return [json.loads(line) for line in read_text(self.log).splitlines() if line.strip()]

    def uris(self):
        return [entry["uri"] for entry in self.handled()]

    def wait(self, count=1, timeout=20.0):
        return wait_until(lambda: (lambda h: h if len(h) >= count else None)(self.handled()), timeout=timeout,
                          what=f"{count} launch(es) of the recording handler")


class FileManager:
    """The recording file manager: `start` puts it on the bus, `stop` takes it off again."""

    def __init__(self, desktop, name="file-manager"):
        self.desktop = desktop
        self.name = name
        self.log = os.path.join(desktop.root, f"{name}.jsonl")
        self.process = None

    def start(self, fail=False):
        argv = ["/usr/bin/python3", os.path.abspath(__file__), "file-manager", self.log] + (["fail"] if fail else [])
        self.process = self.desktop.spawn(self.name, argv)
        wait_until(lambda: "owned" in read_text(self.process.out_path) or not self.process.running(),
                   what="the recording file manager on the bus")
        assert self.process.running(), f"the recording file manager ended: {self.process.stderr()}"
        return self

    def stop(self):
        if self.process is not None:
            self.process.stop()
            wait_until(lambda: FILE_MANAGER not in bus_names(self.desktop), what="the file manager off the bus")
            self.process = None

    def calls(self):
        """[(method, [uris], startup id)] in order, across every start."""
        if not os.path.exists(self.log):
            return []
        return [tuple(json.loads(line)) for line in read_text(self.log).splitlines() if line.strip()]

    def wait(self, count=1, timeout=20.0):
        return wait_until(lambda: (lambda c: c if len(c) >= count else None)(self.calls()), timeout=timeout,
                          what=f"{count} call(s) of the file manager")


def bus_names(desktop):
    argv = ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
            "--method", "org.freedesktop.DBus.ListNames"]
    return subprocess.run(argv, env=desktop.env, capture_output=True, text=True, timeout=20).stdout


FILE_MANAGER_INTERFACE = """<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>"""


def file_manager(log, fail):
    """Owns org.freedesktop.FileManager1 and appends [method, uris, startup id] as a JSON line to
    `log` for every call; with `fail`, answers each with an error. Prints "owned" once it holds the
    name. Run with the system's python3, which has the GLib bindings."""
    from gi.repository import Gio, GLib

    loop = GLib.MainLoop()

    def on_call(_connection, _sender, _path, _interface, method, parameters, invocation):
        uris, startup = parameters.unpack()
        with open(log, "a") as f:
            f.write(json.dumps([method, uris, startup]) + "\n")
        if fail:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", "the file manager is broken")
        else:
            invocation.return_value(None)

    def on_bus(connection, _name):
        info = Gio.DBusNodeInfo.new_for_xml(FILE_MANAGER_INTERFACE).interfaces[0]
        connection.register_object("/org/freedesktop/FileManager1", info, on_call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, FILE_MANAGER, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, on_bus,
                     lambda _c, _n: print("owned", flush=True), lambda _c, _n: loop.quit())
    loop.run()


if __name__ == "__main__" and sys.argv[1:2] == ["file-manager"]:
    file_manager(sys.argv[2], sys.argv[3:4] == ["fail"])
