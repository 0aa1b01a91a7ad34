#!/usr/bin/env python3
"""Keeps the dependencies running one way: the backend includes the core, never the reverse, and
the core (the ports among it) names no toolkit or operating-system header."""

import pathlib
import re
import sys

SRC = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
CORE = ["app", "base", "bridge", "config", "platform", "services", "shell", "test_commands", "webview"]
# The process entries put the program together from both sides.
ENTRIES = {pathlib.Path("main.cpp")}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
# Headers of the toolkit, GLib and the operating system; the standard library is fine anywhere.
SYSTEM = re.compile(r"^(gtk|gdk|gdk-pixbuf|glib|gio|webkit2|jsc|libsoup|libdbusmenu|X11|sys|windows|"
                    r"unistd|fcntl|pthread|poll|dlfcn)[/.]|^glib|^gio|^gmodule")


def problems():
    for path in sorted(SRC.rglob("*")):
        if path.suffix not in {".h", ".cpp", ".c"}:
            continue
        relative = path.relative_to(SRC)
        top = relative.parts[0] if len(relative.parts) > 1 else ""
        for kind, header in INCLUDE.findall(path.read_text()):
            if kind == '"' and header.startswith("backend/") and top != "backend" and relative not in ENTRIES:
                yield f"{relative}: includes the backend header {header}"
            if kind == "<" and top in CORE and SYSTEM.search(header):
                yield f"{relative}: the core includes the system header <{header}>"


if __name__ == "__main__":
    found = list(problems())
    for line in found:
        print(line)
    sys.exit(1 if found else 0)
