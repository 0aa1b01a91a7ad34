#!/usr/bin/env python3
"""The layout check refuses an include against the folder order, in either direction, and lets
the allowed ones through."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import layout_check  # noqa: E402

CASES = [
    # (file, what it includes, refused)
    ("platform/event_loop.h", '"webview/web_view_setup.h"', True),   # a port reaching up
    ("config/config.cpp", '"app/fatal.h"', True),                    # up, two folders
    ("config/config.h", '"platform/image.h"', False),                # down
    ("services/opener/a.cpp", '"shell/window_control.h"', False),
    ("services/opener/a.cpp", '"test_commands/test_plugin.h"', True),  # a peer
    ("shell/tray.cpp", '"services/opener/opener_service.h"', True),
    ("services/downloads/a.cpp", '"services/opener/reveal.h"', False),  # one folder
    ("bridge/bridge.cpp", '"page_scripts.h"', False),                  # made by the build
    ("main.cpp", '"backend/linux/x.h"', True),
    ("app/application.cpp", '"backend/linux/x.h"', True),
    ("backend/linux/a.cpp", '"backend/linux/b.h"', False),
    ("backend/linux/a.cpp", '"services/opener/reveal.h"', False),
    ("backend/windows/a.cpp", '"backend/linux/b.h"', True),
    ("webview/a.cpp", "<gtk/gtk.h>", True),
    ("backend/linux/a.cpp", "<gtk/gtk.h>", False),
    ("platform/a.h", "<string>", False),
]


class LayoutCheck(unittest.TestCase):
    def test_cases(self):
        for file, header, refused in CASES:
            with self.subTest(file=file, header=header), tempfile.TemporaryDirectory() as folder:
                path = pathlib.Path(folder) / file
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(f"#include {header}\n")
                found = list(layout_check.problems(pathlib.Path(folder)))
                self.assertEqual(bool(found), refused, found)

    def test_a_backend_file_named_like_one_of_the_core_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            for file in ["platform/backend.h", "backend/linux/backend.h", "backend/linux/linux_backend.cpp"]:
                (pathlib.Path(folder) / file).parent.mkdir(parents=True, exist_ok=True)
                (pathlib.Path(folder) / file).write_text("")
            self.assertEqual(list(layout_check.problems(pathlib.Path(folder))),
                             ["backend/linux/backend.h: the core has a file of that name too"])

    def test_a_file_outside_the_order_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            (pathlib.Path(folder) / "extra").mkdir()
            (pathlib.Path(folder) / "extra" / "a.cpp").write_text("")
            self.assertEqual(list(layout_check.problems(pathlib.Path(folder))),
                             ["extra/a.cpp: lies in no folder of the order"])

    def test_the_tree_holds(self):
        self.assertEqual(list(layout_check.problems()), [])


if __name__ == "__main__":
    unittest.main()
