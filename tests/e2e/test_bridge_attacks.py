"""The bridge as a hostile page, its frames and their parents see it, in the real web view: hooks on
globals and prototypes made before each call, on both transports; a parent listening on its frame's
first window; sandboxed documents; a frame of another origin aiming answers at the top page."""

import unittest

from webview_helpers import WebViewTest

NOT_FOUND = {"error": "Command show not found"}
NOT_ALLOWED = {"error": "Command plugin:notification|show not allowed by ACL"}
NOT_A_URL = {"error": "Origin header is not a valid URL"}
REFUSED_NAME = {"error": "TypeError: bridge header names must be strings"}

# Hook rows of the page (bridge-attacks.html) and how their call ends; every other row is answered.
CALLS = {
    "stringAndIteratorHeader": REFUSED_NAME,
    "iteratorHeaderOnObject": NOT_FOUND,  # a symbol-named member of a plain object is not a header
}

# What each frame's calls get: over the scheme, over the scheme with an Origin header of the caller's
# own, forced onto postMessage, and after the switch.
FRAMES = {
    "listened": (NOT_FOUND, NOT_FOUND, NOT_FOUND, NOT_FOUND),
    "sandboxed": (NOT_A_URL, NOT_A_URL, NOT_ALLOWED, NOT_ALLOWED),
    "cspSandboxed": (NOT_A_URL, NOT_A_URL, NOT_ALLOWED, NOT_ALLOWED),
}


class Attacks(WebViewTest):
    def test_no_hook_frame_or_parent_gets_the_key_or_another_documents_answers(self):
        app, _ = self.start_on("bridge-attacks.html")
        seen = self.report("bridge-attacks", timeout=90)
        self.assertNotIn("failure", seen, seen.get("failure"))
        results = seen["results"]

        for transport in ("scheme", "postMessage"):
            for name, row in results[transport].items():
                with self.subTest(transport=transport, hook=name):
                    self.assertFalse(row["leaked"], "a hook saw the invoke key's carrier")
                    self.assertEqual(row["result"], CALLS.get(name, NOT_FOUND))
            # The hooks did run: a table whose hooks saw nothing would prove nothing.
            self.assertTrue(any(row["sawSomething"] for row in results[transport].values()))
        self.assertEqual(results["forced"], NOT_FOUND)

        for name, expected in FRAMES.items():
            with self.subTest(frame=name):
                frame = results["frames"][name]
                self.assertEqual(tuple(frame[call] for call in ("scheme", "spoofed", "forced", "later")), expected)
        self.assertEqual(results["frames"]["sandboxed"]["origin"], "null")
        self.assertEqual(results["frames"]["cspSandboxed"]["origin"], "null")
        self.assertFalse(results["parentListener"]["leaked"])

        # The foreign frame's answer went to the foreign frame, not to the top page's callback.
        self.assertEqual(results["foreignAnswer"], [])

        # The bridge's key header is set over the caller's, not joined to it.
        self.assertEqual(results["ownKeyHeader"], NOT_FOUND)
        # The page's own request with two key headers is dropped, and its line names no key.
        lines = [line for line in app.stderr().splitlines() if "dropped bridge request" in line]
        self.assertEqual(len(lines), 1, lines)
        self.assertIn('"plugin:notification|show" from "https://localhost:8443"', lines[0])
        self.assertNotIn("AAAA", lines[0])
        self.assertNotIn("BBBB", lines[0])


if __name__ == "__main__":
    unittest.main()
