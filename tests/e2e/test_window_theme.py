"""Light or dark as the desktop says, and dark where it says nothing: the window's own error page,
its find bar and its context menus, beside the service's dark page. The desktop speaks through the
settings portal's colour scheme (our stand-in portal here) or its GTK theme."""

import os
import shutil
import subprocess
import sys
import unittest

from harness import DesktopTest, read_text, wait_until
from test_load_recovery import colours, contrast, luminance

PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
PORTAL_XML = """<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
  <interface name="com.corvinelle.test.Portal">
    <method name="Change"><arg type="u" direction="in"/></method>
  </interface>
</node>"""


def serve_portal(scheme):
    """Owns the portal's name and answers its colour scheme as `scheme`, wrapped twice as older
    portals do; Change(u) sets another and says so with SettingChanged. Prints "owned" once it is
    there. Run with the system's python3: `python3 test_window_theme.py portal SCHEME`."""
    from gi.repository import Gio, GLib

    loop = GLib.MainLoop()
    state = {"scheme": scheme}

    def on_call(connection, _sender, _path, _interface, method, parameters, invocation):
        if method == "Read":
            space, key = parameters.unpack()
            if (space, key) != ("org.freedesktop.appearance", "color-scheme"):
                invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")
                return
            invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", GLib.Variant("u", state["scheme"])),)))
        elif method == "Change":
            state["scheme"] = parameters.unpack()[0]
            connection.emit_signal(None, PORTAL_PATH, "org.freedesktop.portal.Settings", "SettingChanged",
                                   GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme",
                                                          GLib.Variant("u", state["scheme"]))))
            invocation.return_value(None)

    def on_bus(connection, _name):
        for info in Gio.DBusNodeInfo.new_for_xml(PORTAL_XML).interfaces:
            connection.register_object(PORTAL_PATH, info, on_call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, PORTAL, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, on_bus,
                     lambda _c, _n: print("owned", flush=True), lambda _c, _n: loop.quit())
    loop.run()


class WindowTheme(DesktopTest):
    def start_portal(self, scheme):
        process = self.desktop.spawn("portal", ["/usr/bin/python3", os.path.abspath(__file__), "portal", str(scheme)])
        wait_until(lambda: "owned" in read_text(process.out_path), what="our portal")

    def change_portal(self, scheme):
        subprocess.run(["gdbus", "call", "--session", "--dest", PORTAL, "--object-path", PORTAL_PATH,
                        "--method", "com.corvinelle.test.Portal.Change", str(scheme)],
                       env=self.desktop.env, check=True, capture_output=True, timeout=10)

    def error_page(self):
        self.desktop.service_process.stop()
        app = self.desktop.start_app()
        window = self.desktop.wait_window()
        return app, window

    def shot(self, name):
        # Taken as the page changes, again and again until it is as expected.
        path = os.path.join(self.desktop.root, name)
        self.desktop.screenshot(path)
        if os.environ.get("CVN_KEEP_SHOTS"):
            shutil.copy(path, os.path.join(os.environ["CVN_KEEP_SHOTS"], name))
        return path

    def background(self, window, name, top=0, height=None):
        """The colour most of an area of the window holds, and the one that stands out most from it."""
        info = self.desktop.window_info(window)
        path = self.shot(name)
        counted = colours(path, f"{info['width']}x{height or info['height'] - top}+{info['x']}+{info['y'] + top}")
        background = counted[0][1]
        text = max((rgb for count, rgb in counted[1:] if count >= 40), key=lambda rgb: contrast(rgb, background),
                   default=background)
        return background, text

    def page_is(self, window, dark, name):
        """The error page below the bar (if any) dark or light, its text readable either way."""
        def matches():
            background, text = self.background(window, name, top=80)
            return (luminance(background) < 0.05 if dark else luminance(background) > 0.8) and \
                contrast(text, background) >= 7.0
        wait_until(matches, what=f"the error page {'dark' if dark else 'light'}")

    def bar_is(self, window, dark, name):
        def matches():
            background, _ = self.background(window, name, height=40)
            return luminance(background) < 0.1 if dark else luminance(background) > 0.5
        wait_until(matches, what=f"the find bar {'dark' if dark else 'light'}")

    def menu_is(self, window, dark, name):
        info = self.desktop.window_info(window)
        x, y = info["x"] + 300, info["y"] + 300
        self.desktop.x(["xdotool", "mousemove", str(x), str(y), "click", "3"])

        def matches():
            counted = colours(self.shot(name), f"100x30+{x + 10}+{y + 8}")
            return (luminance(counted[0][1]) < 0.1) == dark and counted[0][1] != (0, 0, 0)
        wait_until(matches, what=f"the context menu {'dark' if dark else 'light'}")
        self.desktop.x(["xdotool", "key", "Escape"])

    def test_where_the_desktop_says_nothing_the_page_the_bar_and_the_menus_are_dark(self):
        app, window = self.error_page()
        self.page_is(window, True, "error-dark.png")
        self.menu_is(window, True, "menu-dark.png")
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(window)])
        self.desktop.x(["xdotool", "key", "--clearmodifiers", "ctrl+f"])
        self.bar_is(window, True, "find-bar-dark.png")
        self.assertTrue(app.running())

    def test_a_desktop_that_prefers_light_gets_light_and_follows_it_to_dark(self):
        self.start_portal(2)
        app, window = self.error_page()
        self.page_is(window, False, "error-light.png")
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(window)])
        self.desktop.x(["xdotool", "key", "--clearmodifiers", "ctrl+f"])
        self.bar_is(window, False, "find-bar-light.png")
        self.menu_is(window, False, "menu-light.png")
        # The desktop turns dark: the window follows at once.
        self.change_portal(1)
        self.page_is(window, True, "error-dark-after.png")
        self.bar_is(window, True, "find-bar-dark-after.png")
        self.assertTrue(app.running())


if __name__ == "__main__":
    if sys.argv[1:2] == ["portal"]:
        serve_portal(int(sys.argv[2]))
    else:
        unittest.main()
