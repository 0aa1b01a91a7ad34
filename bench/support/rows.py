"""The suite's row format, as the benchmark programs print it and bench/suite reads it back.

A row is one line of standard output, nine fields separated by tabs:

  row FIGURE UNIT OURS OURS_SPREAD BASELINE BASELINE_VALUE BASELINE_SPREAD TARGET

OURS and BASELINE_VALUE are medians over repeated runs, the spreads their interquartile ranges, all
in UNIT; the ratio is OURS / BASELINE_VALUE and TARGET bounds it ("<=1.10", ">=0.90") or is "-" for
a row shown for information. A field that could not be measured is "-"; a row with a target and a
missing value counts as missed. bench/README.md describes the format for programs in any language."""

import math
import statistics
import sys

FIELDS = ("figure", "unit", "ours", "ours_spread", "baseline", "base", "base_spread", "target")


def median(values):
    return statistics.median(values) if values else math.nan


def spread(values):
    """The interquartile range, or NaN with fewer than two values."""
    if len(values) < 2:
        return math.nan
    q1, _, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q3 - q1


def number(value):
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return "-"
    return f"{value:.6g}"


def clean(text):
    return " ".join(str(text).split()) or "-"


def emit(figure, unit, ours, baseline="-", base=None, target="-", out=None):
    """Prints one row. `ours` and `base` are lists of measurements (a median and a spread are taken)
    or single numbers (no spread); None when not measured."""
    def pair(values):
        if values is None:
            return "-", "-"
        if isinstance(values, (int, float)):
            return number(values), "-"
        return number(median(values)), number(spread(values))

    fields = [clean(figure), clean(unit), *pair(ours), clean(baseline), *pair(base), clean(target)]
    print("row\t" + "\t".join(fields), file=out or sys.stdout, flush=True)


def parse(line):
    """The row a line holds as a dict (numbers as floats, "-" as None), or None for any other line."""
    parts = line.rstrip("\r\n").split("\t")
    if parts[0] != "row" or len(parts) != len(FIELDS) + 1:
        return None
    row = dict(zip(FIELDS, parts[1:]))
    for key in ("ours", "ours_spread", "base", "base_spread"):
        try:
            row[key] = None if row[key] == "-" else float(row[key])
        except ValueError:
            row[key] = None
    if row["target"] != "-":
        op, bound = row["target"][:2], row["target"][2:]
        try:
            row["bound"] = float(bound)
        except ValueError:
            op = None
        if op not in ("<=", ">="):
            row["target"] = "-"
    return row


def ratio(row):
    if row["ours"] is None or not row["base"]:
        return None
    return row["ours"] / row["base"]


def met(row):
    """True or False for a row with a target, None for one without."""
    if row["target"] == "-":
        return None
    value = ratio(row)
    if value is None:
        return False
    return value <= row["bound"] if row["target"].startswith("<=") else value >= row["bound"]
