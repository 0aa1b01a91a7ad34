"""One instance per session under Wine: a second launch hands over and ends with status 0, the
first window comes back; what is handed over arrives decoded, up to the bound and not past it."""

import json
import ntpath
import time
import unittest

from wine_desktop import IDENTIFIER, WineTestCase, wait_until

# The largest hand-off the first instance reads; one byte more is refused unread.
MAX_PAYLOAD = 1024 * 1024


class SecondLaunchTest(WineTestCase):
    def test_second_launch_reveals_the_hidden_first_window(self):
        app, window = self.start_app_and_wait()
        self.desktop.close_window(window)
        wait_until(lambda: not self.desktop.viewable(), what="the window to hide")
        second = self.desktop.start_app(name="second", args=("--extra", "argument"))
        self.assertEqual(second.wait(timeout=30), 0, second.stderr())
        self.assertEqual(self.desktop.wait_window(), window)
        # Brought to the foreground: the window manager gives it the focus.
        wait_until(lambda: self.desktop.active_window() == int(window, 16), what="the focus")
        self.assertEqual(self.desktop.windows(), [window], "the second launch made no window of its own")
        self.assertNotIn("background-only view", second.stderr(), "the second launch built no web view")
        self.assertTrue(app.running())

    def test_the_hand_off_window_is_a_hidden_top_level_tool_window(self):
        self.start_app_and_wait()
        done = self.desktop.probe("endpoint", IDENTIFIER)
        window = json.loads(done.stdout.decode())
        # WS_POPUP | WS_VISIBLE (the system adds WS_CLIPSIBLINGS to every top-level window);
        # WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW.
        self.assertEqual(window["style"] & ~0x04000000, 0x90000000)
        self.assertEqual(window["ex_style"], 0x080800A0)
        # A top-level window without owner, which FindWindowW finds, not a message-only one.
        self.assertTrue(window["top_level"])
        self.assertFalse(window["owner"])

    def test_two_launches_at_once_both_hand_over(self):
        app, window = self.start_app_and_wait()
        self.desktop.close_window(window)
        wait_until(lambda: not self.desktop.viewable(), what="the window to hide")
        launches = [self.desktop.start_app(name=f"launch{i}") for i in range(2)]
        self.assertEqual([launch.wait(timeout=30) for launch in launches], [0, 0])
        self.assertEqual(self.desktop.wait_window(), window)
        self.assertTrue(app.running())

    def test_a_lock_without_a_window_ends_the_second_launch_quietly(self):
        # The first instance has its mutex but not yet its window: the later one looks, gives up
        # after its tries, and ends with status 0, sending nothing and showing nothing.
        holder = self.desktop.start_probe("holder", "hold-lock", IDENTIFIER)
        self.addCleanup(holder.stop)
        wait_until(lambda: "holding" in holder.lines(), what="the lock to be held")
        started = time.monotonic()
        second = self.desktop.start_app(name="late")
        self.assertEqual(second.wait(timeout=30), 0, second.stderr())
        self.assertGreaterEqual(time.monotonic() - started, 1.0, "forty tries 25 ms apart")
        self.assertEqual(self.desktop.windows(), [])


class HandoffPayloadTest(WineTestCase):
    def listen(self):
        listener = self.desktop.start_probe("listener", "listen", IDENTIFIER)
        self.addCleanup(listener.stop)
        wait_until(lambda: "listening" in listener.lines(), what="the probe to listen")
        return listener

    def test_working_directory_and_arguments_arrive_decoded(self):
        listener = self.listen()
        unix, windows = self.desktop.windows_path("hand off", "fold\u00e9r")
        args = ["plain", "with space", 'quote"d', "back\\slash\\", "\u00fc\u4e2d\U0001f600", ""]
        second = self.desktop.start_app(name="second", args=args, cwd=unix)
        self.assertEqual(second.wait(timeout=30), 0, second.stderr())
        [handoff] = wait_until(lambda: self.json_lines(listener), what="the hand-off")
        self.assertEqual(handoff["kind"], 0x0607)
        self.assertEqual(handoff["cwd"], windows)
        # The program path first, as the command line holds it.
        self.assertEqual(ntpath.basename(handoff["args"][0]).lower(), "corvinelle-mail.exe")
        self.assertEqual(handoff["args"][1:], args)

    def test_payload_bound_and_kinds(self):
        listener = self.listen()
        cases = [
            # kind, size, answer, what arrives (None: nothing)
            (0x0607, MAX_PAYLOAD, 1, {"kind": 0x0607, "size": MAX_PAYLOAD}),
            (0x0607, MAX_PAYLOAD + 1, 0, None),
            (0x0607, 0, 1, {"kind": 0x0607, "size": 0}),
            (0x0606, 5, 1, {"kind": 0x0606, "size": 5}),
            (0x0999, 3, 1, {"kind": 0x0999}),
        ]
        for kind, size, answer, arrives in cases:
            with self.subTest(kind=hex(kind), size=size):
                before = len(self.json_lines(listener))
                done = self.desktop.probe("send", IDENTIFIER, hex(kind), str(size))
                self.assertEqual(done.stdout.decode().strip(), f"answer {answer}")
                # A later message is read either way: the refused one did the receiver no harm.
                self.desktop.probe("send", IDENTIFIER, "0x999", "1")
                lines = wait_until(lambda: self.json_lines(listener)[before:] if len(self.json_lines(listener)) > before else None,
                                   what="the receiver's lines")
                if arrives is None:
                    self.assertEqual(lines, [{"kind": 0x0999}])
                    continue
                wait_until(lambda: len(self.json_lines(listener)) >= before + 2, what="both messages")
                got = self.json_lines(listener)[before]
                self.assertEqual(got["kind"], arrives["kind"])
                if "size" in arrives:
                    expected = "a" + "b" * (size - 2) + "z" if size > 1 else "a" * size
                    self.assertEqual(got["cwd"], expected)
                    self.assertEqual(got["args"], [])
                else:
                    self.assertNotIn("cwd", got)
        self.assertTrue(listener.running())


if __name__ == "__main__":
    unittest.main()
