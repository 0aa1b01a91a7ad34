"""Channels in the real web view, driven by the test build's streaming command from the service's
/__test/ pages: messages delivered in index order, data past the script limits fetched once and by
the document it was sent to alone, a throwing handler and a lost message that stop nothing, a page
on postMessage that gets large messages all the same, and a reloaded page that gets none of the old
document's."""

import unittest

from webview_helpers import WebViewTest

NOT_FOUND = {"error": "data not found"}


def text(size):
    """How the page shows a JSON string of `size` bytes from the test command."""
    return {"text": size - 2, "intact": True}


def raw(size):
    return {"bytes": size, "intact": True}


class Channels(WebViewTest):
    def test_order_limits_fetches_and_failures(self):
        self.start_on("channels-start.html")
        # The service's own page is refused the test commands; the /__test/ page gets them.
        refused = self.report("channels-refused", timeout=60)
        self.assertFalse(refused["missing"], "the page has no bridge")
        self.assertEqual(refused["refused"], {"error": "Command plugin:cvn_test|stream not allowed by ACL"})
        seen = self.report("channels", timeout=90)
        self.assertNotIn("failure", seen, seen.get("failure"))
        self.assertNotIn("missing", seen)
        results = seen["results"]

        for name in ("order", "fetchedFirst", "threaded", "limits", "throwing", "lost"):
            with self.subTest(stream=name):
                self.assertTrue(results[name]["ended"], "the end marker never let the channel go")
                self.assertFalse(results[name]["registered"])
        self.assertEqual(results["order"]["seen"], ["a", "b", "c"])
        self.assertEqual(results["order"]["answer"], {"ok": {"held": []}})

        # The 10 000-byte message waited in the store (not written into its script), arrived first,
        # and its fetch took it out: fetching it again finds nothing.
        fetched = results["fetchedFirst"]
        self.assertEqual(len(fetched["answer"]["ok"]["held"]), 1, fetched["answer"])
        self.assertEqual(fetched["seen"], [text(10000), "b", {"c": [1]}])
        self.assertEqual(results["fetchedAgain"], NOT_FOUND)
        self.assertEqual(results["heldAfter"], {"ok": {"bytes": 0, "ids": []}})

        self.assertEqual(results["threaded"]["seen"],
                         [text(10000) if i == 100 else raw(5000) if i == 200 else i for i in range(300)])

        limits = results["limits"]
        self.assertEqual(len(limits["answer"]["ok"]["held"]), 2, "8192 bytes of JSON and 1024 raw are fetched")
        self.assertEqual(limits["seen"], [text(8191), text(8192), raw(1023), raw(1024)])

        self.assertEqual(results["throwing"]["seen"], [1, text(9000), 3])
        # Thrown again on its own, so the page still sees it fail (muted, as from the bridge's script).
        self.assertEqual(len(results["uncaught"]), 1, results["uncaught"])

        self.assertEqual(results["lost"]["seen"], ["a", "c"])
        self.assertIn("data not found", results["lostErrors"])

        # Frames inside the page, of its origin or an opaque one, by either transport: not theirs.
        frames = results["frames"]
        self.assertEqual(frames["sameOrigin"]["result"], NOT_FOUND)
        self.assertEqual(frames["foreign"]["origin"], "null")
        self.assertEqual(frames["foreign"]["viaScheme"], {"error": "Origin header is not a valid URL"})
        self.assertEqual(frames["foreign"]["viaMessage"], NOT_FOUND)
        # A sandboxed test page of the service: its URL is under /__test/, its origin is opaque.
        sandboxed = frames["sandboxed"]
        self.assertEqual(sandboxed["origin"], "null")
        self.assertEqual(sandboxed["heldViaScheme"], {"error": "Origin header is not a valid URL"})
        self.assertEqual(sandboxed["heldViaMessage"], {"error": "Command plugin:cvn_test|held not allowed by ACL"})
        self.assertEqual(sandboxed["viaScheme"], {"error": "Origin header is not a valid URL"})
        self.assertEqual(sandboxed["viaMessage"], NOT_FOUND)
        # ... and their attempts did not spend it: the page gets it, once.
        self.assertEqual(results["stashedByThePage"], {"ok": text(20000)})
        self.assertEqual(results["stashedAgain"], NOT_FOUND)
        self.assertEqual(results["neverStored"], NOT_FOUND)
        self.assertEqual(results["noHeader"], {"error": "missing channel id header"})
        self.assertEqual(results["heldAtEnd"], {"ok": {"bytes": 0, "ids": []}})



class BlockedScheme(WebViewTest):
    def test_large_messages_arrive_inline(self):
        self.start_on("channels-csp.html", as_test_page=True)
        seen = self.report("channels-csp", timeout=60)
        self.assertNotIn("failure", seen, seen.get("failure"))
        results = seen["results"]
        self.assertEqual(results["pageFetch"], "blocked", "the policy is not in force")
        self.assertEqual(results["switched"], {"ok": {"bytes": 0, "ids": []}})
        # Nothing waited in the store: each message came written into its script.
        self.assertEqual(results["answer"], {"ok": {"held": []}})
        self.assertTrue(results["ended"])
        self.assertEqual(results["seen"], [text(100000), raw(100000), "after"])
        self.assertEqual(results["held"], {"ok": {"bytes": 0, "ids": []}})


class Reload(WebViewTest):
    def test_the_next_document_gets_nothing_of_the_old_ones(self):
        self.start_on("channels-reload.html", as_test_page=True)
        seen = self.report("channels-reload", timeout=60)
        self.assertNotIn("failure", seen, seen.get("failure"))
        # The old document's data is still held, but not for this one.
        self.assertEqual(seen["heldAtStart"], {"ok": {"bytes": 20000, "ids": []}})
        # Both held streams went out; only this document's own arrived.
        self.assertEqual(seen["flushed"], {"ok": 2})
        self.assertTrue(seen["ownEnded"])
        self.assertEqual(seen["own"], ["mine", text(30000)])
        self.assertEqual(seen["oldSeen"], [], "a message of the old document was run in the new one")
        # Its streamed data went when the send found the document gone, the rest at this document's
        # first fetch; asking for it by its identifier finds nothing.
        self.assertEqual(seen["fetchOld"], NOT_FOUND)
        self.assertEqual(seen["heldAfter"], {"ok": {"bytes": 0, "ids": []}})


if __name__ == "__main__":
    unittest.main()
