"""The engine's process behind the page is killed: the window must not stay blank. The page is
reloaded; when the process keeps dying, the window says so instead of reloading in a loop, stays
put when the network changes, and its Try again brings the page back."""

import os
import signal
import subprocess
import unittest

from harness import SERVICE_PORT, holds_for, wait_until
from webview_helpers import WebViewTest


def web_processes(pid):
    """The engine's page processes among the descendants of `pid`."""
    out = subprocess.run(["ps", "-e", "-o", "pid=,ppid=,comm="], capture_output=True, text=True, check=True).stdout
    children, names = {}, {}
    for line in out.splitlines():
        child, parent, name = line.split(None, 2)
        children.setdefault(int(parent), []).append(int(child))
        names[int(child)] = name
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            todo.append(child)
            if names[child].startswith("WebKitWebProces"):
                found.append(child)
    return found


class WebProcessCrash(WebViewTest):
    def kill_page_process(self, app):
        process = wait_until(lambda: (web_processes(app.pid) or [None])[0], what="the page's process")
        os.kill(process, signal.SIGKILL)
        wait_until(lambda: process not in web_processes(app.pid), what="the page's process to end")

    def test_the_page_comes_back_and_repeated_crashes_stop_with_a_message(self):
        app, window = self.start_on("hello.html")
        self.report("loaded")
        self.kill_page_process(app)
        self.desktop.wait_report("loaded", count=2, timeout=30)

        # Three more within the minute: reloaded after 2 s and 10 s, then no more.
        self.kill_page_process(app)
        self.desktop.wait_report("loaded", count=3, timeout=30)
        self.kill_page_process(app)
        self.desktop.wait_report("loaded", count=4, timeout=40)
        self.kill_page_process(app)
        holds_for(lambda: len(self.desktop.reports("loaded")) == 4, seconds=12, what="no reload after the fourth end")
        self.assertTrue(app.running())
        self.desktop.drawn_screenshot(os.path.join(self.desktop.root, "crashed.png"), window)
        host = f"localhost:{SERVICE_PORT}"
        self.assertEqual(self.desktop.page_text(window).splitlines(), [
            f"Cannot reach {host}",
            f"The mail page of {host} stopped unexpectedly several times in a row, so it is not reloaded by itself "
            "any more.",
            "It is not tried again by itself.",
            "Try again"])
        # Each load of the page reports to the service (the page itself may come from the cache).
        self.desktop.change_network()
        holds_for(lambda: len(self.desktop.reports("loaded")) == 4, seconds=3, what="no reload on a network change")

        self.desktop.press(window, "Return")  # Try again holds the focus
        self.desktop.wait_report("loaded", count=5, timeout=30)
        holds_for(lambda: len(self.desktop.reports("loaded")) == 5, seconds=2, what="one load for one Try again")


if __name__ == "__main__":
    unittest.main()
