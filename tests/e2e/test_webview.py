"""The embedded web view: document-start scripts in every frame, the isolated message world,
popups, page close, the profile on disk, zoom and developer tools switched off, the local scheme."""

import contextlib
import os
import sqlite3
import stat
import subprocess
import time
import unittest
import urllib.parse

from harness import SERVICE, DesktopTest, TITLE, read_text, wait_until
from webview_helpers import WebViewTest

PROFILE = "com.corvinelle.mail"
HERE = os.path.dirname(os.path.abspath(__file__))


def colours(path, geometry=None):
    argv = ["convert", path] + (["-crop", geometry, "+repage"] if geometry else []) + ["-format", "%k", "info:"]
    return int(subprocess.run(argv, capture_output=True, text=True, check=True).stdout)


class DocumentStartScripts(WebViewTest):
    def test_top_document_gets_the_shim_marker_and_metadata_but_not_the_handler(self):
        self.start_on("webview-probe.html")
        probe = self.report("probe")
        self.assertEqual(probe["shim"], "function")
        self.assertTrue(probe["shimFrozen"])
        self.assertIs(probe["marker"], True)
        self.assertIs(probe["markerWritable"], False)
        self.assertEqual(probe["bridge"], "object")
        self.assertEqual(probe["plugins"], "object")
        self.assertEqual(probe["metadata"], {"currentWindow": {"label": "main"}, "currentWebview": {"label": "main"}})
        # The message handler lives in the bridge's own world; the page's world cannot reach it.
        self.assertIs(probe["handlerVisible"], False)
        self.assertEqual(probe["webkit"], "undefined")

    def test_a_cross_origin_frame_gets_the_shim_and_the_marker(self):
        self.start_on("webview-frames.html")
        frame = self.report("frame")
        self.assertEqual(frame["from"], "null")  # the frame's opaque origin: not the page's
        self.assertIs(frame["parentReadable"], False)
        self.assertEqual(frame["shim"], "function")
        self.assertIs(frame["marker"], True)
        self.assertEqual(frame["bridge"], "object")
        self.assertIs(frame["handlerVisible"], False)


class LocalScheme(WebViewTest):
    def test_every_local_path_answers_the_connecting_page(self):
        self.start_on("webview-schemes.html")
        # Steps 1 to 3 arrive after cvn://localhost/, /mail and /x each sent the view back.
        arrived = self.desktop.wait_report("arrived", count=4)
        self.assertEqual(sorted(r["step"] for r in arrived), [0, 1, 2, 3])
        starts = [r for r in self.desktop.requests() if r["path"] == "/mail"]
        self.assertEqual(len(starts), 4)


class Windows(WebViewTest):
    def test_window_open_makes_a_popup_and_the_main_window_keeps_its_page(self):
        app, window = self.start_on("webview-popup.html")
        self.report("loaded")
        before = self.desktop.windows(title=None, pid=app.pid, only_visible=True)
        self.desktop.x(["xdotool", "mousemove", "--window", str(window), "300", "300", "click", "1"])
        self.assertTrue(self.report("opened")["handle"])
        popup = self.report("popup")
        self.assertTrue(popup["href"].endswith("/test/webview-popup-child.html"))
        self.assertTrue(popup["opener"])
        wait_until(lambda: self.desktop.windows("webview popup", only_visible=True), what="the popup window")
        after = self.desktop.windows(title=None, pid=app.pid, only_visible=True)
        self.assertEqual(len(after), len(before) + 1)
        self.assertIn(window, self.desktop.windows(TITLE, only_visible=True))
        self.assertEqual(len(self.desktop.reports("loaded")), 1)  # the main page was not replaced

    def test_page_close_removes_the_view_and_the_window_stays(self):
        app, window = self.start_on("webview-close.html")
        self.report("closing")
        shot = os.path.join(self.desktop.root, "closed.png")
        info = self.desktop.window_info(window)
        geometry = f"{info['width']}x{info['height']}+{info['x']}+{info['y']}"

        def emptied():
            self.desktop.screenshot(shot)
            return colours(shot, geometry) == 1

        # The page is light with dark text; what remains is the window's own dark background.
        wait_until(emptied, timeout=20, interval=0.5, what="the window to be empty")
        self.assertTrue(self.desktop.window_info(window)["viewable"])
        self.assertTrue(app.running())


