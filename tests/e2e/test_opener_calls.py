"""The page library's opener functions against the real program: revealing files through the file
manager on the bus (a recording one that can leave and come back), the folder opened in its default
handler when there is none, open_url's scope and launch failures, URLs with control characters,
open_path refused, and a page that calls reveal in a loop while the window must keep answering."""

import os
import time
import urllib.parse

from harness import holds_for, wait_until
from notification_helpers import HandOffTimer
from opener_helpers import FileManager, Handlers
from webview_helpers import WebViewTest

# A document's reveal calls at once, and the seconds until one more; folders shown by one call, and
# of those opened when no file manager is there.
REVEAL_BURST, REVEAL_REFILL = 5, 2.0
FOLDERS_SHOWN, FOLDERS_OPENED = 4, 2
TOO_OFTEN = "reveal_item_in_dir is called too often: try again in a moment"
BUSY = "too many reveal_item_in_dir calls are waiting: try again later"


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
            (("https://",), (False, "Not allowed to open url https://")),
            (("https://x/a b",), (True, None)),
            (("mailto:a@b?attachment=/etc/passwd",), (True, None)),
        ]
        for args, answer in cases:
            self.assertEqual(self.call("openUrl", *args), answer, args)
        self.assertEqual(self.handlers.wait(2) and self.handlers.uris(), ["https://x/a%20b", "mailto:a@b"])
        # No handler for telephone numbers here: the system's message, without an error number.
        ok, text = self.call("openUrl", "tel:1")
        self.assertFalse(ok)
        self.assertTrue(text and "os error" not in text, text)
        # Not granted to the service's pages.
        self.assertEqual(self.call("openPath", os.path.join(self.work, "a.txt")),
                         (False, "Command plugin:opener|open_path not allowed by ACL"))
        self.assertEqual(len(self.handlers.handled()), 2)

    def test_urls_with_control_characters_reach_no_handler(self):
        self.start()
        # What the URL parser would drop is refused whole: a handler might read the text another way.
        urls = ["mailto:a@b?attach\n=/etc/passwd", "https://example.com/\n--new-window", "https://example.com/\t",
                "https://example.com/\r\nX: y", "https://example.com/\x00", "https://example.com/\x7f",
                "https://example.com/\x1b[0m", " https://example.com/", "https://example.com/ "]
        with HandOffTimer(self.desktop) as timer:
            for url in urls:
                self.assertEqual(self.call("openUrl", url), (False, "Not allowed to open url " + url), repr(url))
            # The parsed URL is what opens, and what the mail filter reads.
            self.assertEqual(self.call("openUrl", "mailto:a@b?%61ttach=/etc/passwd&subject=hi"), (True, None))
        self.assertEqual(self.handlers.wait(1) and self.handlers.uris(), ["mailto:a@b?subject=hi"])
        holds_for(lambda: len(self.handlers.handled()) == 1, seconds=1, what="nothing else launched")
        self.assertLess(timer.slowest, 1.0)

    def test_a_reveal_loop_makes_few_requests_and_starts_few_processes(self):
        folders = []
        for n in range(FOLDERS_SHOWN + 2):
            folder = os.path.join(self.desktop.root, f"folder-{n}")
            os.makedirs(folder)
            with open(os.path.join(folder, "item"), "w") as f:
                f.write("x")
            folders.append(os.path.join(folder, "item"))
        self.serve_start_page("opener-flood.html")
        app = self.desktop.start_app()
        self.desktop.wait_window()
        self.report("loaded")
        # Without a file manager, then with one: the loop's requests and processes stay bounded.
        for round_, with_file_manager in enumerate((False, True)):
            if with_file_manager:
                self.file_manager.start()
                time.sleep(REVEAL_BURST * REVEAL_REFILL)  # the budget full again
            launched_before = len(self.handlers.handled())
            started = time.monotonic()
            with HandOffTimer(self.desktop) as timer:
                self.desktop.service("/__report", "POST", {"kind": "reveal-loop", "paths": folders, "seconds": 3})
                done = self.desktop.wait_report("reveal-loop-done", count=round_ + 1, timeout=120)[round_]
            elapsed = time.monotonic() - started
            allowed = REVEAL_BURST + int(elapsed / REVEAL_REFILL) + 1
            time.sleep(1)  # the last answers
            calls = len(self.file_manager.calls()) if with_file_manager else 0
            launched = len(self.handlers.handled()) - launched_before
            print(f"reveal loop, file manager {with_file_manager}: {done['made']} calls in {elapsed:.1f} s, "
                  f"{done['counts']}, {calls} requests, {launched} processes, "
                  f"slowest hand-off {timer.slowest * 1000:.0f} ms")
            counts = done["counts"]
            self.assertGreater(done["made"], 1000)
            self.assertEqual(set(counts) - {"ok", TOO_OFTEN, BUSY}, set(), counts)
            self.assertGreater(counts.get("ok", 0), 0, counts)
            self.assertLessEqual(counts.get("ok", 0), allowed, counts)
            if with_file_manager:
                self.assertLessEqual(calls, FOLDERS_SHOWN * allowed)
                self.assertEqual(launched, 0)
            else:
                self.assertLessEqual(launched, FOLDERS_OPENED * allowed)
            self.assertLess(timer.slowest, 5.0 if os.environ.get("CVN_SANITIZED") else 1.0,
                            "the window stopped answering during the loop")
        self.assertTrue(app.running(), app.stderr())
        self.assertEqual(self.desktop.reports("failure"), [])

