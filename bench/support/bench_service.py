#!/usr/bin/env python3
"""The demo service as the desktop benchmarks run it: the same service, with the mail page at /mail
also loading the smoothness script (pages/bench-smooth.js), which starts measuring DELAY ms after
load, so that what is measured before then sees the mail page as it is.

  bench_service.py DELAY_MS --port 8443 --cert CERT.pem --key KEY.pem"""

import importlib.machinery
import os
import sys
import types

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

loader = importlib.machinery.SourceFileLoader("demo_server", os.path.join(SOURCE, "tools", "demo-service", "server.py"))
demo_server = types.ModuleType(loader.name)
demo_server.__file__ = loader.path
loader.exec_module(demo_server)


def main():
    delay = int(sys.argv[1])
    tag = f'<script src="/test/bench-smooth.js" data-delay="{delay}"></script></body>'.encode()
    page = (demo_server.STATIC_DIR / "mail.html").read_bytes().replace(b"</body>", tag, 1)

    class Handler(demo_server.Handler):
        def _send_file(self, path, headers=None):
            if path == demo_server.STATIC_DIR / "mail.html":
                return self._send(200, page, "text/html; charset=utf-8", {"Cache-Control": "no-cache", **(headers or {})})
            return super()._send_file(path, headers)

    demo_server.Handler = Handler
    return demo_server.main(sys.argv[2:])


if __name__ == "__main__":
    sys.exit(main())
