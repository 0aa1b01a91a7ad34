#!/usr/bin/env python3
"""A small HTTPS web mail service for the demo and the end-to-end tests.

  server.py --port 8443 --cert CERT.pem --key KEY.pem [--bind 127.0.0.1,::1]

Prints "ready https://localhost:<port>" once every address listens. Standard library only.

  GET  /mail              the mail page (?nocompose=1: without the cvn:compose listener)
  GET  /static/<file>     the mail page's assets
  GET  /test/<file>       any file under pages/, for tests that bring their own pages
                          (*.sandboxed.html with a sandboxing content security policy)
  GET  /download?name=N&id=I[&fail=1[&stall=S]]
                          a file download suggesting the name N, any text at all (so also a
                          hostile one), whose body names I; with fail=1 the connection is reset
                          part of the way through the body, after S seconds (1.5, at most 60)
  POST /__report          store {"kind": ..., ...} from a page (CORS open to any origin)
  GET  /__reports[?kind=] the stored reports, oldest first; DELETE clears them
  GET  /__requests        every request seen except /__ ones; DELETE clears them
  GET  /__handshakes      {"completed": n, "failed": m}: TLS handshakes, also those of clients that
                          refused this service's certificate and so sent no request
"""

import argparse
import errno
import http.cookies
import http.server
import json
import mimetypes
import secrets
import signal
import socket
import ssl
import struct
import sys
import threading
import time
import traceback
from pathlib import Path
from urllib.parse import parse_qs, quote, unquote, urlsplit

HERE = Path(__file__).resolve().parent
STATIC_DIR = HERE / "static"
PAGES_DIR = HERE / "pages"

SESSION_COOKIE = "cvn_session"
MAX_BODY = 1 << 20
DEFAULT_BIND = "127.0.0.1,::1"

NOT_FOUND_PAGE = (b"<!doctype html><meta charset=utf-8><title>Not found</title>"
                  b"<body style=\"background:#050507;color:#8a8a99;font:15px system-ui\">"
                  b"<p>Nothing here.</p>")

CORS_HEADERS = {
    "Access-Control-Allow-Origin": "*",
    "Access-Control-Allow-Methods": "GET, POST, DELETE, OPTIONS",
    "Access-Control-Max-Age": "600",
}


class Store:
    """Reports and the request log, shared by every handler thread."""

    def __init__(self):
        self._lock = threading.Lock()
        self._reports = []
        self._requests = []
        self._handshakes = {"completed": 0, "failed": 0}

    def add_report(self, report):
        with self._lock:
            self._reports.append(report)

    def reports(self, kind=None):
        with self._lock:
            return [r for r in self._reports if kind is None or r.get("kind") == kind]

    def clear_reports(self):
        with self._lock:
            self._reports.clear()

    def add_request(self, entry):
        with self._lock:
            self._requests.append(entry)

    def requests(self):
        with self._lock:
            return list(self._requests)

    def clear_requests(self):
        with self._lock:
            self._requests.clear()

    def add_handshake(self, completed):
        with self._lock:
            self._handshakes["completed" if completed else "failed"] += 1

    def handshakes(self):
        with self._lock:
            return dict(self._handshakes)


def resolve_under(base, relative):
    """The file `relative` names inside `base`, or None if it is missing or would leave `base`."""
    if not relative or "\0" in relative:
        return None
    try:
        candidate = (base / relative).resolve()
    except (OSError, ValueError):
        return None
    if not candidate.is_relative_to(base.resolve()) or not candidate.is_file():
        return None
    return candidate


