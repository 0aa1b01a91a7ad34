"""The dialog shown when the web engine cannot run. The installed engine cannot be taken away
from the program under test, so the dialog is shown through its own function, from the web view's
unit test binary, on the private desktop."""

import os
import unittest

from harness import BACKEND_UNIT_TESTS as UNIT_TESTS, DesktopTest, wait_until


class MissingEngineDialog(DesktopTest):
    def test_modal_error_dialog_with_one_ok_button(self):
        if not os.path.exists(UNIT_TESTS):
            self.skipTest("the web view unit tests are not built")
        env = dict(self.desktop.env, CVN_SHOW_MISSING_ENGINE_DIALOG="1")
        shown = self.desktop.spawn("dialog", [UNIT_TESTS, "--gtest_filter=MissingEngineDialog.ShowsUntilDismissed"],
                                   env=env)
        dialog = self.desktop.wait_window("Error")
        self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG", self.desktop.window_property(dialog, "_NET_WM_WINDOW_TYPE"))
        self.assertIn("_NET_WM_STATE_MODAL", self.desktop.window_property(dialog, "_NET_WM_STATE"))
        self.assertTrue(shown.running())
        # OK is the default and only button.
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(dialog)])
        self.desktop.x(["xdotool", "key", "Return"])
        self.assertEqual(shown.wait(timeout=20), 0)
        with open(shown.out_path) as out:
            self.assertIn("dismissed", out.read())
        wait_until(lambda: not self.desktop.windows("Error", only_visible=True), what="the dialog to close")


if __name__ == "__main__":
    unittest.main()
