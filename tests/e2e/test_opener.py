"""Links, mail and phone addresses handed to the person's own programs: the link-click script's
choices, the default handlers (a recording program found through the real GIO lookup), navigations
to schemes the engine cannot show, what a hostile page cannot do, and the windows a page opens."""

from harness import holds_for, wait_until
from opener_helpers import Handlers
from webview_helpers import WebViewTest

ROWS = ["blank-https", "plain-https", "modified", "blank-ftp", "prevented", "in-shadow", "blank-mailto",
        "plain-mailto", "blank-tel", "plain-tel", "blank-self", "synthetic"]


def click_row(desktop, window, row, button=1, keys=()):
    """A click in the middle of row `row` (44 pixels each, from the top of the page)."""
    argv = ["xdotool", "mousemove", "--window", str(window), "100", str(row * 44 + 18)]
    for key in keys:
        argv += ["keydown", key]
    argv += ["click", str(button)]
    for key in reversed(keys):
        argv += ["keyup", key]
    desktop.x(argv)


class LinkClicks(WebViewTest):
    def setUp(self):
        super().setUp()
        self.handlers = Handlers(self.desktop)
        self.app, self.window = self.start_on("opener-links.html")
        self.report("loaded")

    def click(self, row, button=1, keys=()):
        click_row(self.desktop, self.window, ROWS.index(row), button, keys)

    def decided(self, count):
        """The page's reports of the first `count` clicks, in the order it saw them."""
        return sorted(self.desktop.wait_report("click", count=count), key=lambda r: r["seq"])

    def test_a_blank_https_link_opens_in_the_default_browser_and_the_window_stays(self):
        self.click("blank-https")
        launched = self.handlers.wait()
        self.assertEqual(launched[0]["uri"], "https://elsewhere.invalid/blank?x=1#f")
        self.assertTrue(launched[0]["startup"], "the handler was launched with the display's launch context")
        self.assertEqual(launched[0]["engine_renderer"], self.desktop.env.get("WEBKIT_DISABLE_DMABUF_RENDERER"),
                         "the handler gets the user's environment, not the program's own engine switch")
        self.assertEqual(self.decided(1)[0]["prevented"], True)
        holds_for(lambda: len(self.desktop.reports("loaded")) == 1, seconds=1, what="the window kept its page")

    def test_modifiers_and_buttons_decide_what_is_intercepted(self):
        # In order, each decision reported by the page right after the script's: Ctrl and Shift
        # are intercepted; the middle button is not.
        cases = [((), 1, False), (("ctrl",), 1, True), (("shift",), 1, True), ((), 2, False)]
        for number, (keys, button, intercepted) in enumerate(cases, start=1):
            self.click("modified", button=button, keys=keys)
            decision = self.decided(number)[-1]
            self.assertEqual((decision["id"], decision["button"], decision["prevented"]),
                             ("modified", button - 1, intercepted), (keys, button))
        # Alt and the Meta key with the button belong to the window manager here, so the page makes
        # those clicks itself, then one with Ctrl, which is intercepted again.
        self.click("synthetic")
        decisions = [(d["id"], d["prevented"]) for d in self.decided(8)[4:]]
        self.assertEqual(decisions, [("modified", False), ("modified", False), ("modified", True),
                                     ("synthetic", False)])
        self.handlers.wait(3)
        self.assertEqual(self.handlers.uris(), ["https://elsewhere.invalid/modified"] * 3)

    def test_links_the_script_leaves_alone(self):
        # A "_blank" ftp link, a link whose page handler prevents the click; then one that opens,
        # after which nothing else may have been launched.
        self.click("blank-ftp")
        self.click("prevented")
        self.click("in-shadow")
        self.assertEqual(self.handlers.wait()[0]["uri"], "https://elsewhere.invalid/shadow")
        decisions = {d["id"]: d["prevented"] for d in self.decided(3)}
        self.assertEqual(decisions, {"blank-ftp": False, "prevented": True, "in-shadow": True})
        holds_for(lambda: len(self.handlers.handled()) == 1, seconds=1, what="only the shadow root's link opened")

    def test_a_plain_click_on_an_https_link_navigates_the_window(self):
        self.click("plain-https")
        arrived = wait_until(lambda: [r for r in self.desktop.reports("loaded") if r["href"].endswith("?plain")],
                             what="the window to follow the link")
        self.assertTrue(arrived)
        self.assertEqual(self.handlers.handled(), [])

    def test_mail_and_phone_links_reach_their_handlers_with_and_without_blank(self):
        for number, row in enumerate(["blank-mailto", "plain-mailto", "blank-tel", "plain-tel"], start=1):
            self.click(row)
            self.handlers.wait(number)
        self.assertEqual(self.handlers.uris(), [
            # The fields that name files to attach are gone; the others are as the page wrote them.
            "mailto:someone@elsewhere.invalid?subject=Hi&body=x",
            "mailto:plain@elsewhere.invalid",
            "tel:+15550100",
            "tel:+15550101",
        ])
        # The plain ones were navigations, which the window did not follow.
        self.assertEqual(len(self.desktop.reports("loaded")), 1)
        self.assertEqual(self.app.running(), True)

    def test_a_blank_link_in_a_frame_of_another_origin_still_opens_as_a_new_window(self):
        info = self.desktop.window_info(self.window)
        self.desktop.x(["xdotool", "mousemove", "--window", str(self.window), "600", "18", "click", "1"])
        popup = self.report("popup")
        self.assertTrue(popup["href"].endswith("/test/webview-popup-child.html"))
        self.assertFalse(popup["opener"], "a '_blank' link opens without an opener")
        popup_window = wait_until(lambda: self.desktop.windows("webview popup", only_visible=True),
                                  what="the popup window")[0]
        self.assertEqual(self.handlers.handled(), [])
        # Nothing asked: the main window's size, centred on it.
        placed = self.desktop.window_info(popup_window)
        self.assertEqual((placed["width"], placed["height"]), (info["width"], info["height"]))
        self.assertEqual((placed["x"], placed["y"]), (info["x"], info["y"]))
        # The frame's own click was not prevented: it went its way as a new-window request.
        self.assertIn({"clicked": False}, [{k: v for k, v in r.items() if k == "clicked"}
                                           for r in self.desktop.reports("frame")])

    def test_a_blank_mail_link_in_a_frame_of_another_origin_reaches_the_mail_program_and_no_window(self):
        self.desktop.x(["xdotool", "mousemove", "--window", str(self.window), "600", "62", "click", "1"])
        self.assertEqual(self.handlers.wait()[0]["uri"], "mailto:frame@elsewhere.invalid")
        holds_for(lambda: len(self.desktop.windows(title=None, pid=self.app.pid, only_visible=True)) == 1,
                  seconds=1, what="no window for the mail link")


