"""The engine's spell checker, on with the locale's languages. An engine context needs a display,
so the backend's unit test of it runs here, on the private desktop, under a German locale."""

import os
import unittest

from harness import BACKEND_UNIT_TESTS as UNIT_TESTS, DesktopTest


class SpellChecking(DesktopTest):
    def test_on_with_the_locales_languages(self):
        if not os.path.exists(UNIT_TESTS):
            self.skipTest("the backend unit tests are not built")
        env = dict(self.desktop.env, LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8")
        run = self.desktop.spawn("spell", [UNIT_TESTS, "--gtest_filter=SpellChecking.*"], env=env)
        self.assertEqual(run.wait(timeout=60), 0, run.stderr())
        with open(run.out_path) as out:
            text = out.read()
        self.assertIn("[  PASSED  ] 1 test", text)
        self.assertNotIn("SKIPPED", text)


if __name__ == "__main__":
    unittest.main()
