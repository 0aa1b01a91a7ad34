"""Downloads the page starts: saved into the user's download folder (XDG_DOWNLOAD_DIR, made when
missing) under a safe name that never replaces a file, written under a hidden name until complete,
nothing left of one that fails, none from a sandboxed frame, none from a frame of another origin
without a person's click in it, sixteen at most at once, and the end of those that ran together
shown as one desktop notification (our recording server's)."""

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


def counted(notifications):
    """How many downloads these notifications tell of: one each, or the number their title starts with."""
    total = 0
    for n in notifications:
        number = n["summary"].split(" ")[0]
        total += int(number) if number.isdigit() else 1
    return total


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

        # The first alone at once; those that end within four seconds of a notification wait for the
        # next, which counts them. Eleven downloads in all, in a handful of notifications.
        shown = wait_until(lambda: counted(server.notifications()) >= len(SAVED) + 1 and server.notifications(),
                           timeout=30, what="every download's end shown")
        self.assertEqual(counted(shown), len(SAVED) + 1)
        self.assertLessEqual(len(shown), 4)
        self.assertEqual((shown[0]["summary"], shown[0]["body"]), ("Download complete", "profile"))
        self.assertTrue(any("failed" in n["summary"] for n in shown), shown)
        # Each outcome on a line of the log.
        self.assertEqual(app.stderr().count("corvinelle-mail: a download was saved: " + self.folder), len(SAVED))
        self.assertIn("corvinelle-mail: a download failed: report.pdf: ", app.stderr())

        # A click on "Download complete" shows the file selected in its folder.
        server.emit("ActionInvoked", shown[0]["id"], "default")
        method, uris, _ = files.wait(1)[0]
        self.assertEqual((method, uris), ("ShowItems", ["file://" + quote(os.path.join(self.folder, "profile"))]))
        time.sleep(0.5)
        self.assertEqual(len(files.calls()), 1)

    def test_a_frame_of_another_origin_downloads_only_after_a_click_in_it(self):
        server = RecordingServer(self.desktop)
        app, window = self.start_on("download-frames.html")
        self.report("foreign-tried")
        # The service's page and its own frame, by script: saved.
        own = {"from-service.txt", "from-service-frame.txt"}
        wait_until(lambda: own <= set(listing(self.folder)), timeout=30, what="the service's own downloads")
        # The frame's link, blob, timer and inner frame, by script: refused, a line each.
        refused = "corvinelle-mail: a download was refused, started by a page of another origin than the service " \
                  "without a click or key press in it: "
        for url in ["from-cross-origin-anchor.desktop", "blob:null/", "from-cross-origin-timer.txt",
                    "from-cross-origin-frame.txt"]:
            wait_until(lambda: any(line.startswith(refused + '"') and url in line for line in app.stderr().splitlines()),
                       what=f"the frame's download {url} refused")
        time.sleep(1)
        self.assertEqual(set(listing(self.folder)), own)
        for name in ["from-cross-origin-anchor.desktop", "from-cross-origin-blob.txt", "from-cross-origin-timer.txt",
                     "from-cross-origin-frame.txt"]:
            self.assertNotIn(name, str(server.notifications()))
        # A person's click on the frame's button: saved.
        self.desktop.x(["xdotool", "mousemove", "--window", str(window), "200", "100", "click", "1"])
        wait_until(lambda: "clicked-in-frame.txt" in listing(self.folder), timeout=30, what="the clicked download")
        self.assertEqual(set(listing(self.folder)), own | {"clicked-in-frame.txt"})
        wait_until(lambda: any("clicked-in-frame.txt" in n["body"] for n in server.notifications()),
                   what="the clicked download's notification")

    def test_sixteen_downloads_run_at_once_and_end_in_one_notification(self):
        server = RecordingServer(self.desktop)
        app, _ = self.start_on("download-running.html")
        self.report("started")
        # Sixteen running at once (the engine connects to one host six at a time, so fewer are
        # written at once); the seventeenth refused with one line, and nothing of it written.
        wait_until(lambda: "16 downloads are running already" in app.stderr(), what="the seventeenth refused")
        shown = server.wait_notifications(1, timeout=60)
        self.assertEqual([(n["summary"], n["body"]) for n in shown],
                         [("16 downloads failed", "running.txt, running.txt, running.txt and 13 more")])
        time.sleep(1)
        self.assertEqual(len(server.notifications()), 1)
        self.assertEqual(listing(self.folder), [])
        self.assertEqual(app.stderr().count("16 downloads are running already"), 1)
        self.assertEqual(app.stderr().count("corvinelle-mail: a download failed: running.txt: "), 16)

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