class Popups(WebViewTest):
    def test_a_window_the_page_opens_takes_the_size_and_place_asked_has_its_title_and_closes_with_its_page(self):
        app, window = self.start_on("opener-popup.html")
        self.report("loaded")
        main = self.desktop.window_info(window)
        click_row(self.desktop, window, 0)
        sized = self.desktop.wait_window("opener popup")
        info = self.desktop.window_info(sized)
        self.assertEqual((info["width"], info["height"]), (500, 400))
        # Centred on the window it came from.
        self.assertLessEqual(abs(info["x"] + 250 - (main["x"] + main["width"] // 2)), 2)
        self.assertLessEqual(abs(info["y"] + 200 - (main["y"] + main["height"] // 2)), 2)
        # Its page closes it.
        self.desktop.x(["xdotool", "mousemove", "--window", str(sized), "250", "200", "click", "1"])
        wait_until(lambda: sized not in self.desktop.windows("opener popup"), what="the popup to close with its page")
        self.assertTrue(app.running())
        self.assertIn(window, self.desktop.windows(only_visible=True))

        click_row(self.desktop, window, 1)
        placed = self.desktop.wait_window("opener popup")
        info = self.desktop.window_info(placed)
        self.assertEqual((info["width"], info["height"]), (520, 300))
        # Where the page asked, give or take the frame the window manager draws around it.
        self.assertLessEqual(abs(info["x"] - 40), 10)
        self.assertLessEqual(abs(info["y"] - 60), 40)


class HostilePage(WebViewTest):
    def test_hooked_built_ins_change_nothing_and_nothing_launches_without_the_person(self):
        handlers = Handlers(self.desktop)
        _, window = self.start_on("opener-attacks.html")
        self.report("loaded")
        self.report("tried")
        # The click still goes to the default browser, with the link's real address.
        click_row(self.desktop, window, 0)
        self.assertEqual(handlers.wait()[0]["uri"], "https://elsewhere.invalid/hooked")
        # What the page tried on its own opened nothing.
        holds_for(lambda: len(handlers.handled()) == 1, seconds=2, what="no program started by the page alone")
