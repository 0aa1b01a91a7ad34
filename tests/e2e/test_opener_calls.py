"""The page library's opener functions against the real program: revealing files through the file
manager on the bus (a recording one that can leave and come back), the folder opened in its default
handler when there is none, open_url's scope and launch failures, and open_path refused."""

import os
import urllib.parse

from harness import holds_for, wait_until
from opener_helpers import FileManager, Handlers
from webview_helpers import WebViewTest


def opened(launch):
    """The folder a launch of the handler opened: GIO hands a local folder over as its path."""
    uri = launch["uri"]
    return urllib.parse.unquote(uri[len("file://"):]) if uri.startswith("file://") else uri


class OpenerCalls(WebViewTest):
    schemes = ("http", "https", "mailto")  # no telephony handler: launching one fails

    def setUp(self):
        super().setUp()
        self.handlers = Handlers(self.desktop, schemes=self.schemes)
        self.file_manager = FileManager(self.desktop)
        # Files to show, among them names that a URI must encode.
        self.work = os.path.join(self.desktop.root, "work")
        self.other = os.path.join(self.desktop.root, "other folder")
        for folder in (self.work, self.other):
            os.makedirs(folder)
        for path in ("work/a.txt", "work/b #1?.txt", "other folder/c%d.txt"):
            with open(os.path.join(self.desktop.root, path), "w") as f:
                f.write("x")
        self.calls = 0

    def start(self):
        # Relative paths are made absolute against the program's current folder.
        app, _ = self.start_on("opener-calls.html", cwd=self.work)
        loaded = self.report("loaded")
        self.assertEqual(sorted(loaded["opener"]), ["openPath", "openUrl", "revealItemInDir"])
        return app

    def call(self, fn, *args):
        self.calls += 1
        number = self.calls
        self.desktop.service("/__report", "POST", {"kind": "do", "n": number, "fn": fn, "args": list(args)})
        done = wait_until(lambda: [r for r in self.desktop.reports("done") if r["n"] == number],
                          what=f"the page's call {fn}{args}")[0]
        return (True, done["value"]) if done["ok"] else (False, done["error"])

    def uri(self, *parts):
        return "file://" + "/".join(p.replace(" ", "%20").replace("#", "%23").replace("?", "%3F").replace("%d", "%25d")
                                    for p in (self.desktop.root, *parts))

    def test_items_of_one_folder_make_one_request_and_of_two_folders_two(self):
        self.file_manager.start()
        self.start()
        self.assertEqual(self.call("revealItemInDir", ["a.txt", os.path.join(self.work, "b #1?.txt"), "./a.txt"]),
                         (True, None))
        self.assertEqual(self.file_manager.calls(), [
            ("ShowItems", [self.uri("work", "a.txt"), self.uri("work", "b #1?.txt"), self.uri("work", "a.txt")], "")])
        self.assertEqual(self.call("revealItemInDir", ["../other folder/c%d.txt", "a.txt"]), (True, None))
        self.assertEqual(sorted(c[1] for c in self.file_manager.calls()[1:]),
                         [[self.uri("other folder", "c%d.txt")], [self.uri("work", "a.txt")]])
        # A single text is a list of one.
        self.assertEqual(self.call("revealItemInDir", "a.txt"), (True, None))
        self.assertEqual(self.file_manager.calls()[3][1], [self.uri("work", "a.txt")])
        self.assertEqual(self.call("revealItemInDir", []), (True, None))
        self.assertEqual(self.handlers.handled(), [])

    def test_a_failing_check_shows_nothing(self):
        self.file_manager.start()
        self.start()
        for paths, text in [(["a.txt", "missing.txt"], "path doesn't exist"),
                            (["a.txt", ""], "cannot make an empty path absolute"),
                            (["a.txt", "/"], "Path doesn't have a parent: /"),
                            (["a.txt", "x\u0000y"], "strings passed to WinAPI cannot contain NULs")]:
            self.assertEqual(self.call("revealItemInDir", paths), (False, text))
        self.assertEqual(self.call("revealItemInDir", ["a.txt"]), (True, None))
        self.assertEqual(len(self.file_manager.calls()), 1, "only the last call showed anything")

    def test_the_folder_opens_while_no_file_manager_is_there_and_shows_items_again_when_one_is_back(self):
        app = self.start()
        # None at the start: the folder opens in its default handler.
        self.assertEqual(self.call("revealItemInDir", ["a.txt"]), (True, None))
        self.assertEqual(opened(self.handlers.wait(1)[0]), self.work)
        self.file_manager.start()
        self.assertEqual(self.call("revealItemInDir", ["a.txt"]), (True, None))
        self.assertEqual(len(self.file_manager.calls()), 1)
        # It leaves while the program runs, and comes back.
        self.file_manager.stop()
        self.assertEqual(self.call("revealItemInDir", ["../other folder/c%d.txt"]), (True, None))
        self.assertEqual(opened(self.handlers.wait(2)[1]), self.other)
        self.file_manager.start()
        self.assertEqual(self.call("revealItemInDir", ["a.txt"]), (True, None))
        self.assertEqual([c[1] for c in self.file_manager.calls()], [[self.uri("work", "a.txt")]] * 2)
        self.assertEqual(len(self.handlers.handled()), 2)
        self.assertTrue(app.running())

    def test_a_file_manager_that_fails_is_not_replaced(self):
        self.file_manager.start(fail=True)
        self.start()
        self.assertEqual(self.call("revealItemInDir", ["a.txt"]), (True, None))
        self.assertEqual(len(self.file_manager.calls()), 1)
        holds_for(lambda: self.handlers.handled() == [], seconds=1, what="no folder opened instead")

    def test_open_url_scope_launch_failure_and_open_path(self):
        self.start()
        cases = [
            (("HTTPS://x",), (False, "Not allowed to open url HTTPS://x")),
            (("https://x", "firefox"), (False, "Not allowed to open url https://x with firefox")),
            (("javascript:alert(1)",), (False, "Not allowed to open url javascript:alert(1)")),
            (("file:///etc/passwd",), (False, "Not allowed to open url file:///etc/passwd")),
            (("https://",), (True, None)),
            (("mailto:a@b?attachment=/etc/passwd",), (True, None)),
        ]
        for args, answer in cases:
            self.assertEqual(self.call("openUrl", *args), answer, args)
        self.assertEqual(self.handlers.wait(2) and self.handlers.uris(), ["https://", "mailto:a@b"])
        # No handler for telephone numbers here: the system's message, without an error number.
        ok, text = self.call("openUrl", "tel:1")
        self.assertFalse(ok)
        self.assertTrue(text and "os error" not in text, text)
        # Not granted to the service's pages.
        self.assertEqual(self.call("openPath", os.path.join(self.work, "a.txt")),
                         (False, "Command plugin:opener|open_path not allowed by ACL"))
        self.assertEqual(len(self.handlers.handled()), 2)
