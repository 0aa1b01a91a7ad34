"""Helpers for the web view tests: the demo service with a test page of our choosing at the start
URL, and page-side probes read back through the service's reports."""

import importlib.util
import os
import ssl
import sys
import threading

from harness import CERT_DIR, SERVICE_PORT, SOURCE_DIR, DesktopTest, wait_until

_spec = importlib.util.spec_from_file_location(
    "demo_server", os.path.join(SOURCE_DIR, "tools", "demo-service", "server.py"))
demo_server = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(demo_server)


class PageService:
    """The demo service, in this process, answering the start URL (/mail) with one of its test
    pages (demo_server.find_page) instead of the mail page, or with a redirect to that page among
    the test pages (`as_test_page`); everything else is the demo service's. The pages are also
    served as test pages, under /__test/, which test builds grant the test commands to."""

    def __init__(self, start_page, as_test_page=False):
        page = None if as_test_page else demo_server.find_page(start_page)
        if not as_test_page and page is None:
            raise FileNotFoundError(f"no test page {start_page}")

        class Handler(demo_server.Handler):
            store = demo_server.Store()

            def _handle(self):
                path = self.path.split("?")[0]
                if path == "/mail" and self.command == "GET":
                    self.store.add_request({"method": "GET", "path": "/mail", "query": "", "session": None,
                                            "newSession": False})
                    if as_test_page:
                        return self._send(302, headers={"Location": TEST_PAGES + start_page})
                    return self._send_file(page)
                if path.startswith(TEST_PAGES) and self.command == "GET":
                    found = demo_server.find_page(path[len(TEST_PAGES):])
                    if found is None:
                        return self._not_found()
                    # Sandboxed, as the demo service serves them under /test/.
                    if found.name.endswith(".sandboxed.html"):
                        return self._send_file(found, {"Content-Security-Policy": "sandbox allow-scripts"})
                    return self._send_file(found)
                return super()._handle()

            do_GET = do_HEAD = do_POST = do_DELETE = do_OPTIONS = do_PUT = do_PATCH = _handle

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(CERT_DIR, "localhost.pem"), os.path.join(CERT_DIR, "localhost-key.pem"))
        self.servers, _ = demo_server.open_servers(["127.0.0.1", "::1"], SERVICE_PORT, context, Handler, required=False)
        self.threads = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
                        for s in self.servers]
        for thread in self.threads:
            thread.start()

    def close(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()


# Where test builds grant the test commands (config/capability.h).
TEST_PAGES = "/__test/"


class WebViewTest(DesktopTest):
    def serve_start_page(self, page, as_test_page=False):
        """Replaces the harness's demo service with one whose start URL is `page`."""
        self.desktop.service_process.stop()
        service = PageService(page, as_test_page)
        self.addCleanup(service.close)
        return service

    def report(self, kind, timeout=30.0):
        return self.desktop.wait_report(kind, timeout=timeout)[0]

    def start_on(self, page, as_test_page=False, **kwargs):
        self.serve_start_page(page, as_test_page)
        app = self.desktop.start_app(**kwargs)
        window = self.desktop.wait_window()
        return app, window


def drag_source(paths):
    """A window that drags `paths` (a URI is dragged as it is) as a file manager would (run with the
    system's python3, which has the GTK bindings): `python3 webview_helpers.py drag-source PATH...`. It prints what the drop
    side asks of it, a line each: "begin", "data-get XID" (the window that asked for the data),
    "failed RESULT" and "end"."""
    import gi

    gi.require_version("Gdk", "3.0")
    gi.require_version("GdkX11", "3.0")
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gdk, GdkX11, GLib, Gtk  # noqa: F401 - GdkX11 gives windows their XIDs

    def say(*words):
        print(*words, flush=True)

    def data_get(_widget, context, data, _info, _time):
        dest = context.get_dest_window()
        say("data-get", dest.get_xid() if dest is not None else 0)
        data.set_uris(uris)

    uris = [path if "://" in path else GLib.filename_to_uri(path, None) for path in paths]
    window = Gtk.Window(title="webview drag source")
    window.set_default_size(200, 200)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="drag me"))
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                        Gdk.DragAction.COPY)
    box.connect("drag-begin", lambda _w, _c: say("begin"))
    box.connect("drag-data-get", data_get)
    box.connect("drag-failed", lambda _w, _c, result: say("failed", result.value_nick) and False)
    box.connect("drag-end", lambda _w, _c: say("end"))
    window.add(box)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


__all__ = ["WebViewTest", "PageService", "TEST_PAGES", "drag_source", "wait_until"]

if __name__ == "__main__" and sys.argv[1:2] == ["drag-source"]:
    drag_source(sys.argv[2:])
