"""Frames flood the bridge: with large request bodies from a frame of the service, and, each in
turn, with big posted messages from a sandboxed frame, big bodies and wrong-key requests from a frame
of another origin, and ever new command paths and big granted payloads from the page. The window
keeps answering a hand-off from another launch, the program's memory and its standard error stay
bounded, and every call ends, answered or refused with a clear text."""

import os
import ssl
import threading
import time
import unittest

from harness import CERT_DIR, SERVICE_PORT
from single_instance_helpers import KIND_UNKNOWN, SOCKET_NAME, exchange, frame
from webview_helpers import WebViewTest, demo_server

ANSWERED_TEXT = "command notify expected a value for key options but the IPC call used a bytes payload"
BUSY_TEXT = "too many request bodies in flight: the limit is 256 MiB at once per web view"
MIB = 1 << 20
# The frame sends 24 bodies of 64 MiB at once, 1.5 GiB in all.
SENT = 24
SENT_BYTES = SENT * 64 * MIB
# The bodies being read for one view, which the program holds besides the engine's.
BODY_BUDGET = 256 * MIB
MARGIN = 256 * MIB


def resident_bytes(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


NOT_ALLOWED = "Command plugin:notification|notify not allowed by ACL"
# Another origin of the service's host: the engine trusts the service's certificate host-wide.
FOREIGN_PORT = SERVICE_PORT + 1
# A hand-off with nothing in it, which the window answers from its main loop: its round trip tells
# whether that loop keeps answering.
PROBE = frame(KIND_UNKNOWN, b"/\0x")
# Hand-offs come back within this while a frame floods the bridge, as a rule (most take under 1 ms,
# the slowest of each flood 5-60 ms, on two cores too). On two busy cores one of a flood of small
# requests now and then takes 0.25-0.9 s while the program's main loop sleeps in its poll, waiting
# for it: that time goes to the processes around it (the flooding page's, this test's). So all but
# the slowest of a flood are held to the tighter bound, and the slowest only to one far below a
# stalled loop.
# The sanitizers make the program's own work several times slower; the bounds grow with it.
SLOWER = 4 if os.environ.get("CVN_SANITIZED") else 1
ROUND_TRIP = 0.05 * SLOWER
LONGER_ROUND_TRIP = 0.5 * SLOWER
LONGEST_ROUND_TRIP = 2.0 * SLOWER
# Enough requests that the attack ran: big granted payloads take a sanitized build longer each.
LEAST_SENT = 10 // SLOWER
WRONG_KEY_LINES_SHOWN = 5

# Floods of the bridge from a frame, each for a few seconds: where they come from, what their calls
# may end with (a prefix of each text), and what they may make the program hold beyond where it
# started. A 30 MB message parsed whole took over 1 GB; a body or message read before the gate
# refuses it would be held by the hundred MiB; a remembered command path would grow without end.
# The service's own page may send big payloads, which are read away from the main loop: read on it,
# they held it for up to 110 ms at a time.
ATTACKS = {
    "messages": ("sandboxed", (NOT_ALLOWED,), 512 * MIB),
    "bodies": ("foreign", (NOT_ALLOWED,), 384 * MIB),
    "wrongKey": ("foreign", (), 128 * MIB),
    "commands": ("page", ("Command plugin:notification|xxxx",), 128 * MIB),
    "granted": ("page", ("invalid args `options` for command `notify`: a notification is at most 65536 bytes of JSON",),
                512 * MIB),
}


class ForeignOrigin:
    """The demo service again, on another port: pages of an origin that is not the service's."""

    def __init__(self):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(CERT_DIR, "localhost.pem"), os.path.join(CERT_DIR, "localhost-key.pem"))
        class Handler(demo_server.Handler):
            store = demo_server.Store()

        self.servers, _ = demo_server.open_servers(["127.0.0.1", "::1"], FOREIGN_PORT, context, Handler,
                                                   required=False)
        self.threads = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
                        for s in self.servers]
        for thread in self.threads:
            thread.start()

    def close(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()


class Flood(WebViewTest):
    def test_frames_flooding_the_bridge_leave_the_window_answering(self):
        foreign = ForeignOrigin()
        self.addCleanup(foreign.close)
        attacks = ",".join(f"{attack}:{source}" for attack, (source, _, _) in ATTACKS.items())
        app, _ = self.start_on(f"bridge-flood-attacks.html?attacks={attacks}&port={FOREIGN_PORT}", as_test_page=True)
        # What an attack wrote starts where the one before ended: it may begin before its report comes.
        self.stderr_before = 0
        for attack, (_, outcomes, bound) in ATTACKS.items():
            with self.subTest(attack=attack):
                self.flood(app, attack, outcomes, bound)

    def flood(self, app, attack, outcomes, bound):
        self.report("flood-started-" + attack, timeout=60)
        socket_path = os.path.join(self.desktop.env["XDG_RUNTIME_DIR"], SOCKET_NAME)
        baseline = resident_bytes(app.pid)
        peak = [baseline]
        trips = []
        done = threading.Event()

        def watch():
            while not done.is_set() and app.running():
                peak[0] = max(peak[0], resident_bytes(app.pid))
                time.sleep(0.02)

        def probe():
            while not done.wait(0.25):
                started = time.monotonic()
                answer = exchange(socket_path, PROBE, timeout=10)
                trips.append((time.monotonic() - started, answer))

        threads = [threading.Thread(target=watch, daemon=True), threading.Thread(target=probe, daemon=True)]
        for thread in threads:
            thread.start()
        try:
            seen = self.report("flood-done-" + attack, timeout=90)
        finally:
            done.set()
            for thread in threads:
                thread.join()
        whole = app.stderr()
        stderr = whole[self.stderr_before:]
        self.stderr_before = len(whole)
        times = sorted(trip for trip, _ in trips)
        slowest = times[-1]
        print(f"{attack}: {seen['sent']} sent, {seen['counts']}, peak {(peak[0] - baseline) / MIB:.0f} MiB over "
              f"{baseline / MIB:.0f} MiB, {len(trips)} hand-offs, slowest {slowest * 1000:.0f} ms, "
              f"{len(stderr)} bytes on stderr; hand-offs in ms: {[round(t * 1000) for t in times]}")
        self.assertGreater(seen["sent"], LEAST_SENT)
        for text in seen["counts"]:
            self.assertTrue(any(text.startswith(prefix) for prefix in outcomes), (text, seen["counts"]))
        self.assertGreater(len(trips), 10)
        self.assertEqual({answer for _, answer in trips}, {1})
        self.assertLess(times[len(times) // 2], ROUND_TRIP, f"the main loop kept the hand-offs waiting: {times}")
        self.assertLess(times[-2], LONGER_ROUND_TRIP, f"the main loop stood still while the frame flooded it: {times}")
        self.assertLess(slowest, LONGEST_ROUND_TRIP, "the main loop stood still while the frame flooded it")
        if not os.environ.get("CVN_SANITIZED"):
            self.assertLess(peak[0] - baseline, bound)
        # The first few drops are named, then only a count at each power of ten.
        dropped = [line for line in stderr.splitlines() if "dropped" in line]
        self.assertLessEqual(len(dropped), WRONG_KEY_LINES_SHOWN + len(str(seen["sent"])), dropped)
        self.assertLess(len(stderr), 64 * 1024)
        if attack == "wrongKey":
            self.assertGreaterEqual(len(dropped), WRONG_KEY_LINES_SHOWN + len(str(seen["sent"])) - 2, dropped)
            self.assertTrue(all(len(line) < 300 for line in dropped), dropped)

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
        # at once, so the peak stays under what the page sent plus that budget, and what the heap and
        # the engine move around besides, a few MiB from run to run: hence the margin. Were the bodies
        # read beyond the budget, every one would be in flight at once, held by the engine and by the
        # program both, some 3 GiB. The sanitizers' allocator keeps freed memory for a while; the
        # bound is for the plain build.
        if not os.environ.get("CVN_SANITIZED"):
            self.assertLess(peak[0] - baseline, SENT_BYTES + BODY_BUDGET + MARGIN,
                            "the flood's bodies were held beyond the engine's copies and the budget")
        # Under the sanitizers every copy of a flood body is instrumented; a small call that waited
        # behind the whole flood would still take far longer than four times the plain bound.
        self.assertLess(seen["slowest"], 12000 if os.environ.get("CVN_SANITIZED") else 3000,
                        "a small call waited behind the flood")
        self.assertGreater(seen["calls"], 0)


if __name__ == "__main__":
    unittest.main()