class Profile(DesktopTest):
    def sessions(self):
        return [r for r in self.desktop.requests() if r["path"] == "/mail"]

    def stored_cookies(self):
        path = os.path.join(self.desktop.env["XDG_DATA_HOME"], PROFILE, "cookies.sqlite")
        try:
            with contextlib.closing(sqlite3.connect(f"file:{path}?mode=ro", uri=True)) as db:
                return dict(db.execute("SELECT name, value FROM moz_cookies WHERE host = 'localhost'").fetchall())
        except sqlite3.Error:  # not written yet, or busy being written
            return {}

    def run_once(self):
        self.service_reset()
        app, _ = self.start_app_and_wait()
        session = self.sessions()[-1]
        wait_until(lambda: self.stored_cookies().get("cvn_session") == session["session"],
                   what="the engine to store the session cookie in the profile")
        app.stop()
        return session

    def service_reset(self):
        self.desktop.service("/__reports", method="DELETE")
        self.desktop.service("/__requests", method="DELETE")

    def test_the_session_cookie_survives_a_restart_and_goes_with_the_profile_folder(self):
        first = self.run_once()
        self.assertTrue(first["newSession"])
        folder = os.path.join(self.desktop.env["XDG_DATA_HOME"], PROFILE)
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.desktop.env["XDG_CACHE_HOME"], PROFILE)).st_mode),
                         0o700)

        second = self.run_once()
        self.assertFalse(second["newSession"])
        self.assertEqual(second["session"], first["session"])

        subprocess.run(["rm", "-rf", folder], check=True)
        third = self.run_once()
        self.assertTrue(third["newSession"])
        self.assertNotEqual(third["session"], first["session"])


class ZoomAndDeveloperTools(WebViewTest):
    def viewport_after(self, action):
        count = len(self.desktop.reports("viewport"))
        action()
        reports = self.desktop.wait_report("viewport", count=count + 1)
        return reports[-1]

    def test_zoom_keys_wheel_and_inspector_keys_change_nothing(self):
        app, window = self.start_on("webview-keys.html")
        start = self.report("loaded")
        self.desktop.x(["xdotool", "mousemove", "--window", str(window), "400", "300", "click", "1"])
        windows = len(self.desktop.windows(title=None, pid=app.pid, only_visible=True))
        key = lambda combo: lambda: self.desktop.x(["xdotool", "key", combo])
        wheel = lambda: self.desktop.x(["xdotool", "keydown", "ctrl", "click", "4", "click", "4", "keyup", "ctrl"])
        for what, action in (("ctrl+plus", key("ctrl+plus")), ("ctrl+equal", key("ctrl+equal")),
                             ("ctrl+minus", key("ctrl+minus")), ("ctrl+wheel", wheel),
                             ("F12", key("F12")), ("ctrl+shift+i", key("ctrl+shift+i"))):
            viewport = self.viewport_after(action)
            for field in ("width", "height", "ratio", "scale"):
                self.assertEqual(viewport[field], start[field], f"{what} changed {field}: {viewport}")
        # No inspector, docked (the viewport would shrink) or in a window of its own.
        self.assertEqual(len(self.desktop.windows(title=None, pid=app.pid, only_visible=True)), windows)


