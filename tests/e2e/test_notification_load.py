"""Notifications under load and while the notification server comes and goes: a burst of a
thousand with a listener, each answer reported once and nothing kept once they are closed; a
server that leaves and another that takes its name, whose ids start over."""

import unittest

from harness import holds_for, wait_until
from notification_helpers import RecordingServer
from webview_helpers import WebViewTest

BODY = "default"
BURST = 1000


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
        self.start()
        self.command("notify", title="burst", count=BURST)
        shown = server.wait_notifications(BURST, timeout=120)
        self.assertEqual(len({n["id"] for n in shown}), BURST)
        self.assertEqual(self.command("waiting")["waiting"], BURST)

        ids = [n["id"] for n in shown]
        clicked, closed = ids[:BURST // 2], ids[BURST // 2:]
        server.emit_many("ActionInvoked", clicked, BODY)
        server.emit_many("NotificationClosed", closed, "2")
        # Second answers, to both halves: nobody hears of them.
        server.emit_many("ActionInvoked", ids, BODY)
        server.emit_many("NotificationClosed", clicked, "1")
        heard = []
        wait_until(lambda: heard.extend(self.command("heard")["heard"]) or len(heard) >= len(clicked), timeout=60,
                   what="a report for every clicked notification")
        holds_for(lambda: not self.command("heard")["heard"], seconds=1.0, what="no report past the first answers")
        self.assertEqual(sorted(n for _, n, _ in heard), list(range(BURST // 2)))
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

        # No server: nothing shows, nobody is told, nothing is kept.
        self.command("notify", title="nobody")
        self.assertEqual(self.command("waiting")["waiting"], 0)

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
        self.assertEqual(self.desktop.reports("failure"), [])


if __name__ == "__main__":
    unittest.main()
