"""Where the window's top document may go and what a person sees when it is not the service: a frame
of another origin cannot take the window without a person's action, a page off the service is named
in a bar with a way back, and the windows links open are windows of their own with a title and an
origin. The other site is a second server on another port of the same host (another origin, which
the engine itself counts as the same site, and so lets a frame take the window to it)."""

import http.server
import os
import ssl
import subprocess
import threading
import time
import unittest

from harness import CERT_DIR, TITLE, holds_for, wait_until
from opener_helpers import Handlers
from single_instance_helpers import KIND_UNKNOWN, SOCKET_NAME, exchange, frame
from webview_helpers import WebViewTest, demo_server

ELSEWHERE_PORT = 8444
ELSEWHERE = f"https://localhost:{ELSEWHERE_PORT}"
# What the origin bar's button says (webview/origin_notice.h).
BACK_TO_SERVICE = "Back to corvinelle mail"
MAGENTA = "#FF00FF"

PAGES = {
    # A page that would ask the person to sign in again; when it runs it says so.
    "/phish.html": "<title>corvinelle mail</title><body style='margin:0;height:100vh;background:#f0f'>"
                   "<p>Your session expired. Sign in again.</p>"
                   "<script>fetch('/arrived' + location.search)</script>",
    "/elsewhere.html": "<title>elsewhere</title><body style='margin:0;height:100vh;background:#f0f'>"
                       "<script>fetch('/arrived?elsewhere')</script>",
    "/child.html": "<title>nav child</title><body style='margin:0;height:100vh;background:#f0f'>"
                   "<p>A page of another site.</p><script>fetch('/arrived' + location.search)</script>",
}


