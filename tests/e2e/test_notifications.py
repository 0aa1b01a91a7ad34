"""The page's notifications on a private desktop, shown by a recording notification server of our
own: what each request shows, which outcomes reach the page's listeners and which do not (a close,
a second answer, a signal from another program, a listener of a document that is gone), and a
click that brings the hidden window back."""

import unittest

from harness import holds_for, wait_until
from notification_helpers import Dunst, RecordingServer, forge_signal
from tray_helpers import Tray
from webview_helpers import WebViewTest

PRODUCT = "corvinelle mail"
BODY = "default"  # the action key of a click on the body


def buttons(shown):
    """The actions past the body's, as (key, caption) pairs."""
    pairs = list(zip(shown["actions"][::2], shown["actions"][1::2]))
    assert pairs[0][0] == BODY, pairs
    return pairs[1:]


class Notifications(WebViewTest):
    def go(self, name):
        self.desktop.service("/__report", method="POST", body={"kind": "go-" + name})

    def actions(self):
        return [(r["listener"], r["payload"]) for r in self.desktop.reports("action")]

    def test_what_is_shown_and_what_the_page_hears(self):
        server = RecordingServer(self.desktop)
        self.start_on("notifications.html")
        checks = self.report("checks")
        not_found = lambda name: {"error": f"Command {name} not found"}
        self.assertEqual(checks.pop("library"), {
            "removeActive": {"ok": None}, "removeAllActive": {"ok": None}, "active": not_found("get_active"),
            "pending": not_found("get_pending"), "cancel": not_found("cancel"), "cancelAll": not_found("cancel"),
            "channels": not_found("list_channels"), "createChannel": not_found("create_channel"),
            "removeChannel": not_found("delete_channel"),
            "badRequest": {"error": "invalid args `options` for command `notify`: title: invalid type: number `7`, "
                                    "expected a string"},
            "schedules": [{"at": {"date": "2030-01-02T03:04:05.000Z", "repeating": False, "allowWhileIdle": False}},
                          {"at": {"date": "2030-01-02T03:04:05.000Z", "repeating": True, "allowWhileIdle": True}},
                          {"interval": {"interval": {"hour": 1}, "allowWhileIdle": False}},
                          {"every": {"interval": "twoWeeks", "count": 2, "allowWhileIdle": False}}],
            "tables": [{"Year": "year", "Month": "month", "TwoWeeks": "twoWeeks", "Week": "week", "Day": "day",
                        "Hour": "hour", "Minute": "minute", "Second": "second"},
                       {"None": 0, "Min": 1, "Low": 2, "Default": 3, "High": 4},
                       {"Secret": -1, "Private": 0, "Public": 1}],
            "frozen": True})
        self.assertEqual(checks, {
            "permissionAtLoad": "granted", "enumerable": True, "assigned": "Readonly property",
            "permissionAfter": "granted", "callback": {"answer": "granted", "promise": "object"},
            "resolved": "granted", "granted": True, "options": {"frozen": True, "title": "With body",
                                                               "same": "Body text"},
            "close": "no error", "kind": "checks"} | {k: checks[k] for k in checks if k == "serverTime"})
        listening = self.report("listening")
        self.assertIsNone(listening["removed"])
        shown = {n["summary"]: n for n in server.wait_notifications(11)}
        self.assertEqual(len(shown), 11, list(shown))

        for n in shown.values():
            self.assertEqual((n["app_name"], n["app_icon"], n["replaces_id"], n["expire_timeout"]),
                             (PRODUCT, "com.corvinelle.mail", 0, -1))
            self.assertEqual(n["hints"]["desktop-entry"], "com.corvinelle.mail")
        hi = shown["Hi"]
        self.assertEqual((hi["body"], hi["hints"].get("suppress-sound")), ("", True))
        self.assertNotIn("sound-name", hi["hints"])
        with_body = shown["With body"]
        self.assertEqual(with_body["body"], "Body text")
        self.assertFalse({"suppress-sound", "sound-name"} & set(with_body["hints"]), "Default: the server's sound")
        self.assertEqual(shown[PRODUCT]["body"], "untitled")
        self.assertIn("Later", shown, "a schedule an hour ahead shows at once")
        # The server reads markup in bodies, so the page's text is escaped there; a summary is
        # plain text to every server. "mail" is not "Mail": silent.
        markup = shown["Markup <b>&amp;</b>"]
        self.assertEqual(markup["body"], '&lt;i&gt;not&lt;/i&gt; &amp; "markup"')
        self.assertEqual(markup["hints"].get("suppress-sound"), True)
        # Nobody listened yet: no buttons, though its type has them.
        self.assertEqual(buttons(shown["Unheard"]), [])
        heard = [shown[t] for t in ("Tap", "Button", "Named default", "Closed", "Forged")]
        for n in heard:
            self.assertEqual(buttons(n), [("button-0", "Reply"), ("button-1", "Named default")])

        tap, button, named, closed, forged = (n["id"] for n in heard)
        server.emit("ActionInvoked", shown["Unheard"]["id"], BODY)
        server.emit("ActionInvoked", tap, BODY)
        server.emit("ActionInvoked", tap, "button-0")  # a second answer to the same notification
        server.emit("ActionInvoked", button, "button-0")
        server.emit("ActionInvoked", named, "button-1")
        server.emit("NotificationClosed", closed, "2")
        server.emit("ActionInvoked", closed, BODY)
        server.emit("ActionInvoked", named, "button-7")  # a key we never gave: ignored, answered already
        forge_signal(self.desktop, "ActionInvoked", str(forged), "'default'")
        forge_signal(self.desktop, "NotificationClosed", str(forged), "1")
        server.emit("ActionInvoked", forged, "button-1")

        wait_until(lambda: len(self.actions()) >= 12, what="the reports of four answers to three listeners")
        holds_for(lambda: len(self.actions()) == 12, seconds=1.0, what="no further reports")
        # Each report is its own request to the service, so they may come in any order.
        got = {}
        for listener, payload in self.actions():
            got.setdefault(listener, []).append((payload["notification"]["extra"]["title"], payload["actionId"]))
        expected = sorted([("Tap", "tap"), ("Button", "reply"), ("Named default", "default"), ("Forged", "default")])
        self.assertEqual(sorted(got["library"]), expected)
        self.assertEqual(sorted(got["twice"]), sorted(expected * 2))
        self.assertNotIn("received", got)

        payload = next(p for _, p in self.actions() if p["actionId"] == "tap")
        self.assertIsNone(payload["inputValue"])
        self.assertEqual(payload["notification"], {
            "id": 101, "channelId": None, "title": "Tap", "body": None, "schedule": None, "largeBody": None,
            "summary": None, "actionTypeId": "msg", "group": None, "groupSummary": False, "sound": None,
            "inboxLines": [], "icon": None, "largeIcon": None, "iconColor": None, "attachments": [],
            "extra": {"title": "Tap"}, "ongoing": False, "autoCancel": False, "silent": False, "when": None,
            "usesChronometer": False, "chronometerCountDown": False})

        # A reloaded page: the earlier document's listeners and action types are gone, so its first
        # notification is shown without buttons, so is one of the type it has not registered again,
        # and no report reaches the earlier document's channels.
        self.go("reload")
        self.report("second")
        later = {n["summary"]: n for n in server.wait_notifications(14)}
        self.assertEqual(buttons(later["After reload"]), [])
        self.assertEqual(buttons(later["Type gone"]), [])
        self.assertEqual(len(buttons(later["Heard again"])), 2)
        server.emit("ActionInvoked", later["After reload"]["id"], BODY)
        server.emit("ActionInvoked", later["Heard again"]["id"], BODY)
        wait_until(lambda: any(listener == "second" for listener, _ in self.actions()), what="the second page's report")
        holds_for(lambda: not self.desktop.reports("trapped"), seconds=1.0, what="no report to a gone document")
        self.assertEqual([(listener, p["actionId"]) for listener, p in self.actions()[12:]], [("second", "tap")])
        self.assertEqual(self.desktop.reports("failure"), [])

    def test_a_click_on_the_body_brings_the_hidden_window_back(self):
        Tray(self.desktop).start_panel()
        server = RecordingServer(self.desktop)
        self.start_on("notifications.html")
        window = self.desktop.wait_window()
        self.report("listening")
        shown = {n["summary"]: n for n in server.wait_notifications(11)}
        for notification, token in (("Hi", ""), ("Tap", "token-of-the-click_TIME0")):
            self.desktop.close_with_keys(window)
            if token:
                server.emit("ActivationToken", shown[notification]["id"], token)
            server.emit("ActionInvoked", shown[notification]["id"], BODY)
            wait_until(lambda: self.desktop.windows(only_visible=True) == [window],
                       what=f"the window shown again by a click on {notification!r}")
        # The not-listened one told the page nothing; the listened one reported its tap.
        wait_until(lambda: self.actions(), what="the tap's report")
        self.assertEqual({p["actionId"] for _, p in self.actions()}, {"tap"})


