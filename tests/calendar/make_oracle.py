#!/usr/bin/env python3
"""Writes oracle.txt beside this script: calendar texts computed by Python's
datetime, an implementation independent of ours, for calendar_test.cpp.

    tests/calendar/make_oracle.py      (rewrites tests/calendar/oracle.txt)

Rows, one a line, fields separated by one space:
  F <seconds> <text>        to_iso8601 of a seconds time point, 0 digits
  N <nanoseconds> <text>    to_iso8601 of a nanoseconds time point, 9 digits
  P <text> <seconds> <ns>   from_iso8601: the instant in UTC, seconds since
                            the epoch (floor) and nanoseconds of that second
The seed is fixed, so that the table changes only when this script does.
"""

import datetime
import os
import random

EPOCH = datetime.datetime(1970, 1, 1)
DAY = 86400
ERA_DAYS = 146097  # the Gregorian calendar repeats every 400 years
INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1


def text_of_seconds(s):
    """YYYY-MM-DDTHH:MM:SS of the instant s seconds after the epoch; years
    0 to 9999 (datetime has 1 to 9999: year 0 is read 400 years on)."""
    shift = 0
    if s < (datetime.datetime(1, 1, 1) - EPOCH).days * DAY:
        s += ERA_DAYS * DAY
        shift = 400
    t = EPOCH + datetime.timedelta(seconds=s)
    return "%04d-%02d-%02dT%02d:%02d:%02d" % (t.year - shift, t.month, t.day, t.hour, t.minute, t.second)


def seconds_of(year, month, day):
    return (datetime.datetime(year, month, day) - EPOCH).days * DAY


def format_rows(rng):
    year_0 = seconds_of(1, 1, 1) - 366 * DAY  # 0000-01-01: year 0000 is a leap year
    rows = set()
    # Year 0000's first second, leap day, March and last second, and every
    # 1999th day on to 9999-12-31.
    rows.update((year_0, year_0 + 59 * DAY, year_0 + 60 * DAY, year_0 + 366 * DAY - 1))
    last_day = seconds_of(9999, 12, 31) // DAY
    for day in range(seconds_of(1, 1, 1) // DAY, last_day + 1, 1999):
        rows.add(day * DAY + rng.randrange(DAY))
    # Around the leap days and year ends of centuries and 400-year cycles.
    for century in range(1, 100):
        rows.add(seconds_of(century * 100 - 1, 12, 31) + DAY - 1)
        for year in (century * 100, century * 100 + 4):
            for month, day in ((1, 1), (2, 28), (3, 1), (12, 31)):
                base = seconds_of(year, month, day)
                rows.update((base, base + DAY - 1))
    rows.update((seconds_of(9999, 12, 31) + DAY - 1, -1, 0, 1, 951782400, 951868800))
    return ["F %d %sZ" % (s, text_of_seconds(s)) for s in sorted(rows)]


def nano_rows(rng):
    values = {INT64_MIN, INT64_MAX, INT64_MIN + 1, INT64_MAX - 1, -1, 0, 1, -10**9, 10**9 - 1}
    while len(values) < 1000:
        values.add(rng.randrange(INT64_MIN, INT64_MAX + 1))
    rows = []
    for ns in sorted(values):
        s, frac = divmod(ns, 10**9)  # floor, as the text truncates towards the past
        rows.append("N %d %s.%09dZ" % (ns, text_of_seconds(s), frac))
    return rows


def parse_rows(rng):
    rows = []
    while len(rows) < 1000:
        year = rng.randrange(1, 10000)
        month = rng.randrange(1, 13)
        day = rng.randrange(1, 29 if month == 2 else 31)
        hour, minute, second = rng.randrange(24), rng.randrange(60), rng.randrange(60)
        digits = rng.randrange(0, 10)
        fraction = "".join(rng.choice("0123456789") for _ in range(digits))
        sign = rng.choice("+-")
        offset_minutes = rng.choice((0, 0, rng.randrange(24 * 60)))
        zone = rng.choice(("Z", "z", "%s%02d:%02d" % (sign, offset_minutes // 60, offset_minutes % 60)))
        separator = rng.choice("Tt ")
        text = "%04d-%02d-%02d%s%02d:%02d:%02d%s%s" % (
            year, month, day, separator, hour, minute, second, "." + fraction if fraction else "", zone)
        # Python's own reading of the text (3.11 takes the separator and Z
        # in upper case only, and keeps six decimals).
        standard = text[:10] + "T" + text[11:]
        standard = standard[:-1] + "Z" if standard.endswith("z") else standard
        try:
            parsed = datetime.datetime.fromisoformat(standard.replace("Z", "+00:00"))
            utc = parsed.astimezone(datetime.timezone.utc).replace(tzinfo=None)
        except (ValueError, OverflowError):
            continue  # out of datetime's years once the offset is applied
        delta = utc - EPOCH
        nanos = int((fraction + "000000000")[:9])
        assert delta.microseconds == nanos // 1000
        rows.append("P %s %d %d" % (text.replace(" ", "_"), delta.days * DAY + delta.seconds, nanos))
    return rows


def main():
    rng = random.Random(20261221)
    lines = format_rows(rng) + nano_rows(rng) + parse_rows(rng)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "oracle.txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("%s: %d rows" % (path, len(lines)))


if __name__ == "__main__":
    main()