def content_type_of(path):
    kind = mimetypes.guess_type(path.name)[0] or "application/octet-stream"
    if kind.startswith("text/") or kind in ("application/javascript", "application/json",
                                            "image/svg+xml"):
        kind += "; charset=utf-8"
    return kind


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "corvinelle-demo"
    # Idle keep-alive connections are dropped after this long so their threads end.
    timeout = 60

    store: Store  # set on the subclass made per run

    def version_string(self):
        return self.server_version

    def log_message(self, format, *args):  # noqa: A002 - the base class's signature
        pass

    # --- plumbing ---------------------------------------------------------------------------

    def _read_body(self):
        """The request body, or None after answering an error (the connection is then closed)."""
        if self.headers.get("Transfer-Encoding"):
            self._send(411, b"length required\n", "text/plain; charset=utf-8", close=True)
            return None
        try:
            length = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            length = -1
        if length < 0:
            self._send(400, b"bad Content-Length\n", "text/plain; charset=utf-8", close=True)
            return None
        if length > MAX_BODY:
            self._send(413, b"body too large\n", "text/plain; charset=utf-8", close=True)
            return None
        return self.rfile.read(length) if length else b""

    def _send(self, status, body=b"", content_type=None, headers=None, close=False):
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        if status != 204:
            self.send_header("Content-Length", str(len(body)))
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if self.command != "HEAD" and status != 204:
            self.wfile.write(body)

    def _send_json(self, value, status=200):
        body = json.dumps(value).encode()
        self._send(status, body, "application/json",
                   {**CORS_HEADERS, "Cache-Control": "no-store"})

    def _send_file(self, path, headers=None):
        self._send(200, path.read_bytes(), content_type_of(path),
                   {"Cache-Control": "no-cache", **(headers or {})})

    def _not_found(self):
        self._send(404, NOT_FOUND_PAGE, "text/html; charset=utf-8")

    def _session(self):
        cookies = http.cookies.SimpleCookie()
        try:
            cookies.load(self.headers.get("Cookie") or "")
        except http.cookies.CookieError:
            return None
        morsel = cookies.get(SESSION_COOKIE)
        return morsel.value if morsel else None

    # --- dispatch ---------------------------------------------------------------------------

    def _handle(self):
        url = urlsplit(self.path)
        path = unquote(url.path)
        query = parse_qs(url.query)
        if path.startswith("/__"):
            return self._handle_control(path, query)

        session = self._session()
        entry = {"method": self.command, "path": url.path, "query": url.query,
                 "time": time.time(), "session": session, "newSession": False}

        if self.command == "OPTIONS":
            self.store.add_request(entry)
            return self._preflight()
        if self.command not in ("GET", "HEAD"):
            self.store.add_request(entry)
            if self._read_body() is None:
                return
            return self._send(405, b"method not allowed\n", "text/plain; charset=utf-8",
                              {"Allow": "GET, HEAD, OPTIONS"})

        headers = {}
        if path == "/mail" and session is None:
            # A fresh profile gets a session; later runs of the app must bring it back.
            session = secrets.token_urlsafe(18)
            entry.update(session=session, newSession=True)
            headers["Set-Cookie"] = (f"{SESSION_COOKIE}={session}; Path=/; Secure; HttpOnly; "
                                     f"SameSite=Lax; Max-Age=31536000")
        self.store.add_request(entry)

        if path == "/mail":
            return self._send_file(STATIC_DIR / "mail.html", headers)
        if path == "/download":
            return self._send_download(query)
        if path.startswith("/static/"):
            found = resolve_under(STATIC_DIR, path[len("/static/"):])
        elif path.startswith("/test/"):
            found = resolve_under(PAGES_DIR, path[len("/test/"):])
        else:
            found = None
        if found is None:
            return self._not_found()
        # Test pages named *.sandboxed.html are served as a sandboxed document (an opaque origin).
        if found.name.endswith(".sandboxed.html"):
            return self._send_file(found, {"Content-Security-Policy": "sandbox allow-scripts"})
        return self._send_file(found)

    def _send_download(self, query):
        name = query.get("name", [""])[0]
        body = (f"download {query.get('id', [''])[0]}\n" * 64).encode()
        # The name exactly as given, whatever it holds, in the form that carries any character.
        headers = {"Content-Disposition": f"attachment; filename*=UTF-8''{quote(name, safe='')}",
                   "Cache-Control": "no-store"}
        if query.get("fail") != ["1"]:
            return self._send(200, body, "application/octet-stream", headers)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        for header, value in headers.items():
            self.send_header(header, value)
        # Part of the body, then the connection is reset: a plain close would let a lenient client
        # take what came for the whole.
        self.send_header("Content-Length", str(len(body) * 100))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        try:
            stall = min(max(float(query.get("stall", ["1.5"])[0]), 0.0), 60.0)
        except ValueError:
            stall = 1.5
        time.sleep(stall)  # long enough to see it being written
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.connection.close()
        self.close_connection = True

    def _preflight(self):
        headers = dict(CORS_HEADERS)
        asked = self.headers.get("Access-Control-Request-Headers")
        if asked:
            headers["Access-Control-Allow-Headers"] = asked
        self._send(204, headers=headers)

    def _handle_control(self, path, query):
        if self.command == "OPTIONS":
            return self._preflight()
        body = self._read_body()
        if body is None:
            return
        method = self.command
        if path == "/__report" and method == "POST":
            return self._take_report(body)
        if path == "/__reports" and method in ("GET", "HEAD"):
            kind = query.get("kind", [None])[0]
            return self._send_json(self.store.reports(kind))
        if path == "/__reports" and method == "DELETE":
            self.store.clear_reports()
            return self._send(204, headers=CORS_HEADERS)
        if path == "/__requests" and method in ("GET", "HEAD"):
            return self._send_json(self.store.requests())
        if path == "/__requests" and method == "DELETE":
            self.store.clear_requests()
            return self._send(204, headers=CORS_HEADERS)
        if path == "/__handshakes" and method in ("GET", "HEAD"):
            return self._send_json(self.store.handshakes())
        if path in ("/__report", "/__reports", "/__requests", "/__handshakes"):
            return self._send(405, b"method not allowed\n", "text/plain; charset=utf-8",
                              CORS_HEADERS)
        return self._not_found()

    def _take_report(self, body):
        try:
            report = json.loads(body.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError):
            report = None
        if not isinstance(report, dict) or not isinstance(report.get("kind"), str):
            return self._send(400, b'expected a JSON object with a string "kind"\n',
                              "text/plain; charset=utf-8", CORS_HEADERS)
        # serverTime shares its clock with the request log's "time".
        report["serverTime"] = time.time()
        self.store.add_report(report)
        self._send(204, headers=CORS_HEADERS)

    do_GET = do_HEAD = do_POST = do_DELETE = do_OPTIONS = do_PUT = do_PATCH = _handle


class TlsServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler, context, family):
        self.address_family = family
        self.context = context
        super().__init__(address, handler)

    def server_bind(self):
        if self.address_family == socket.AF_INET6:
            # Leave IPv4 to the other listener on the same port.
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        super().server_bind()

    def get_request(self):
        sock, address = self.socket.accept()
        # The handshake runs in the request's thread, so one slow client cannot stall accept().
        return self.context.wrap_socket(sock, server_side=True,
                                        do_handshake_on_connect=False), address

    def finish_request(self, request, client_address):
        store = getattr(self.RequestHandlerClass, "store", None)
        try:
            request.settimeout(Handler.timeout)
            request.do_handshake()
        except (ssl.SSLError, OSError):
            if store is not None:
                store.add_handshake(False)
            return
        if store is not None:
            store.add_handshake(True)
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if isinstance(error, (ConnectionError, ssl.SSLError, TimeoutError)):
            return  # clients hang up all the time; that is not news
        traceback.print_exc(file=sys.stderr)


def parse_args(argv):
    parser = argparse.ArgumentParser(description="Demo web mail service over HTTPS.")
    parser.add_argument("--port", type=int, default=8443, help="0 picks a free port")
    parser.add_argument("--cert", required=True, help="PEM certificate (chain) for localhost")
    parser.add_argument("--key", required=True, help="PEM private key")
    parser.add_argument("--bind", default=None,
                        help=f"comma-separated addresses (default {DEFAULT_BIND})")
    args = parser.parse_args(argv)
    if not 0 <= args.port <= 65535:
        parser.error("--port must be between 0 and 65535")
    return args


def open_servers(addresses, port, context, handler, required):
    """One listener per address, all on the same port (the first one's when port is 0)."""
    servers = []
    for address in addresses:
        family = socket.AF_INET6 if ":" in address else socket.AF_INET
        try:
            servers.append(TlsServer((address, port), handler, context, family))
        except OSError as error:
            # Without --bind, a host without IPv6 (or without IPv4) still serves on the other.
            unavailable = error.errno in (errno.EADDRNOTAVAIL, errno.EAFNOSUPPORT)
            if required or not unavailable:
                for server in servers:
                    server.server_close()
                raise OSError(error.errno, f"cannot listen on [{address}]:{port}: "
                                           f"{error.strerror}") from None
            continue
        port = servers[-1].server_address[1]
    if not servers:
        raise OSError(errno.EADDRNOTAVAIL, "no address to listen on")
    return servers, port


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    try:
        context.load_cert_chain(args.cert, args.key)
    except (OSError, ssl.SSLError) as error:
        print(f"server.py: cannot load certificate/key: {error}", file=sys.stderr)
        return 2

    handler = type("BoundHandler", (Handler,), {"store": Store()})
    addresses = [a.strip().strip("[]") for a in (args.bind or DEFAULT_BIND).split(",") if a.strip()]
    try:
        servers, port = open_servers(addresses, args.port, context, handler,
                                     required=args.bind is not None)
    except OSError as error:
        print(f"server.py: {error.strerror or error}", file=sys.stderr)
        return 1

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())

    threads = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2},
                                name=f"listen {s.server_address[0]}", daemon=True)
               for s in servers]
    for thread in threads:
        thread.start()
    try:
        print(f"ready https://localhost:{port}", flush=True)
    except BrokenPipeError:
        pass  # nobody reads stdout; keep serving

    while not stop.wait(0.5):
        pass
    for server in servers:
        server.shutdown()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
