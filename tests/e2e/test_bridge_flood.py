"""A frame floods the bridge with large request bodies: the window keeps answering, the program's
memory stays bounded, and every call ends, answered or refused with a clear text."""

import os
import threading
import time
import unittest

from webview_helpers import WebViewTest

ANSWERED_TEXT = "command notify expected a value for key options but the IPC call used a bytes payload"
BUSY_TEXT = "too many request bodies in flight: the limit is 256 MiB at once per web view"
MIB = 1 << 20
# The frame sends 24 bodies of 64 MiB at once, 1.5 GiB in all.
SENT = 24
SENT_BYTES = SENT * 64 * MIB
# The bodies being read for one view, which the program holds besides the engine's.
BODY_BUDGET = 256 * MIB


def resident_bytes(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


class Flood(WebViewTest):
    def test_large_bodies_from_a_frame(self):
        app, _ = self.start_on("bridge-flood.html")
        self.report("bridge-flood-started", timeout=60)
        baseline = resident_bytes(app.pid)
        peak = [baseline]
        done = threading.Event()

        def sample():
            while not done.is_set() and app.running():
                peak[0] = max(peak[0], resident_bytes(app.pid))
                time.sleep(0.02)

        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        try:
            seen = self.report("bridge-flood", timeout=120)
        finally:
            done.set()
            sampler.join()

        counts = seen["counts"]
        print(f"flood: {counts}, peak {peak[0] / MIB:.0f} MiB over a {baseline / MIB:.0f} MiB start, "
              f"{seen['calls']} calls beside it, slowest {seen['slowest']:.0f} ms")
        # Every call ends: answered (the command refuses raw bytes), or refused while others are read.
        self.assertEqual(sum(counts.values()), SENT)
        self.assertEqual(set(counts) - {ANSWERED_TEXT, BUSY_TEXT}, set(), counts)
        self.assertGreater(counts.get(ANSWERED_TEXT, 0), 0, counts)
        # The engine keeps its own copy of each body it has handed over until that request is answered,
        # and how many it has at once depends on how fast the web process sends them: 0.2 to 1.2 GiB
        # of the 1.5 GiB here. Beyond those, the program holds only the bodies its budget lets it read
        # at once, so the peak stays under what the page sent plus that budget. The sanitizers'
        # allocator keeps freed memory for a while; the bound is for the plain build.
        if not os.environ.get("CVN_SANITIZED"):
            self.assertLess(peak[0] - baseline, SENT_BYTES + BODY_BUDGET,
                            "the flood's bodies were held beyond the engine's copies and the budget")
        # Under the sanitizers every copy of a flood body is instrumented; a small call that waited
        # behind the whole flood would still take far longer than four times the plain bound.
        self.assertLess(seen["slowest"], 12000 if os.environ.get("CVN_SANITIZED") else 3000,
                        "a small call waited behind the flood")
        self.assertGreater(seen["calls"], 0)


if __name__ == "__main__":
    unittest.main()
