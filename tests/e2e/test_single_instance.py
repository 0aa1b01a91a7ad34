"""One instance per session: a second launch hands over to the first, which brings its window back."""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from harness import APP, TITLE, DesktopTest, holds_for, wait_until
from tray_helpers import Tray
from single_instance_helpers import (KIND_NUL_SEPARATED, KIND_UNKNOWN, LOCK_NAME, SOCKET_NAME,
                                     StandInFirstInstance, exchange, frame)

EXTRA_ARGS = ["--from-a-second-launch", "two words", ""]


class SingleInstance(DesktopTest):
    def setUp(self):
        super().setUp()
        # A hidden window is found again through the tray: without one, closing would end the program.
        self.tray = Tray(self.desktop)
        self.tray.start_panel()

    def runtime_path(self, name):
        return os.path.join(self.desktop.env["XDG_RUNTIME_DIR"], name)

    def launch_second(self, name="second"):
        elsewhere = tempfile.mkdtemp(prefix="elsewhere-", dir=self.desktop.root)
        return self.desktop.start_app(name=name, args=EXTRA_ARGS, cwd=elsewhere), elsewhere

    def shown_windows_of(self, pid):
        # Opening the display already gives a process GDK's unmapped client-leader window; what
        # counts is a window that reaches the screen.
        return self.desktop.x(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], check=False).split()

    def mail_loads(self):
        return sum(1 for r in self.desktop.requests() if r["method"] == "GET" and r["path"] == "/mail")

    def viewable(self, window):
        # xwininfo walks the window tree and fails when a child goes away meanwhile; ask again.
        return wait_until(lambda: self._try_viewable(window), timeout=5, what="a window tree query")[0]

    def _try_viewable(self, window):
        try:
            return (self.desktop.window_info(window)["viewable"],)
        except AssertionError:
            return None

    def is_hidden(self, window):
        return not self.viewable(window)

    def is_revealed(self, window):
        state = self.desktop.window_property(window, "_NET_WM_STATE")
        return (self.viewable(window) and "_NET_WM_STATE_HIDDEN" not in state
                and self.desktop.active_window() == window)

    def close_window(self, window):
        # A real close request through the window manager; the window-event hook hides the window
        # once the tray holds the icon.
        wait_until(lambda: self.tray.registered_items(), what="the tray icon registered")
        self.desktop.close_with_keys(window)
        wait_until(lambda: self.is_hidden(window), what="the window to hide on close")

    def assert_still_hidden(self, window):
        """After a message that is answered but asks for nothing: whatever the instance did with
        what came before it is done; the window must stay hidden a while longer, as X shows it."""
        self.assertEqual(exchange(self.runtime_path(SOCKET_NAME), frame(KIND_UNKNOWN, b"/\0x")), 1)
        holds_for(lambda: self.is_hidden(window), what="the window hidden")

    def minimise_window(self, window):
        self.desktop.x(["xdotool", "windowminimize", "--sync", str(window)])
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.desktop.window_property(window, "_NET_WM_STATE"),
                   what="the window to minimise")

    def assert_ends_with_zero_showing_nothing(self, *processes):
        shown = []
        deadline = time.monotonic() + 15
        while any(p.running() for p in processes) and time.monotonic() < deadline:
            shown += [w for p in processes for w in self.shown_windows_of(p.pid)]
            time.sleep(0.02)
        for p in processes:
            self.assertEqual(p.wait(timeout=1), 0, p.stderr())
            self.assertEqual(p.stderr(), "")
        self.assertEqual(shown, [], "a second launch showed a window of its own")

    def assert_hands_over(self, first, window, count=1):
        """Launches `count` second instances at once; each ends with 0 and makes no window."""
        before = sorted(self.desktop.windows())
        seconds = [self.launch_second(f"second-{i}")[0] for i in range(count)]
        self.assert_ends_with_zero_showing_nothing(*seconds)
        wait_until(lambda: self.is_revealed(window), what="the first window to be visible, restored and active")
        self.assertTrue(first.running())
        self.assertEqual(sorted(self.desktop.windows()), before)

    def test_a_second_launch_reveals_the_hidden_or_minimised_window_and_ends_with_zero(self):
        first, window = self.start_app_and_wait()
        loads = self.mail_loads()
        for hide in (self.close_window, self.minimise_window):
            with self.subTest(hide.__name__):
                hide(window)
                self.assert_hands_over(first, window)
        # Hidden while minimised: restored and shown.
        self.minimise_window(window)
        self.desktop.x(["xdotool", "windowunmap", "--sync", str(window)])
        self.assert_hands_over(first, window)
        self.assertEqual(self.mail_loads(), loads, "a second launch loaded the service page")

    def test_a_second_launch_hands_over_without_loading_the_toolkit_or_the_engine(self):
        # Loading them is nearly all a launch's start-up time; a second launch needs neither.
        first, window = self.start_app_and_wait()
        self.close_window(window)
        elsewhere = tempfile.mkdtemp(prefix="elsewhere-", dir=self.desktop.root)
        second = self.desktop.start_app(name="second", args=EXTRA_ARGS, cwd=elsewhere, env={"LD_DEBUG": "files"})
        self.assertEqual(second.wait(timeout=15), 0, second.stderr())
        loaded = set(re.findall(r"file=(\S+)\s+\[0\];\s+needed by", second.stderr()))
        self.assertTrue(loaded, "the loader's report is missing: " + second.stderr()[:500])
        self.assertEqual({name for name in loaded if re.match(r"lib(gtk|gdk|webkit|javascriptcore|glib|gio)", name)},
                         set())
        wait_until(lambda: self.is_revealed(window), what="the first window to be visible, restored and active")

    def test_two_second_launches_at_the_same_moment_both_hand_over(self):
        first, window = self.start_app_and_wait()
        self.close_window(window)
        self.assert_hands_over(first, window, count=2)

    def test_a_second_launch_keeps_looking_while_the_first_is_still_opening_its_endpoint(self):
        stand_in = StandInFirstInstance(self.desktop.env["XDG_RUNTIME_DIR"], delay=0.3)
        self.addCleanup(stand_in.close)
        second, elsewhere = self.launch_second()
        self.assert_ends_with_zero_showing_nothing(second)
        messages = stand_in.wait()
        # It tried the lock before there was an endpoint, and was still looking when one came.
        self.assertIsNotNone(stand_in.looked_at, "the second launch never tried the instance lock")
        expected = "\0".join([elsewhere, APP, *EXTRA_ARGS]).encode()
        self.assertEqual(messages, [(KIND_NUL_SEPARATED, expected)])

    def test_a_second_launch_gives_up_quietly_when_no_endpoint_appears(self):
        stand_in = StandInFirstInstance(self.desktop.env["XDG_RUNTIME_DIR"], delay=30)
        self.addCleanup(stand_in.close)
        started = time.monotonic()
        second, _ = self.launch_second()
        self.assert_ends_with_zero_showing_nothing(second)
        self.assertLess(time.monotonic() - started, 8)
        self.assertIsNotNone(stand_in.looked_at, "the second launch never tried the instance lock")
        self.assertEqual(stand_in.messages, [])

    def test_after_kill_9_of_the_first_instance_a_new_launch_starts_as_the_first(self):
        first, window = self.start_app_and_wait()
        os.kill(first.pid, signal.SIGKILL)
        first.wait()
        wait_until(lambda: window not in self.desktop.windows(), what="the killed instance's window to go")
        # Its lock went with it; its socket file is left behind.
        self.assertTrue(os.path.exists(self.runtime_path(SOCKET_NAME)))

        again = self.desktop.start_app(name="again")
        new_window = wait_until(lambda: (self.desktop.windows(pid=again.pid, only_visible=True) or [None])[0],
                                timeout=30, what="the new instance's window")
        self.assertTrue(again.running())
        self.close_window(new_window)
        self.assert_hands_over(again, new_window)

    def test_a_silent_peer_and_an_oversized_message_do_not_stop_the_hand_off(self):
        first, window = self.start_app_and_wait()
        self.close_window(window)
        path = self.runtime_path(SOCKET_NAME)
        silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(silent.close)
        silent.connect(path)
        # Refused unread: closed without an answer, and nothing is revealed.
        self.assertIsNone(exchange(path, frame(KIND_NUL_SEPARATED, b"/w\0x" * 16, size=2 * 1024 * 1024)))
        self.assert_still_hidden(window)

        self.assert_hands_over(first, window)
        # The silent peer is dropped after a while rather than held for ever.
        silent.settimeout(15)
        self.assertEqual(silent.recv(1), b"")
        self.assertTrue(first.running())

    def test_another_user_cannot_hand_over(self):
        # A second user is part of what the tests need, as CI runs them: not a reason to skip.
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.fail("acting as another user needs root and setpriv (util-linux, in scripts/deps)")
        first, window = self.start_app_and_wait()
        self.close_window(window)
        path = self.runtime_path(SOCKET_NAME)
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
        self.assertEqual(os.stat(self.runtime_path(LOCK_NAME)).st_mode & 0o777, 0o600)

        client = ("import socket, struct, sys\n"
                  "s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                  "try:\n"
                  "    s.connect(sys.argv[1])\n"
                  "except PermissionError:\n"
                  "    print('no access'); sys.exit()\n"
                  "s.settimeout(10)\n"
                  "try:\n"
                  "    s.sendall(sys.stdin.buffer.read())\n"
                  "    print('answered' if s.recv(8) else 'closed')\n"
                  "except (BrokenPipeError, ConnectionResetError):  # closed before or after our bytes\n"
                  "    print('closed')\n")

        def as_nobody():
            result = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                     sys.executable, "-c", client, path],
                                    input=frame(KIND_NUL_SEPARATED, b"/\0x"), capture_output=True, timeout=20)
            self.assertEqual(result.returncode, 0, result.stderr)
            return result.stdout.decode().strip()

        # The user's private folders keep everyone else away from the socket.
        self.assertEqual(as_nobody(), "no access")
        # With the folders and the socket opened up, the instance itself drops the connection unread.
        for folder in (self.desktop.root, self.desktop.env["XDG_RUNTIME_DIR"]):
            os.chmod(folder, 0o711)
        os.chmod(path, 0o666)
        self.assertEqual(as_nobody(), "closed")
        self.assert_still_hidden(window)
        # The same message from the same user is answered and reveals the window.
        self.assertEqual(exchange(path, frame(KIND_NUL_SEPARATED, b"/\0x")), 1)
        wait_until(lambda: self.is_revealed(window), what="the window to be revealed")


if __name__ == "__main__":
    unittest.main()