class OtherSite:
    """Another origin on the same host, with the service's certificate; records every request."""

    def __init__(self):
        self.requests = []
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                site.requests.append(self.path)
                page = PAGES.get(self.path.split("?")[0])
                body = (page or "").encode()
                self.send_response(200 if page is not None or self.path.startswith("/arrived") else 404)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(CERT_DIR, "localhost.pem"), os.path.join(CERT_DIR, "localhost-key.pem"))
        self.servers, _ = demo_server.open_servers(["127.0.0.1", "::1"], ELSEWHERE_PORT, context, Handler,
                                                   required=False)
        for server in self.servers:
            threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()

    def arrived(self):
        return [path for path in self.requests if path.startswith("/arrived")]

    def asked(self, page):
        return [path for path in self.requests if path.startswith(page)]

    def close(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()


def colour_at(path, x, y):
    """The colour of one pixel of a screenshot, as #RRGGBB."""
    out = subprocess.run(["convert", path, "-crop", f"1x1+{x}+{y}", "+repage", "-format", "%[hex:p{0,0}]", "info:"],
                         capture_output=True, text=True, check=True).stdout.strip()
    return "#" + out[:6].upper()


class NavigationTest(WebViewTest):
    def setUp(self):
        super().setUp()
        self.site = OtherSite()
        self.addCleanup(self.site.close)

    def hand_off_round_trip(self):
        """Seconds a hand-off takes to be answered: the window's main loop is free."""
        path = os.path.join(self.desktop.env["XDG_RUNTIME_DIR"], SOCKET_NAME)
        started = time.monotonic()
        self.assertEqual(exchange(path, frame(KIND_UNKNOWN, b"/\0x")), 1)
        return time.monotonic() - started

    def shot(self, name):
        return self.desktop.screenshot(os.path.join(self.desktop.root, name))


class FrameOfAnotherOrigin(NavigationTest):
    def test_cannot_take_the_window_without_a_person_even_after_one_clicked_into_it(self):
        app, window = self.start_on("nav-frame-attack.html")
        self.report("loaded")
        # A person's click into the second frame: from then on the engine alone would let that
        # frame navigate the top document whenever it likes.
        self.desktop.x(["xdotool", "mousemove", "--window", str(window), "600", "100", "click", "1"])
        wait_until(lambda: self.site.arrived() or len(self.site.asked("/phish.html?frame=clicked")) >= 10, timeout=30,
                   what="the clicked frame's tries")
        self.assertEqual(self.site.arrived(), [], "the other site's page ran in the window")
        # Every way tried (location, replace, window.open, a link, a form), and the window answers
        # meanwhile. The frame nobody clicked the engine stops itself, most of the time.
        ways = {path.split("way=")[1] for path in self.site.asked("/phish.html?frame=clicked")}
        self.assertEqual(ways, {"0", "1", "2", "3", "4"})
        slowest = max(self.hand_off_round_trip() for _ in range(5))
        self.assertLess(slowest, 0.5)
        self.assertEqual(self.site.arrived(), [])
        self.assertEqual(len(self.desktop.reports("loaded")), 1, "the service's page was replaced")
        self.assertEqual(len(self.desktop.windows(title=None, pid=app.pid, only_visible=True)), 1)
        # One line for the document, however often its frames try.
        lines = [line for line in app.stderr().splitlines() if "does not go to" in line]
        self.assertEqual(len(lines), 1, lines)
        self.assertIn(ELSEWHERE + "/phish.html?frame=", lines[0])


class PageOffTheService(NavigationTest):
    def test_is_named_above_the_page_and_the_bar_brings_the_service_back(self):
        app, window = self.start_on("nav-leave.html")
        wait_until(lambda: "/arrived?elsewhere" in self.site.arrived(), what="the service page to go elsewhere")
        info = self.desktop.window_info(window)

        def top_and_below(path):
            return colour_at(path, info["x"] + 40, info["y"] + 4), colour_at(path, info["x"] + 40, info["y"] + 120)

        # The page fills the window below the bar; the bar is not the page's.
        shot = os.path.join(self.desktop.root, "origin-bar.png")
        wait_until(lambda: top_and_below(self.shot("origin-bar.png"))[1] == MAGENTA, what="the other site drawn")
        self.assertNotEqual(top_and_below(shot)[0], MAGENTA, "no bar above the other site's page")
        self.assertIn(window, self.desktop.windows(TITLE, only_visible=True))

        # Its button, at the bar's right end, loads the service's start page again.
        self.desktop.x(["xdotool", "mousemove", "--window", str(window), str(info["width"] - 40), "20", "click", "1"])
        wait_until(lambda: len(self.desktop.reports("loaded")) == 2, what="the service back in the window")
        self.assertEqual(len([r for r in self.desktop.requests() if r["path"] == "/mail"]), 2)
        # And the bar is gone with the other site.
        wait_until(lambda: top_and_below(self.shot("back.png"))[0] != MAGENTA
                   and colour_at(os.path.join(self.desktop.root, "back.png"), info["x"] + 40, info["y"] + 4) == "#0A3D0A",
                   what="the service's page from the top of the window")
        self.assertTrue(app.running())


def click_row(desktop, window, row, button=1):
    desktop.x(["xdotool", "mousemove", "--window", str(window), "100", str(row * 44 + 18), "click", str(button)])


class LinksInNewWindows(NavigationTest):
    def setUp(self):
        super().setUp()
        self.handlers = Handlers(self.desktop)
        self.app, self.window = self.start_on("nav-menu.html")
        self.report("loaded")

    def windows(self):
        return set(self.desktop.windows(title=None, pid=self.app.pid, only_visible=True))

    def open_menu(self, row):
        """Right-clicks row `row`; the menu's window and its height."""
        before = self.windows()
        click_row(self.desktop, self.window, row, button=3)

        def menu():
            # The toolkit maps the menu's window before it gives it its size.
            sized = [(self.desktop.window_info(w)["height"], w) for w in self.windows() - before]
            return max(sized) if sized and max(sized)[0] > 50 else None

        height, window = wait_until(menu, what="the context menu")
        return window, height

    def test_the_menu_opens_one_titled_window_with_the_link_or_the_mail_program(self):
        before = self.windows()
        _, web_menu = self.open_menu(0)
        self.desktop.x(["xdotool", "key", "w"])  # Open Link in New _Window
        wait_until(lambda: "/arrived" in self.site.arrived(), what="the link loaded in the new window")
        popup = self.desktop.wait_window("nav child")
        holds_for(lambda: self.windows() - before == {popup}, seconds=1, what="exactly one new window")
        self.shot("popup.png")
        self.assertEqual(self.handlers.handled(), [])

        # A mail link's menu offers no download (one entry fewer), and its new window is the mail program.
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(self.window)])
        _, mail_menu = self.open_menu(1)
        self.assertLess(mail_menu, web_menu)
        self.desktop.x(["xdotool", "key", "w"])
        self.assertEqual(self.handlers.wait()[0]["uri"], "mailto:menu@elsewhere.invalid?subject=Hi")
        holds_for(lambda: self.windows() - before == {popup}, seconds=1, what="no window for the mail link")

    def test_a_middle_click_opens_the_link_in_the_default_browser(self):
        # It is the person's "new tab", on a plain link as on one the page opens in a new window.
        before = self.windows()
        for number, row in enumerate([2, 3], start=1):
            click_row(self.desktop, self.window, row, button=2)
            self.handlers.wait(number)
        self.assertEqual(self.handlers.uris(), [ELSEWHERE + "/child.html?middle", ELSEWHERE + "/child.html?middle-blank"])
        holds_for(lambda: self.windows() == before, seconds=1, what="no window of the program's own")
        self.assertEqual(self.site.arrived(), [])
        self.assertEqual(len(self.desktop.reports("loaded")), 1, "the window followed the link")


if __name__ == "__main__":
    unittest.main()
