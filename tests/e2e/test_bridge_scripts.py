"""The page scripts the program makes, in JavaScript realms of their own (the page's world and the
bridge's own world) with a fake engine around them: payload encoding, the scheme transport and its
one-time switch to postMessage, a first call going out at once, the members' protection and
the secrecy of the invoke key. What depends on the engine itself (its worlds, frames, events and
origins) is tested in the real web view (test_bridge_attacks)."""

import json
import shutil
import unittest

from bridge_helpers import run_page_scripts

KEY = "Kx.9+abc=^!/*?&<>()["


class BridgeScripts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not shutil.which("node"):
            raise AssertionError("node is missing: scripts/deps/bridge.txt installs it")
        cls.seen = run_page_scripts(KEY)

    def test_scheme_request_carries_json_with_the_replacements_and_the_key(self):
        seen = self.seen["json"]
        self.assertEqual(seen["result"], {"value": {"a": 1}})
        fetch = seen["fetch"]
        self.assertEqual((fetch["url"], fetch["method"]), ("ipc://localhost/plugin%3Ax%7Cy", "POST"))
        headers = fetch["headers"]  # as the engine's Headers hold them, in lower case
        self.assertEqual(headers["content-type"], "application/json")
        self.assertEqual(headers["x-extra"], "e")
        self.assertEqual(headers["cvn-invoke-key"], KEY, "the caller cannot override the key")
        self.assertEqual(headers["cvn-frame"], "top")
        self.assertRegex(headers["cvn-callback"], r"^\d+$")
        self.assertRegex(headers["cvn-error"], r"^\d+$")
        self.assertEqual(json.loads(fetch["body"]), {"m": {"k": 1}, "u": [1, 2], "b": [0, 0], "s": "S"})
        self.assertEqual(seen["callbacksLeft"], 0, "both once-callbacks are gone after the answer")

    def test_buffers_views_and_arrays_travel_as_raw_bytes(self):
        self.assertEqual(self.seen["bytes"], [
            {"type": "application/octet-stream", "body": [1, 2, 3]},
            {"type": "application/octet-stream", "body": [2, 0, 3, 0]},  # only the view's own bytes
            {"type": "application/octet-stream", "body": [7, 8]},
        ])

    def test_an_http_error_rejects_with_its_text_and_keeps_the_scheme(self):
        seen = self.seen["httpError"]
        self.assertEqual(seen["first"], {"error": "missing Origin header"})
        self.assertEqual(seen["second"], {"error": "missing Origin header"})
        self.assertEqual((seen["fetches"], seen["posted"], seen["console"]), (2, 0, []))

    def test_a_frame_inside_the_page_is_named_so_by_the_bridge_world_alone(self):
        self.assertEqual(self.seen["innerFrame"], {"fetched": "inner", "posted": ["inner", "inner"]})

    def test_a_network_failure_switches_to_post_message_once(self):
        seen = self.seen["fallback"]
        self.assertEqual(len([c for c in seen["console"] if c[0] == "warn"]), 1)
        first, second = seen["messages"]
        self.assertEqual(first["cmd"], "plugin:a|b")
        self.assertEqual(first["payload"], {"n": 1})
        self.assertEqual(first["__cvnInvokeKey"], KEY, "added by the bridge's own world")
        self.assertIs(first["options"]["customProtocolIpcBlocked"], True)
        self.assertEqual(seen["source"], ["https://localhost:8443", "https://localhost:8443/mail", "top"])
        self.assertEqual(seen["results"], [{"value": {"done": True}}, {"error": "Command c not found"}])
        # The later call goes straight to postMessage.
        self.assertEqual((seen["fetches"], seen["posted"]), (2, 3))
        self.assertEqual(seen["later"]["cmd"], "plugin:a|later")

    def test_a_first_call_goes_out_at_once(self):
        self.assertEqual(self.seen["queue"], {"atOnce": 1, "same": True, "result": {"value": "delivered"}})

    def test_page_hooks_never_see_the_key(self):
        self.assertEqual(self.seen["secrecy"], {"leaked": False, "posted": 1})

    def test_members_are_fixed_and_callbacks_behave(self):
        members = self.seen["members"]
        self.assertTrue(members["locked"])
        self.assertTrue(members["unchanged"])
        self.assertEqual(members["pattern"], "brownfield")
        self.assertEqual(members["fileSrc"], ["asset://localhost/%2Fhome%2Fa%20b%2Fc.png", "cvn://localhost/x"])
        # once: 1 call; kept: 2 calls (+20); then unregistered. Unknown ids only warn.
        self.assertEqual(self.seen["callbacks"], {"once": 21, "warnings": 2})

    def test_public_api_wraps_the_bridge(self):
        api = self.seen["api"]
        self.assertEqual(api["keys"], ["invoke", "transformCallback", "Channel", "PluginListener", "addPluginListener",
                                       "convertFileSrc", "listen", "once", "emit", "emitTo"])
        self.assertEqual(json.loads(api["channelPayload"]), {"on": f"__CHANNEL__:{api['id']}"})
        self.assertEqual(api["seen"], ["a", "b", "c"], "channel messages in index order")
        self.assertFalse(api["registeredAfterEnd"])
        self.assertEqual(api["listen"]["url"], "ipc://localhost/plugin%3Aevent%7Clisten")
        self.assertEqual(api["listen"]["body"]["target"], {"kind": "Any"})

    def test_notification_permission_is_granted_once_the_document_start_turn_is_over(self):
        # Settled without asking the native side.
        self.assertEqual(self.seen["permission"], {"sameTurn": "default", "later": "granted",
                                                   "enumerable": ["permission"], "fetches": 0})


if __name__ == "__main__":
    unittest.main()
