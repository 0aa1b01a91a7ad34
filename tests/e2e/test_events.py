"""The event system in the real web view: refused from the service's page like every built-in
command; on a test page of a test build, events go round, reach the targets they name, stop at
once and unlisten, never reach a reloaded document or a frame, and the window's own events come as
built-in cvn:// events. The page attacks it as it goes: hooks, tampering, frames, a flood."""

import unittest

from harness import wait_until
from webview_helpers import WebViewTest

NAME_RULE = "only alphanumeric, '-', '/', ':', '_' permitted for event names: "
WINDOW_FUNCTIONS = {"show": "show", "hide": "hide", "close": "close", "minimize": "minimize",
                    "maximize": "maximize", "unmaximize": "unmaximize", "setFocus": "set_focus",
                    "setTitle": "set_title", "setSize": "set_size", "startDragging": "start_dragging",
                    "toggleMaximize": "toggle_maximize", "getAllWindows": "get_all_windows"}


def refused(command):
    return {"error": f"Command {command} not allowed by ACL"}


class Events(WebViewTest):
    def test_refused_on_the_service_page_and_working_on_a_test_page(self):
        _, window = self.start_on("events-service.html")

        service = self.report("service-page")
        self.assertNotIn("failure", service, service.get("failure"))
        results = service["results"]
        for call in ("event.listen", "event.once", "event.listen with a bad name"):
            self.assertEqual(results[call], refused("plugin:event|listen"), call)
        self.assertEqual(results["event.emit"], refused("plugin:event|emit"))
        self.assertEqual(results["event.emitTo"], refused("plugin:event|emit_to"))
        for call, command in [("webview.print", "webview|print"), ("webviewWindow.createWebviewWindow",
                              "webview|create_webview_window"), ("app.version", "app|version"),
                              ("path.join", "path|join"), ("image.fromBytes", "image|from_bytes"),
                              ("menu.new", "menu|new"), ("tray.setTooltip", "tray|set_tooltip")]:
            self.assertEqual(results[call], refused("plugin:" + command), call)
        self.assertEqual({name[len("window."):] for name in results if name.startswith("window.")},
                         set(WINDOW_FUNCTIONS))
        for name, command in WINDOW_FUNCTIONS.items():
            self.assertEqual(results["window." + name], refused("plugin:window|" + command), name)
        self.assertEqual(service["members"], ["core", "event", "window", "webview", "webviewWindow", "app", "path",
                                              "image", "menu", "tray", "dpi", "notification", "opener"])
        # The Linux backend's path syntax.
        self.assertEqual(service["path"], {"sep": "/", "delimiter": ":", "plugin": {"sep": "/", "delimiter": ":"}})
        self.assertEqual(service["unregisterListener"], "function")
        self.assertEqual(service["callbacks"], 0, "refused calls leave no callbacks behind")

        # Then on /__test/events.html, where the test build grants the event commands.
        seen = self.report("events", timeout=120)
        self.assertNotIn("failure", seen, seen.get("failure"))
        results = seen["results"]

        # The listener store as the native side's script leaves it.
        self.assertEqual(results["record"], {
            "target": {"kind": "Any"}, "keys": ["target", "handlerId"], "configurable": True, "enumerable": False,
            "storeEnumerable": False, "storePrototype": None, "eventEnumerable": False, "eventPrototype": None})
        # The reloaded document neither got the old document's emission (its trap stayed quiet)
        # nor lost its own.
        self.assertEqual(results["reload"], {"trapped": 0, "heard": ["second document"]})

        self.assertEqual(results["roundTrip"], {"event": "ping", "payload": {"n": 1, "text": "a\u2028b</script>'\""},
                                                "idIsTheRecords": True})
        self.assertEqual(results["targets"], {
            "label main": ["label main", "webview main", "webview window main", "everyone"],
            "window other": ["everyone"],
            "any": ["label main", "webview main", "webview window main", "everyone"],
            "app": ["everyone"],
        })
        self.assertEqual(results["once"], {"heard": [1], "records": []})
        self.assertEqual(results["unlisten"], {"heard": ["before"], "records": []})

        names = results["names"]
        self.assertEqual(names["listen"], {"error": NAME_RULE + "my event"})
        self.assertEqual(names["emit"], {"error": NAME_RULE + "a b"})
        self.assertEqual(names["emitTo"], {"error": NAME_RULE + "x\ny"})
        self.assertTrue(names["badTarget"]["error"].startswith("invalid args `target` for command `emit_to`: "),
                        names["badTarget"])

        hooks = results["hooks"]
        self.assertEqual(hooks["heard"], [["hooked", {"deep": [1, {"two": 2}]}]])
        self.assertEqual(hooks["seen"], [], "the delivery went through something the page hooked")
        self.assertEqual(set(hooks["tamper"].values()), {False}, hooks["tamper"])

        # Frames classify by their origin alone: not the test pages, so refused by the gate.
        frames = results["frames"]["frames"]
        self.assertEqual(frames["same-origin"]["results"], {"listen": refused("plugin:event|listen"),
                                                            "emit": refused("plugin:event|emit")})
        self.assertEqual(frames["sandboxed"]["origin"], "null")
        for call in ("listen", "emit"):
            self.assertIn(frames["sandboxed"]["results"][call]["error"],
                          ["Origin header is not a valid URL", refused(f"plugin:event|{call}")["error"]])
        self.assertEqual(results["frames"]["pingsHeard"], [{"n": 1, "text": "a\u2028b</script>'\""}])

        flood = results["flood"]
        self.assertEqual(flood["refusal"], "too many event listeners in this document")
        self.assertEqual(flood["before"] + flood["added"], 4096)

        # The window's own events, in physical pixels (the scale is 1 here).
        def heard(event):
            return [r["payload"] for r in self.desktop.reports("builtin") if r["event"] == event]

        self.desktop.x(["xdotool", "windowsize", "--sync", str(window), "900", "640"])
        try:
            wait_until(lambda: {"width": 900, "height": 640} in heard("cvn://resize"), what="cvn://resize to 900 by 640")
        except AssertionError as e:
            raise AssertionError(f"{e}; the page heard {self.desktop.reports('builtin')}") from None
        self.desktop.x(["xdotool", "windowmove", "--sync", str(window), "130", "90"])
        info = self.desktop.window_info(window)
        try:
            wait_until(lambda: {"x": info["x"], "y": info["y"]} in heard("cvn://move"),
                       what=f"cvn://move to {info['x']},{info['y']}")
        except AssertionError as e:
            raise AssertionError(f"{e}; the page heard {heard('cvn://move')}") from None


if __name__ == "__main__":
    unittest.main()