class BodyText(WebViewTest):
    def test_escaped_only_for_a_server_that_reads_markup(self):
        # Element text needs three entities; a server without markup shows the body as it comes.
        cases = [(("actions", "body", "body-markup"), "You've got: Plain &amp; &lt;b&gt;not bold&lt;/b&gt;"),
                 (("actions", "body", "body-hyperlinks"), "You've got: Plain & <b>not bold</b>"),
                 (("actions", "body"), "You've got: Plain & <b>not bold</b>")]
        self.serve_start_page("notifications-dunst.html")
        for n, (capabilities, body) in enumerate(cases):
            with self.subTest(capabilities=capabilities):
                server = RecordingServer(self.desktop, capabilities=capabilities, name=f"server-{n}")
                app = self.desktop.start_app(name=f"app-{n}")
                self.desktop.wait_report("notified", count=n + 1)
                self.assertEqual(server.wait_notifications(1)[0]["body"], body)
                app.stop()
                server.stop()


class PageHandlers(WebViewTest):
    def events(self):
        return [(e["who"], e["round"], e["type"], e.get("self")) for e in self.desktop.reports("event")]

    def test_the_raising_object_hears_its_click_and_its_close_while_its_document_lives(self):
        server = RecordingServer(self.desktop)
        self.start_on("notifications-click.html")
        raised = self.report("raised")
        raised.pop("serverTime", None)
        self.assertEqual(raised, {"kind": "raised", "eventTarget": True, "notification": True, "onclick": None,
                                  "cleared": None})
        shown = {n["summary"]: n["id"] for n in server.wait_notifications(6)}
        for title in ("By onclick", "By listener", "Replaced handler", "Cleared handler"):
            server.emit("ActionInvoked", shown[title], BODY)
        server.emit("NotificationClosed", shown["Closing"], "2")
        server.emit("ActionInvoked", shown["Closing"], BODY)  # after its close: nothing
        wait_until(lambda: len(self.events()) >= 5, what="the page's handlers")
        holds_for(lambda: len(self.events()) == 5, seconds=1.0, what="no other handler")
        self.assertEqual(sorted(self.events()), sorted([
            ("onclick", "first", "click", True), ("listener", "first", "click", True),
            ("second handler", "first", "click", True), ("onclose", "first", "close", True),
            ("close listener", "first", "close", True)]))

        # Reloaded: the earlier document's objects are gone with it.
        self.desktop.service("/__report", method="POST", body={"kind": "go-reload"})
        self.report("raised-again")
        after = server.wait_notifications(7)[-1]
        self.assertEqual(after["summary"], "After reload")
        server.emit("ActionInvoked", shown["Old"], BODY)
        server.emit("ActionInvoked", after["id"], BODY)
        wait_until(lambda: len(self.events()) >= 6, what="the second document's handler")
        holds_for(lambda: len(self.events()) == 6, seconds=1.0, what="nothing for the earlier document")
        self.assertEqual(self.events()[-1], ("after reload", "second", "click", True))
        self.assertEqual(self.desktop.reports("failure"), [])


