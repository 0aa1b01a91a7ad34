#!/usr/bin/env python3
"""Checks of the suite's row format: what a runner prints is what the table reads, and which rows
count as met: python3 bench/support/test_rows.py"""

import io
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rows  # noqa: E402


def printed(*args, **kwargs):
    out = io.StringIO()
    rows.emit(*args, out=out, **kwargs)
    return out.getvalue()


class RowFormat(unittest.TestCase):
    def test_runs_become_median_and_spread_and_read_back(self):
        line = printed("start-up\tto GET", "ms", [5, 1, 3, 2, 4], "minimal\nprogram", [10, 10], "<=1.10")
        self.assertEqual(line, "row\tstart-up to GET\tms\t3\t2\tminimal program\t10\t0\t<=1.10\n")
        row = rows.parse(line)
        self.assertEqual((row["figure"], row["ours"], row["ours_spread"], row["base"]), ("start-up to GET", 3, 2, 10))
        self.assertAlmostEqual(rows.ratio(row), 0.3)

    def test_what_counts_as_met(self):
        cases = [
            # ours, base, target, verdict
            (11, 10, "<=1.10", True),
            (11.1, 10, "<=1.10", False),
            (8, 10, ">=0.80", True),
            (7.9, 10, ">=0.80", False),
            (None, 10, "<=1.10", False),  # not measured: missed, never left out
            (5, None, ">=0.80", False),
            (5, 0, "<=1.10", False),
            (5, 10, "-", None),
            (5, 10, "~1.10", None),  # no bound it understands: shown, not counted
        ]
        for ours, base, target, verdict in cases:
            with self.subTest(ours=ours, base=base, target=target):
                self.assertIs(rows.met(rows.parse(printed("f", "ms", ours, "b", base, target))), verdict)

    def test_other_lines_are_not_rows(self):
        for line in ("", "case  bridge  bare", "row", "row\ta\tb", "rows\ta\tms\t1\t-\tb\t1\t-\t-",
                     "row\ta\tms\t1\t-\tb\t1\t-\t-\textra"):
            with self.subTest(line=line):
                self.assertIsNone(rows.parse(line))
        self.assertIsNone(rows.parse("row\ta\tms\tnot a number\t-\tb\t1\t-\t<=1")["ours"])


if __name__ == "__main__":
    unittest.main()
