"""Start-up failures a person would otherwise never see: the fatal line stays on standard error,
a dialog tells the same where a display can show it, and the program ends with status 1, not a
core dump."""

import os
import shutil
import unittest

from harness import APP, TITLE, DesktopTest, wait_until


class StartupFailures(DesktopTest):
    def test_without_a_display_the_line_goes_to_standard_error_and_the_status_is_one(self):
        env = {k: v for k, v in self.desktop.env.items() if k != "DISPLAY"}
        app = self.desktop.spawn("no-display", [APP], env=env)
        self.assertEqual(app.wait(timeout=30), 1, app.stderr())
        self.assertRegex(app.stderr(), r"corvinelle-mail: fatal error on thread 'main' at .*: "
                                       r"error while running corvinelle mail: cannot open a display\n$")

    def test_a_launcher_without_its_program_says_what_it_could_not_start(self):
        folder = os.path.join(self.desktop.root, "bin")
        os.makedirs(folder)
        launcher = shutil.copy(APP, folder)
        app = self.desktop.spawn("launcher-alone", [launcher])
        self.assertEqual(app.wait(timeout=30), 127, app.stderr())
        program = os.path.join(folder, "../libexec/corvinelle-mail/corvinelle-mail")
        self.assertEqual(app.stderr(), f"corvinelle-mail: cannot start {program}: No such file or directory\n")

    def test_a_profile_folder_that_cannot_be_made_is_shown_in_a_dialog(self):
        blocked = os.path.join(self.desktop.root, "not-a-folder")
        with open(blocked, "w") as f:
            f.write("a file where the data folder would go\n")
        app = self.desktop.start_app(env={"XDG_DATA_HOME": blocked})

        def dialog():
            for window in self.desktop.windows(TITLE, only_visible=True):
                if "_NET_WM_WINDOW_TYPE_DIALOG" in self.desktop.window_property(window, "_NET_WM_WINDOW_TYPE"):
                    return window
            return None

        window = wait_until(dialog, timeout=30, what="the start-up failure dialog")
        self.assertIn("_NET_WM_STATE_MODAL", self.desktop.window_property(window, "_NET_WM_STATE"))
        self.assertIn("Failed to setup app: ", app.stderr())
        self.assertTrue(app.running(), "the program waits until the dialog is dismissed")
        self.desktop.x(["xdotool", "windowactivate", "--sync", str(window)])
        self.desktop.x(["xdotool", "key", "Return"])
        self.assertEqual(app.wait(timeout=20), 1)


if __name__ == "__main__":
    unittest.main()
