"""The page bridge in the real web view: the gate's decisions from the service's page, a frame of
another origin, the postMessage fallback under a content security policy, raw bytes and Maps,
and the wrong-key request that is never answered."""

import unittest

from harness import SERVICE
from webview_helpers import WebViewTest

# What the web view's stand-in answers while the application hands it no bridge.
STAND_IN = "the command bridge is not available"


def fail_without_bridge(test, report):
    if report.get("missing") or STAND_IN in str(report):
        test.fail("the page has no working bridge")

NOTIFICATION = ["batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
                "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
                "register_action_types", "register_listener", "remove_active", "remove_listener",
                "request_permission", "show"]
IMPLEMENTED = {"is_permission_granted", "notify", "register_action_types", "register_listener", "remove_active",
               "remove_listener", "request_permission"}


class ServicePage(WebViewTest):
    def test_the_gate_from_the_service_page_and_from_a_foreign_frame(self):
        app, _ = self.start_on("bridge-calls.html")
        seen = self.desktop.wait_report("bridge-results", timeout=60)[0]
        fail_without_bridge(self, seen)
        results = seen["results"]

        granted = [f"plugin:notification|{name}" for name in NOTIFICATION]
        granted += ["plugin:opener|open_url", "plugin:opener|reveal_item_in_dir"]
        self.assertEqual(len(granted), 19)
        for command in granted:
            error = results[command].get("error", "")
            self.assertNotIn("not allowed by ACL", error, command)
            name = command.split("|")[1]
            if command.startswith("plugin:notification|") and name not in IMPLEMENTED:
                self.assertEqual(error, f"Command {name} not found")
        self.assertEqual(results["plugin:notification|notify"],
                         {"error": "command notify missing required key options"})

        for command in ["plugin:window|show", "plugin:event|listen", "plugin:opener|open_path", "do_something"]:
            self.assertEqual(results[command], {"error": f"Command {command} not allowed by ACL"})
        self.assertEqual(results["listen"], {"error": "Command plugin:event|listen not allowed by ACL"})
        self.assertEqual(results["plugin:nosuch|x"], {"error": "Command plugin:nosuch|x not allowed by ACL"})

        # An ArrayBuffer arrives as raw bytes; a Map as an object that holds its entries.
        self.assertEqual(results["bytes"], {"error": "command notify expected a value for key options but the "
                                                     "IPC call used a bytes payload"})
        self.assertEqual(results["map"], {"ok": None})

        self.assertEqual(results["plainText"], {"status": 500, "text": "content type text/plain is not implemented"})

        self.assertEqual(results["wrongKey"], "pending")
        lines = [line for line in app.stderr().splitlines() if "dropped bridge request" in line]
        self.assertEqual(len(lines), 1, lines)
        self.assertIn('"plugin:notification|notify"', lines[0])
        self.assertIn(SERVICE, lines[0])

        # The frame's opaque origin is refused: as "null" on the scheme, as its data: URL on postMessage.
        frame = self.desktop.wait_report("bridge-frame")[0]
        self.assertIn(frame["result"].get("error"), ["Origin header is not a valid URL",
                                                     "Command plugin:notification|is_permission_granted not allowed by ACL"])


class BlockedScheme(WebViewTest):
    def test_answers_come_through_post_message_after_one_warning(self):
        self.start_on("bridge-csp.html")
        seen = self.desktop.wait_report("bridge-csp", timeout=60)[0]
        fail_without_bridge(self, seen)
        # The page's policy binds the page's scripts, not the bridge's own world, which sends the
        # scheme requests; a request that fails to go out switches the document to postMessage.
        self.assertEqual(seen["results"], [
            {"error": "Command show not found"},
            {"error": "Command plugin:window|show not allowed by ACL"},
            {"ok": None},
            {"error": "Command show not found"},
            {"error": "Command plugin:window|show not allowed by ACL"},
        ])
        self.assertEqual(len(seen["warnings"]), 1, seen["warnings"])
        self.assertIn("postMessage", seen["warnings"][0])
        self.assertEqual(seen["overheard"], [], "page listeners saw bridge messages")


if __name__ == "__main__":
    unittest.main()