class FileDrop(WebViewTest):
    def wait_said(self, source, line, what):
        try:
            wait_until(lambda: line in read_text(source.out_path).splitlines(), what=what)
        except AssertionError as e:
            raise AssertionError(f"{e}; the drag source said {read_text(source.out_path).splitlines()}") from None

    def drag(self, window, items, to):
        """Drags `items` (paths, or URIs) from a file manager's window onto `window` at `to`, a
        fraction of its width and height, at a hand's pace, and drops them."""
        source = self.desktop.spawn(f"drag-source-{len(self.desktop.processes)}", [
            "/usr/bin/python3", os.path.join(HERE, "webview_helpers.py"), "drag-source", *items])
        handle = self.desktop.wait_window("webview drag source")
        self.desktop.x(["xdotool", "windowmove", "--sync", str(handle), "0", "0"])
        origin = self.desktop.window_info(handle)
        target = self.desktop.window_info(window)
        x, y = origin["x"] + 100, origin["y"] + 100
        tx, ty = target["x"] + int(target["width"] * to[0]), target["y"] + int(target["height"] * to[1])
        self.desktop.x(["xdotool", "mousemove", "--sync", str(x), str(y), "mousedown", "1"])
        for step in range(1, 21):
            self.desktop.x(["xdotool", "mousemove", str(x + (tx - x) * step // 20), str(y + (ty - y) * step // 20)])
            time.sleep(0.05)  # the drag protocol sees each step
        # Over the view, the engine asks the source for what it drags.
        self.wait_said(source, f"data-get {window}", "the program's window to ask the drag source for the files")
        self.desktop.x(["xdotool", "mouseup", "1"])
        self.wait_said(source, "end", "the drag to end")
        self.assertNotIn("failed", read_text(source.out_path), "the drop was refused")
        source.stop()
        wait_until(lambda: not self.desktop.windows("webview drag source", only_visible=True),
                   what="the drag source to go")
        return tx - target["x"], ty - target["y"]

    def native(self, event):
        return [r["payload"] for r in self.desktop.reports("native") if r["event"] == event]

    def still_here(self):
        """Two reports the page makes after the drop: it still lives where it was."""
        count = len(self.desktop.reports("alive"))
        wait_until(lambda: len(self.desktop.reports("alive")) >= count + 2 or self.desktop.reports("left"),
                   what="two reports from the page after the drop")
        self.assertEqual(self.desktop.reports("left"), [])
        self.assertTrue(self.desktop.reports("alive")[-1]["href"].endswith("/__test/webview-drop.html"))

    def test_a_dropped_file_reaches_the_page_and_the_native_events_and_never_replaces_the_page(self):
        dropped = os.path.join(self.desktop.root, "dropped file.txt")
        with open(dropped, "w") as f:
            f.write("a file from the file manager\n")
        os.utime(dropped, ns=(1700000000_250_000_000, 1700000000_250_000_000))
        app, window = self.start_on("webview-drop.html", as_test_page=True)
        listening = self.report("listening")
        self.assertNotIn("error", listening, "the test page may listen to the drag's events")
        self.assertEqual(listening["world"], "undefined", "where the files wait is out of the page's reach")

        # On the left half nothing of the page takes the drop: the engine would open the file.
        self.drag(window, [dropped], to=(0.25, 0.4))
        wait_until(lambda: self.native("cvn://drag-drop"), what="the native drop event")
        self.still_here()
        self.assertEqual(self.desktop.reports("zone-drop"), [])
        self.assertEqual(self.desktop.reports("dom-drop"), [], "a drop nothing took is no drop")
        entered = self.native("cvn://drag-enter")
        self.assertEqual([e["paths"] for e in entered], [[dropped]])
        self.assertTrue(self.native("cvn://drag-over"))
        (drop,) = self.native("cvn://drag-drop")
        self.assertEqual(drop["paths"], [dropped])
        self.assertEqual(self.native("cvn://drag-leave"), [], "a drop is no leave")
        # The page saw the drag move as the engine shows it, then the files where it was let go.
        entered = self.desktop.reports("dom-dragenter")
        self.assertIn("text/uri-list", entered[0]["types"])
        wait_until(lambda: any(e["files"] == 1 for e in self.desktop.reports("dom-dragenter")),
                   what="the drag with the files")

        # On the right half the page's drop zone takes it and reads the file.
        self.drag(window, [dropped], to=(0.75, 0.5))
        self.report("zone-drop")
        (zone,) = self.desktop.reports("zone-drop")
        self.assertEqual(zone["files"], [{"name": "dropped file.txt", "size": 29,
                                          "text": "a file from the file manager\n"}])
        self.assertEqual(zone["meta"], [{"type": "text/plain", "lastModified": 1700000000250, "isFile": True}])
        self.assertIn("Files", zone["types"])
        wait_until(lambda: len(self.native("cvn://drag-drop")) == 2, what="the second native drop event")
        drop = self.native("cvn://drag-drop")[1]
        # Physical pixels relative to the view, where the page's own event was.
        self.assertAlmostEqual(drop["position"]["x"], zone["x"] * zone["scale"], delta=2)
        self.assertAlmostEqual(drop["position"]["y"], zone["y"] * zone["scale"], delta=2)
        self.still_here()

        # A frame of another origin that takes drags gets no file dropped on it, nor does the page
        # around it.
        self.drag(window, [dropped], to=(0.25, 0.85))
        wait_until(lambda: len(self.native("cvn://drag-drop")) == 3, what="the drop on the frame")
        self.still_here()
        self.assertEqual(self.desktop.reports("frame-drop"), [])
        self.assertEqual(self.desktop.reports("over-frame-drop"), [])
        self.assertEqual(len(self.desktop.reports("zone-drop")), 1)
        self.assertEqual([d["inZone"] for d in self.desktop.reports("dom-drop")], [True])

        # What is no file to hand over gives the page nothing, and holds nothing up: a link to a
        # file the page must not read, a pipe that no one writes, a folder.
        secret = os.path.join(self.desktop.root, "secret")
        with open(secret, "w") as f:
            f.write("not for the page\n")
        link = os.path.join(self.desktop.root, "a link")
        os.symlink(secret, link)
        pipe = os.path.join(self.desktop.root, "a pipe")
        os.mkfifo(pipe)
        self.drag(window, [link, pipe, self.desktop.root], to=(0.75, 0.5))
        wait_until(lambda: len(self.native("cvn://drag-drop")) == 4, what="the drop of what is no file")
        self.still_here()
        self.assertEqual(len(self.desktop.reports("zone-drop")), 1)
        self.drag(window, [dropped], to=(0.75, 0.5))
        wait_until(lambda: len(self.desktop.reports("zone-drop")) == 2, what="a file dropped after them")

        # A link dropped where nothing takes it is not followed either.
        self.drag(window, [SERVICE + "/test/hello.html"], to=(0.25, 0.4))
        self.still_here()
        self.assertNotIn("/test/hello.html", [r["path"] for r in self.desktop.requests()])
        self.assertTrue(app.running())


if __name__ == "__main__":
    unittest.main()