class WithDunst(WebViewTest):
    def test_a_page_notification_in_dunst_and_its_default_action(self):
        Tray(self.desktop).start_panel()
        dunst = Dunst(self.desktop)
        self.start_on("notifications-dunst.html")
        window = self.desktop.wait_window()
        self.report("notified")
        shown = wait_until(dunst.shown, what="the notification in dunst")
        self.assertEqual(len(shown), 1, shown)
        self.assertEqual((shown[0]["app_name"], shown[0]["summary"], shown[0]["desktop_entry"]),
                         (PRODUCT, "From the page", "com.corvinelle.mail"))
        # dunst advertises hyperlinks and not markup here, so the body reaches it as the page wrote it
        # (its scripts get the body as sent).
        self.assertEqual(shown[0]["body"], "You've got: Plain & <b>not bold</b>")
        self.desktop.close_with_keys(window)
        dunst.ctl("action")
        action = self.report("action")
        self.assertEqual(action["payload"]["actionId"], "tap")
        self.assertEqual(action["payload"]["notification"]["body"], "You've got: Plain & <b>not bold</b>")
        wait_until(lambda: self.desktop.windows(only_visible=True) == [window], what="the window shown again")
        self.assertEqual(self.desktop.reports("failure"), [])


if __name__ == "__main__":
    unittest.main()
