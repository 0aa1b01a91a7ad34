"""Downloads the page starts: saved into the user's download folder (XDG_DOWNLOAD_DIR, made when
missing) under a safe name that never replaces a file, written under a hidden name until complete,
nothing left of one that fails, none from a sandboxed frame, and each end shown as a desktop
notification (our recording server's)."""

import os
import time
import unittest
from urllib.parse import quote

from notification_helpers import RecordingServer
from opener_helpers import FileManager
from webview_helpers import WebViewTest, wait_until

# The page's first ten downloads, all suggesting "../../.profile": two one after another, then
# eight at once.
SAVED = {"profile"} | {f"profile ({n})" for n in range(1, 10)}


def listing(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


class Downloads(WebViewTest):
    def setUp(self):
        super().setUp()
        self.home = self.desktop.env["HOME"]
        self.folder = os.path.join(self.home, "saved", "downloads")  # missing until the first download
        with open(os.path.join(self.desktop.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/saved/downloads"\n')

    def read(self, name):
        with open(os.path.join(self.folder, name)) as f:
            return f.read()

    def test_hostile_names_land_inside_under_safe_unique_names_and_a_failure_leaves_nothing(self):
        server = RecordingServer(self.desktop)
        files = FileManager(self.desktop).start()
        app, _ = self.start_on("downloads.html")
        wait_until(lambda: SAVED <= set(listing(self.folder)), timeout=30, what="ten downloads saved")
        # None replaced another: each holds its own body, the first two in order.
        self.assertEqual(self.read("profile").splitlines()[0], "download 1")
        self.assertEqual(self.read("profile (1)").splitlines()[0], "download 2")
        self.assertEqual(sorted(int(self.read(name).split()[1]) for name in SAVED), list(range(1, 11)))

        # The third is written under a hidden name alone while it runs, then fails: nothing of it stays.
        seen_while_running = set()

        def failed():
            seen_while_running.update(set(listing(self.folder)) - SAVED)
            return "a download failed" in app.stderr()

        wait_until(failed, timeout=30, interval=0.05, what="the third download to fail")
        self.assertTrue(seen_while_running, "the failing download was never seen being written")
        for name in seen_while_running:
            self.assertTrue(name.startswith(".report.pdf."), name)
        time.sleep(0.5)
        self.assertEqual(set(listing(self.folder)), SAVED)
        # Nothing landed outside the download folder.
        self.assertEqual(listing(os.path.dirname(self.folder)), ["downloads"])
        self.assertNotIn("profile", listing(self.home))
        self.assertNotIn(".profile", listing(self.home))
        self.assertTrue(app.running())
        # A sandboxed frame without allow-downloads, about to follow its link (reported first, as it
        # may not be there to report after), saved nothing.
        self.report("sandboxed-download-clicked")
        self.assertNotIn("sandboxed.txt", listing(self.folder))

        shown = server.wait_notifications(len(SAVED) + 1)
        self.assertEqual(sorted((n["summary"], n["body"]) for n in shown),
                         sorted([("Download complete", name) for name in SAVED] + [("Download failed", "report.pdf")]))

        # A click on a failure shows nothing; on "Download complete", the file selected in its folder.
        by_body = {(n["summary"], n["body"]): n["id"] for n in shown}
        server.emit("ActionInvoked", by_body[("Download failed", "report.pdf")], "default")
        server.emit("ActionInvoked", by_body[("Download complete", "profile (1)")], "default")
        method, uris, _ = files.wait(1)[0]
        self.assertEqual((method, uris), ("ShowItems", ["file://" + quote(os.path.join(self.folder, "profile (1)"))]))
        time.sleep(0.5)
        self.assertEqual(len(files.calls()), 1)

    def test_a_download_running_when_the_program_ends_leaves_nothing(self):
        app, window = self.start_on("download-interrupted.html")
        wait_until(lambda: listing(self.folder), timeout=30, interval=0.05, what="the download being written")
        self.assertTrue(all(name.startswith(".unfinished.iso.") for name in listing(self.folder)),
                        listing(self.folder))
        # Without a tray, closing the window ends the program.
        self.desktop.close_with_keys(window)
        self.assertEqual(app.wait(timeout=20), 0, app.stderr())
        self.assertEqual(listing(self.folder), [])


if __name__ == "__main__":
    unittest.main()
