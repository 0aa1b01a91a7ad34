#!/usr/bin/env python3
"""Keeps the dependencies running one way. The core's folders stand in one order, and a file
includes only from its own folder and those below it; a backend includes the core and itself,
never another backend, and nothing else includes a backend: the process entry reaches it through
platform::make_backend. The core (the ports among it) names no toolkit or operating-system header,
and no backend file has the name of one in the core."""

import pathlib
import re
import sys

SRC = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
# Lowest first. Folders on one line may not include each other.
ORDER = [["base"], ["platform"], ["config"], ["webview"], ["bridge"], ["app"], ["shell"],
         ["services", "test_commands"], ["backend"], ["main.cpp"]]
RANK = {folder: rank for rank, folders in enumerate(ORDER) for folder in folders}
CORE = {folder for folders in ORDER[:RANK["backend"]] for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
# Headers of the toolkit, GLib and the operating system; the standard library is fine anywhere.
SYSTEM = re.compile(r"^(gtk|gdk|gdk-pixbuf|glib|gio|webkit2|jsc|libsoup|libdbusmenu|X11|sys|windows|"
                    r"unistd|fcntl|pthread|poll|dlfcn)[/.]|^glib|^gio|^gmodule")


def folder_of(parts):
    """The ordered folder a path (as parts under src/) belongs to, and for a backend which one."""
    top = parts[0]
    return top, (parts[1] if top == "backend" and len(parts) > 2 else None)


def problems(src=SRC):
    core_names = {path.name for path in src.rglob("*") if path.relative_to(src).parts[0] in CORE}
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cpp", ".c"}:
            continue
        relative = path.relative_to(src)
        top, backend = folder_of(relative.parts)
        if top not in RANK:
            yield f"{relative}: lies in no folder of the order"
            continue
        if top == "backend" and path.name in core_names:
            yield f"{relative}: the core has a file of that name too"
        for kind, header in INCLUDE.findall(path.read_text()):
            if kind == "<":
                if top in CORE and SYSTEM.search(header):
                    yield f"{relative}: the core includes the system header <{header}>"
                continue
            parts = pathlib.PurePosixPath(header).parts
            if len(parts) == 1:
                continue  # made by the build (page_scripts.h and the embedded assets)
            target, target_backend = folder_of(parts)
            if target == "backend":
                if top != "backend":
                    yield f"{relative}: includes the backend header {header}"
                elif target_backend != backend:
                    yield f"{relative}: one backend includes another's header {header}"
            elif target != top and target in RANK and RANK[target] >= RANK[top]:
                yield f"{relative}: {top} includes {header}, which is not below it"


if __name__ == "__main__":
    found = list(problems())
    for line in found:
        print(line)
    sys.exit(1 if found else 0)
