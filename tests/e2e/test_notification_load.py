"""Notifications under load and while the notification server comes and goes: a burst of a
thousand with a listener, of which the desktop gets only a few, each answer reported once and
nothing kept once they are closed; a server that leaves and another that takes its name, whose ids
start over; and a page that tries to make the program keep all it sends and to flood the desktop,
before and after a reload, while the window keeps answering."""

import os
import time
import unittest

from harness import holds_for, wait_until
from notification_helpers import HandOffTimer, RecordingServer, resident_bytes
from webview_helpers import WebViewTest

BODY = "default"
BURST = 1000
# What reaches the desktop at once, and how many seconds until one more may.
SHOWN_AT_ONCE, REFILL = 20, 1.0
CANNOT_SHOW = ("corvinelle-mail: a notification could not be shown: no notification service on the session bus "
               "took it (later ones that cannot be shown are not reported)")
HELD_BACK = ("corvinelle-mail: the page raises notifications faster than 20 at once and one a second; the others are "
             "not shown (said once)")
MIB = 1 << 20


class NotificationLoad(WebViewTest):
    def setUp(self):
        super().setUp()
        self.seq = 0

    def command(self, do, **arguments):
        """Has the page run one command and gives its answer."""
        self.seq += 1
        seq = self.seq
        self.desktop.service("/__report", method="POST", body={"kind": "command", "seq": seq, "do": do, **arguments})
        done = wait_until(lambda: [r for r in self.desktop.reports("done") if r["seq"] == seq], timeout=60,
                          what=f"the page's answer to {do}")
        return done[0]

    def start(self):
        started = self.start_on("notifications-driven.html", as_test_page=True)
        self.report("ready")
        return started

    def test_a_burst_with_a_listener(self):
        server = RecordingServer(self.desktop)
        app, _ = self.start()
        started = time.monotonic()
        self.command("notify", title="burst", count=BURST)
        server.wait_notifications(SHOWN_AT_ONCE)
        holds_for(lambda: len(server.notifications()) <= SHOWN_AT_ONCE + (time.monotonic() - started) / REFILL + 1,
                  seconds=2.0, what="no more than the burst's bound and one a second")
        shown = server.notifications()
        self.assertEqual(len({n["id"] for n in shown}), len(shown))
        self.assertEqual(self.command("waiting")["waiting"], len(shown))
        self.assertEqual(app.stderr().count(HELD_BACK), 1, app.stderr())

        ids = [n["id"] for n in shown]
        clicked, closed = ids[:len(ids) // 2], ids[len(ids) // 2:]
        server.emit_many("ActionInvoked", clicked, BODY)
        server.emit_many("NotificationClosed", closed, "2")
        # Second answers, to both halves: nobody hears of them.
        server.emit_many("ActionInvoked", ids, BODY)
        server.emit_many("NotificationClosed", clicked, "1")
        heard = []
        wait_until(lambda: heard.extend(self.command("heard")["heard"]) or len(heard) >= len(clicked), timeout=60,
                   what="a report for every clicked notification")
        holds_for(lambda: not self.command("heard")["heard"], seconds=1.0, what="no report past the first answers")
        self.assertEqual(sorted(n for _, n, _ in heard), list(range(len(clicked))))
        self.assertEqual({action for _, _, action in heard}, {"tap"})
        self.assertEqual(self.command("waiting")["waiting"], 0)
        self.assertEqual(self.desktop.reports("failure"), [])

    def test_the_server_leaves_and_another_takes_its_name(self):
        first = RecordingServer(self.desktop, name="first-server")
        app, _ = self.start()
        self.command("notify", title="before")
        old = first.wait_notifications(1)[0]
        self.assertEqual(self.command("waiting")["waiting"], 1)
        first.stop()
        wait_until(lambda: self.command("waiting")["waiting"] == 0, what="the gone server's notification forgotten")

        # No server: nothing shows, nobody is told, nothing is kept, and the log says so once.
        self.command("notify", title="nobody", count=3)
        self.assertEqual(self.command("waiting")["waiting"], 0)
        wait_until(lambda: CANNOT_SHOW in app.stderr(), what="the line saying a notification was not shown")

        # A new server whose ids start over: its answer for the same id is the new notification's.
        second = RecordingServer(self.desktop, name="second-server")
        self.command("notify", title="after")
        new = second.wait_notifications(1)[0]
        self.assertEqual((new["id"], new["summary"]), (old["id"], "after"))
        second.emit("ActionInvoked", new["id"], BODY)
        heard = wait_until(lambda: self.command("heard")["heard"], what="the new notification's report")
        self.assertEqual(heard, [["after", 0, "tap"]])

        # One that refuses: nothing shows, nothing is kept, and the program goes on.
        second.stop()
        RecordingServer(self.desktop, refuse=True, name="refusing-server")
        self.command("notify", title="refused")
        self.assertEqual(self.command("waiting")["waiting"], 0)
        self.assertTrue(app.running(), app.stderr())
        self.assertEqual(app.stderr().count(CANNOT_SHOW), 1, app.stderr())
        self.assertEqual(self.desktop.reports("failure"), [])

    def test_a_page_that_sends_all_it_can_twice_across_a_reload(self):
        server = RecordingServer(self.desktop)
        app, _ = self.start_on("notifications-attack.html")
        time.sleep(1)  # the page settled
        baseline = resident_bytes(app.pid)
        after = []
        with HandOffTimer(self.desktop) as timer:
            for round_ in (1, 2):
                started = time.monotonic()
                self.desktop.service("/__report", method="POST", body={"kind": f"go-attack-{round_}"})
                attack = self.desktop.wait_report("attack", count=round_, timeout=180)[round_ - 1]
                elapsed = time.monotonic() - started
                after.append(resident_bytes(app.pid))
                print(f"round {round_}: {attack}, {elapsed:.1f} s, {after[-1] / MIB:.0f} MiB "
                      f"(from {baseline / MIB:.0f} MiB)")
                # Nothing large is kept, and only a few listeners.
                self.assertNotIn("ok", attack["big_notifications"], attack)
                self.assertNotIn("ok", attack["action_types"], attack)
                self.assertEqual(attack["listeners"].get("ok"), 64, attack)
                self.assertEqual(attack["listeners"].get("a page registers at most 64 listeners"), 20000 - 64, attack)
                self.assertGreater(attack["made"], 1000)
                flood = [n for n in server.notifications() if n["summary"] == f"flood {round_}"]
                self.assertLessEqual(len(flood), SHOWN_AT_ONCE + elapsed / REFILL + 1)
                if round_ == 1:
                    self.desktop.service("/__report", method="POST", body={"kind": "go-reload"})
        print(f"hand-offs during the attack: {len(timer.times)}, slowest {timer.slowest * 1000:.0f} ms")
        self.assertGreater(len(timer.times), 5)
        self.assertLess(timer.slowest, 5.0 if os.environ.get("CVN_SANITIZED") else 1.0,
                        "the window stopped answering during the attack")
        if not os.environ.get("CVN_SANITIZED"):
            # The second round keeps no more than the first: nothing of the first stayed behind.
            self.assertLess(after[1] - baseline, 400 * MIB)
            self.assertLess(after[1] - after[0], 150 * MIB)
        self.assertTrue(app.running(), app.stderr())
        self.assertEqual(self.desktop.reports("failure"), [])


if __name__ == "__main__":
    unittest.main()
