"""The Windows program's web view under Wine, on the stand-in runtime: found through the runtime's
folder override, it records every call the program makes on it and raises the runtime's events
when told to."""

import json
import unittest

from standin_helpers import ORIGIN, START, StandinTestCase
from wine_desktop import holds_for, wait_until


class WebViewTest(StandinTestCase):
    def test_runtime_calls_in_their_order(self):
        self.start()
        heads = [line.split(" ")[0] for line in self.calls()]
        scripts = heads.count("WebView.AddScriptToExecuteOnDocumentCreated")
        expected = [
            "CreateWebViewEnvironmentWithOptionsInternal",
            "Environment.CreateCoreWebView2ControllerOptions",
            "ControllerOptions.put_IsInPrivateModeEnabled",
            "Environment.CreateCoreWebView2ControllerWithOptions",
            "Controller.get_CoreWebView2",
            "Controller.put_Bounds",
            "WebView.get_Settings",
            "Settings.put_IsStatusBarEnabled",
            "Settings.put_AreDefaultContextMenusEnabled",
            "Settings.put_IsZoomControlEnabled",
            "Settings.put_AreDevToolsEnabled",
            "Settings.put_IsScriptEnabled",
            "Settings.put_IsGeneralAutofillEnabled",
            "Settings.put_IsPinchZoomEnabled",
            "Settings.put_IsSwipeNavigationEnabled",
            "Settings.put_IsNonClientRegionSupportEnabled",
            "Controller.put_DefaultBackgroundColor",
            "WebView.add_WindowCloseRequested",
            "WebView.add_ContentLoading",
            "WebView.add_NavigationCompleted",
            "WebView.add_NavigationStarting",
            "WebView.add_NewWindowRequested",
            "WebView.AddScriptToExecuteOnDocumentCreated",
            "WebView.add_WebMessageReceived",
            "WebView.add_WebResourceRequested",
            "WebView.add_ProcessFailed",
            "WebView.AddWebResourceRequestedFilterWithRequestSourceKinds",
            "WebView.AddWebResourceRequestedFilterWithRequestSourceKinds",
        ] + ["WebView.AddScriptToExecuteOnDocumentCreated"] * (scripts - 1) + ["WebView.Navigate"]
        self.assertEqual(heads[:len(expected)], expected)
        calls = self.calls()
        first = calls[0]
        self.assertIn(" true 1 C:\\users\\", first)
        self.assertIn("\\AppData\\Local\\com.corvinelle.mail | --disable-features=msWebOOUI,msPdfOOUI,"
                      "msSmartScreenProtection --autoplay-policy=no-user-gesture-required | ", first)
        self.assertTrue(first.endswith(" | 145.0.3800.47"), first)
        for line in ("Settings.put_IsStatusBarEnabled false", "Settings.put_AreDevToolsEnabled false",
                     "Settings.put_IsScriptEnabled true", "Controller.put_DefaultBackgroundColor 255,5,5,7",
                     "WebView.AddWebResourceRequestedFilterWithRequestSourceKinds http://ipc.* 0 4294967295",
                     "WebView.AddScriptToExecuteOnDocumentCreated Object.defineProperty(window, 'ipc', "
                     "{ value: Object.freeze("):
            self.assertIn(line, calls)
        self.assertNotIn("WebView.add_DownloadStarting", heads)
        self.assertNotIn("WebView.add_PermissionRequested", heads)

    def test_controller_keeps_to_the_window_through_a_resize(self):
        _, window = self.start()
        for width, height in ((900, 700), (1100, 760)):
            self.desktop.x(["xdotool", "windowsize", window, str(width), str(height)])

            def bounds_match():
                info = self.desktop.info(window)
                wanted = f"Controller.put_Bounds 0,0,{info['width']},{info['height']}"
                return [line for line in self.calls() if line.startswith("Controller.put_Bounds")][-1] == wanted

            wait_until(bounds_match, what=f"the controller at {width}x{height}")

    def test_mail_links_and_new_windows_reach_the_browser(self):
        self.start()
        for event, url, handled in (("NavigationStarting", "mailto:someone@example.com", "Args.put_Cancel true"),
                                    ("NewWindowRequested", "https://news.example/today", "Args.put_Handled true")):
            self.send(event, url)
            wait_until(lambda: url in "\n".join(self.desktop.browser_calls()), what=f"{url} in the browser")
            self.assertEqual(self.calls()[-1], handled)

    def test_a_request_with_a_wrong_key_is_never_answered(self):
        self.start()
        headers = f"Origin: {ORIGIN}\nCvn-Invoke-Key: not-the-key\nCvn-Callback: 1\nCvn-Error: 2\n" \
                  "Content-Type: application/json"
        self.send("WebResourceRequested", "POST", "http://ipc.localhost/plugin%3Anotification%7Cnotify", headers,
                  '{"options":{"title":"Hi"}}')
        holds_for(lambda: not [line for line in self.calls() if line.startswith("Environment.CreateWebResourceResponse")],
                  seconds=3, what="no answer")
        # A request without a key at all is refused with the bridge's text.
        self.send("WebResourceRequested", "POST", "http://ipc.localhost/plugin%3Anotification%7Cnotify",
                  f"Origin: {ORIGIN}\nContent-Type: application/json", "{}")
        wait_until(lambda: [line for line in self.calls()
                            if line.startswith("Environment.CreateWebResourceResponse 500 ") and
                            line.endswith("missing Cvn-Invoke-Key header")],
                   what="the refusal")


    def test_a_failed_renderer_reloads_and_the_pages_close_keeps_the_window(self):
        app, window = self.start()
        self.send("ProcessFailed", "1")  # the page's process exited
        wait_until(lambda: self.calls()[-1] == "WebView.Navigate " + START, what="the start page loaded again")
        self.send("WindowCloseRequested")
        wait_until(lambda: "Controller.Close" in self.calls(), what="the web view to let go")
        holds_for(lambda: self.desktop.info(window)["viewable"] and app.running(), seconds=2,
                  what="the window and the program")

    def test_without_a_runtime_the_dialog_shows_and_the_start_fails(self):
        given = self.desktop.env.pop("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER")
        self.addCleanup(self.desktop.env.__setitem__, "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", given)
        self.forget_record()
        app = self.desktop.start_app(name="no-runtime")
        self.addCleanup(app.stop)
        self.desktop.wait_window("Error", program="corvinelle-mail.exe")
        done = self.desktop.probe("texts", "Error")
        controls = [json.loads(line) for line in done.stdout.decode().splitlines() if line.startswith("{")]
        self.assertTrue(any("Could not find the WebView2 Runtime." in c["text"] for c in controls), controls)
        ok = next(c for c in controls if c["class"] == "Button" and c["text"] == "OK")
        left, top, right, bottom = ok["rect"]
        self.desktop.x(["xdotool", "mousemove", str((left + right) // 2), str((top + bottom) // 2), "click", "1"])
        self.assertNotEqual(app.wait(timeout=30), 0)
        # The runtime was never asked to make anything.
        self.assertFalse([line for line in self.calls() if line.startswith("CreateWebViewEnvironment")])


if __name__ == "__main__":
    unittest.main()
