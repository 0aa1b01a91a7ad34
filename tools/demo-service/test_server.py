#!/usr/bin/env python3
"""Checks of the demo service over real HTTPS: python3 tools/demo-service/test_server.py"""

import http.client
import json
import os
import runpy
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import types
import unittest
from pathlib import Path

SERVER = Path(__file__).resolve().parent / "server.py"


def make_certificates(folder):
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)
    (folder / "ext").write_text("basicConstraints=CA:FALSE\n"
                                "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=test CA",
            "-keyout", "ca-key.pem", "-out", "ca.pem",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
            "-keyout", "key.pem", "-out", "csr.pem")
    openssl("x509", "-req", "-in", "csr.pem", "-CA", "ca.pem", "-CAkey", "ca-key.pem",
            "-CAcreateserial", "-days", "2", "-extfile", "ext", "-out", "cert.pem")


def ipv6_loopback_available():
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
            s.bind(("::1", 0))
        return True
    except OSError:
        return False


def load_server_module():
    """The demo service's own functions, for what they compute without serving."""
    return types.SimpleNamespace(**runpy.run_path(str(SERVER)))


class Service:
    def __init__(self, certs, *extra):
        self.proc = subprocess.Popen(
            [sys.executable, str(SERVER), "--port", "0", "--cert", str(certs / "cert.pem"),
             "--key", str(certs / "key.pem"), *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.ready_line = self.proc.stdout.readline()
        if not self.ready_line.startswith("ready https://localhost:"):
            self.stop()
            raise AssertionError(f"no ready line: {self.ready_line!r} {self.proc.stderr.read()!r}")
        self.port = int(self.ready_line.rsplit(":", 1)[1])
        self.context = ssl.create_default_context(cafile=str(certs / "ca.pem"))

    def request(self, method, path, body=None, headers=None, host="localhost"):
        conn = http.client.HTTPSConnection(host, self.port, context=self.context, timeout=10)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            response = conn.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            conn.close()

    def json(self, path):
        status, _, body = self.request("GET", path)
        assert status == 200, status
        return json.loads(body)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise
        finally:
            self.proc.stdout.close()
            self.proc.stderr.close()


class DemoServiceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.certs = Path(cls.tmp.name)
        make_certificates(cls.certs)
        cls.service = Service(cls.certs)

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls.tmp.cleanup()

    def setUp(self):
        self.service.request("DELETE", "/__reports")
        self.service.request("DELETE", "/__requests")

    def test_serves_on_both_loopback_families(self):
        hosts = ["127.0.0.1"] + (["::1"] if ipv6_loopback_available() else [])
        for host in hosts:
            with self.subTest(host=host):
                status, headers, body = self.service.request("GET", "/mail", host=host)
                self.assertEqual(status, 200)
                self.assertEqual(headers["Content-Type"], "text/html; charset=utf-8")
                self.assertIn(b"demo@corvinelle.example", body)

    def test_session_cookie_is_issued_once_and_logged(self):
        _, headers, _ = self.service.request("GET", "/mail")
        cookie = headers["Set-Cookie"]
        name_value, attributes = cookie.split("; ", 1)
        self.assertEqual(attributes, "Path=/; Secure; HttpOnly; SameSite=Lax; Max-Age=31536000")
        name, session = name_value.split("=", 1)
        self.assertEqual(name, "cvn_session")
        self.assertGreaterEqual(len(session), 16)

        _, headers, _ = self.service.request("GET", "/mail?nocompose=1",
                                             headers={"Cookie": f"other=1; cvn_session={session}"})
        self.assertNotIn("Set-Cookie", headers)

        log = self.service.json("/__requests")
        self.assertEqual([(e["path"], e["query"], e["session"], e["newSession"]) for e in log],
                         [("/mail", "", session, True), ("/mail", "nocompose=1", session, False)])

    def test_downloads_suggest_the_name_given_and_can_break_off(self):
        status, headers, body = self.service.request("GET", "/download?name=..%2F.x%0A%22y&id=7")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Disposition"], "attachment; filename*=UTF-8''..%2F.x%0A%22y")
        self.assertEqual(body, b"download 7\n" * 64)

        conn = http.client.HTTPSConnection("127.0.0.1", self.service.port, context=self.service.context, timeout=10)
        try:
            conn.request("GET", "/download?name=x&id=8&fail=1")
            response = conn.getresponse()
            self.assertEqual(int(response.getheader("Content-Length")), 100 * len(b"download 8\n" * 64))
            with self.assertRaises((http.client.IncompleteRead, ConnectionResetError)):
                response.read()
        finally:
            conn.close()

    def test_reports_are_kept_in_order_and_filtered_by_kind(self):
        before = time.time()
        for body in ('{"kind": "loaded", "href": "https://localhost/mail"}',
                     '{"kind": "cvn:compose", "n": 1}', '{"kind": "loaded", "href": "x"}'):
            status, headers, _ = self.service.request("POST", "/__report", body,
                                                      {"Origin": "cvn://localhost"})
            self.assertEqual(status, 204)
            self.assertEqual(headers["Access-Control-Allow-Origin"], "*")

        everything = self.service.json("/__reports")
        self.assertEqual([r["kind"] for r in everything], ["loaded", "cvn:compose", "loaded"])
        self.assertEqual(everything[1]["n"], 1)
        times = [r["serverTime"] for r in everything]
        self.assertEqual(times, sorted(times))
        self.assertGreaterEqual(times[0], before)
        self.assertEqual([r["href"] for r in self.service.json("/__reports?kind=loaded")],
                         ["https://localhost/mail", "x"])
        self.assertEqual(self.service.json("/__reports?kind=cvn%3Acompose")[0]["n"], 1)

        self.assertEqual(self.service.request("DELETE", "/__reports")[0], 204)
        self.assertEqual(self.service.json("/__reports"), [])
        # Control endpoints never show up in the request log.
        self.assertEqual(self.service.json("/__requests"), [])

    def test_bad_reports_are_refused_and_store_nothing(self):
        for body in (b"", b"not json", b"[]", b'"loaded"', b'{"href": "x"}', b'{"kind": 3}',
                     b'\xff{"kind": "x"}'):
            with self.subTest(body=body):
                self.assertEqual(self.service.request("POST", "/__report", body)[0], 400)
        # Refused from the header alone, before any of the body is read.
        conn = http.client.HTTPSConnection("localhost", self.service.port,
                                           context=self.service.context, timeout=10)
        try:
            conn.putrequest("POST", "/__report")
            conn.putheader("Content-Length", str((1 << 20) + 1))
            conn.endheaders()
            self.assertEqual(conn.getresponse().status, 413)
        finally:
            conn.close()
        self.assertEqual(self.service.json("/__reports"), [])

    def test_preflight_allows_any_origin_and_asked_headers(self):
        status, headers, _ = self.service.request("OPTIONS", "/__report", headers={
            "Origin": "cvn://localhost", "Access-Control-Request-Method": "POST",
            "Access-Control-Request-Headers": "content-type"})
        self.assertEqual(status, 204)
        self.assertEqual(headers["Access-Control-Allow-Origin"], "*")
        self.assertIn("POST", headers["Access-Control-Allow-Methods"])
        self.assertEqual(headers["Access-Control-Allow-Headers"], "content-type")

    def test_files_are_served_only_from_their_folders(self):
        cases = [
            ("/test/hello.html", 200, "text/html; charset=utf-8"),
            ("/test/download-link.js", 200, "text/javascript; charset=utf-8"),
            ("/test/bench-bridge.html", 200, "text/html; charset=utf-8"),
            ("/test/../../harness.py", 404, "text/html; charset=utf-8"),
            ("/static/mail.js", 200, "text/javascript; charset=utf-8"),
            ("/static/mail.css", 200, "text/css; charset=utf-8"),
            ("/test/../server.py", 404, "text/html; charset=utf-8"),
            ("/test/%2e%2e/server.py", 404, "text/html; charset=utf-8"),
            ("/test/..%2fserver.py", 404, "text/html; charset=utf-8"),
            ("/static/../test_server.py", 404, "text/html; charset=utf-8"),
            ("/test/%00hello.html", 404, "text/html; charset=utf-8"),
            ("/test/", 404, "text/html; charset=utf-8"),
            ("/", 404, "text/html; charset=utf-8"),
            ("/mail/extra", 404, "text/html; charset=utf-8"),
        ]
        for path, status, content_type in cases:
            with self.subTest(path=path):
                got_status, headers, _ = self.service.request("GET", path)
                self.assertEqual((got_status, headers["Content-Type"]), (status, content_type))
        self.assertEqual([e["path"] for e in self.service.json("/__requests")],
                         [path for path, _, _ in cases])
        # Wherever a test keeps it, a page named so is a sandboxed document.
        _, headers, _ = self.service.request("GET", "/test/channels-frame.sandboxed.html")
        self.assertEqual(headers.get("Content-Security-Policy"), "sandbox allow-scripts")

    def test_handshakes_are_counted_also_when_the_client_refuses_the_certificate(self):
        before = self.service.json("/__handshakes")
        untrusting = ssl.create_default_context()  # the system's authorities: not the test's
        with socket.create_connection(("127.0.0.1", self.service.port)) as raw:
            with self.assertRaises(ssl.SSLCertVerificationError):
                untrusting.wrap_socket(raw, server_hostname="localhost")
        # The server's side of the handshake ends in a thread of its own.
        deadline = time.monotonic() + 10
        while (after := self.service.json("/__handshakes"))["failed"] == before["failed"]:
            self.assertLess(time.monotonic(), deadline, "the refused handshake was not counted")
            time.sleep(0.05)
        # The refused one failed; those of the requests asking completed.
        self.assertEqual(after["failed"] - before["failed"], 1)
        self.assertGreaterEqual(after["completed"] - before["completed"], 1)

    def test_a_client_stuck_before_the_handshake_does_not_block_others(self):
        with socket.create_connection(("127.0.0.1", self.service.port)):
            status, _, _ = self.service.request("GET", "/test/hello.html", host="127.0.0.1")
        self.assertEqual(status, 200)


class PageFoldersTest(unittest.TestCase):
    def test_no_page_name_is_in_two_folders(self):
        # /test/<name> serves the first folder's file of that name: a second one would never be seen.
        server = load_server_module()
        folders = server.page_folders()
        self.assertGreater(len(folders), 1, "the end-to-end tests' page folders are missing")
        seen = {}
        for folder in folders:
            for page in folder.rglob("*"):
                if page.is_file():
                    name = page.relative_to(folder).as_posix()
                    self.assertNotIn(name, seen, f"{page} and {seen.get(name)}")
                    seen[name] = page


@unittest.skipIf(shutil.which("openssl") is None, "openssl is needed to make test certificates")
class LifecycleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.certs = Path(cls.tmp.name)
        make_certificates(cls.certs)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_stops_cleanly_and_quietly_on_signals(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                service = Service(self.certs)
                service.request("GET", "/mail")
                service.request("GET", "/nothing-here")
                service.proc.send_signal(sig)
                self.assertEqual(service.proc.wait(timeout=10), 0)
                self.assertEqual(service.proc.stdout.read(), "")
                self.assertEqual(service.proc.stderr.read(), "")
                service.stop()

    def test_refuses_to_start_when_the_port_is_taken(self):
        first = Service(self.certs, "--bind", "127.0.0.1")
        try:
            second = subprocess.run(
                [sys.executable, str(SERVER), "--port", str(first.port), "--bind", "127.0.0.1",
                 "--cert", str(self.certs / "cert.pem"), "--key", str(self.certs / "key.pem")],
                capture_output=True, text=True, timeout=10)
            self.assertNotEqual(second.returncode, 0)
            self.assertEqual(second.stdout, "")
            self.assertIn(f"cannot listen on [127.0.0.1]:{first.port}", second.stderr)
        finally:
            first.stop()

    def test_refuses_to_start_without_a_usable_certificate(self):
        missing = subprocess.run(
            [sys.executable, str(SERVER), "--port", "0", "--cert", os.devnull, "--key", os.devnull],
            capture_output=True, text=True, timeout=10)
        self.assertEqual(missing.returncode, 2)
        self.assertEqual(missing.stdout, "")
        self.assertIn("cannot load certificate/key", missing.stderr)


if __name__ == "__main__":
    unittest.main()
