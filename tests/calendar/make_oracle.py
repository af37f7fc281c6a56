#!/usr/bin/env python3
"""Writes oracle.txt beside this script: calendar texts computed by Python's
datetime, an implementation independent of ours, for calendar_test.cpp.

    tests/calendar/make_oracle.py      (rewrites tests/calendar/oracle.txt)

Rows, one a line, fields separated by one space:
  F <seconds> <text>        to_iso8601 of a seconds time point, 0 digits
  N <nanoseconds> <text>    to_iso8601 of a nanoseconds time point, 9 digits
  P <text> <seconds> <ns>   from_iso8601: the instant in UTC, seconds since
                            the epoch (floor) and nanoseconds of that second
                            (the first nine decimals: truncated)
  R <text>                  from_iso8601 refuses a well-formed text: a leap
                            second that is not 23:59:60 UTC of the last day
                            of a month, or an instant outside 0000-01-01 to
                            9999-12-31 UTC
A space in a text is written `_`.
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


def days_of(year, month, day):
    """Days from 1970-01-01 to the date, by datetime's ordinal; year 0 is
    read 400 years on, as text_of_seconds does."""
    if year == 0:
        return datetime.date(400, month, day).toordinal() - EPOCH.toordinal() - ERA_DAYS
    return datetime.date(year, month, day).toordinal() - EPOCH.toordinal()


FIRST_SECOND = days_of(0, 1, 1) * DAY           # 0000-01-01T00:00:00Z
LAST_SECOND = days_of(9999, 12, 31) * DAY + DAY - 1  # 9999-12-31T23:59:59Z


def days_in_month(year, month):
    if month == 12:
        return 31
    return (datetime.date(400 + year % 400, month + 1, 1) - datetime.date(400 + year % 400, month, 1)).days


def reading(year, month, day, hour, minute, second, offset_minutes):
    """The UTC seconds a text names, by RFC 3339 (sections 5.6 to 5.8), or
    None when it names none that to_iso8601 could write: a :60 is a leap
    second only where the instant is 23:59:60 UTC of the last day of a
    month, and reads as the next second."""
    local = days_of(year, month, day) * DAY + hour * 3600 + minute * 60 + min(second, 59)
    utc = local - offset_minutes * 60
    if second == 60:
        utc += 1
        if not FIRST_SECOND <= utc <= LAST_SECOND + 1 or not text_of_seconds(utc).endswith("-01T00:00:00"):
            return None
    return utc if FIRST_SECOND <= utc <= LAST_SECOND else None


def zone_text(rng, offset_minutes):
    if offset_minutes == 0 and rng.randrange(3) > 0:
        return rng.choice(("Z", "z", "+00:00", "-00:00"))
    sign = "-" if offset_minutes < 0 else "+"
    return "%s%02d:%02d" % (sign, abs(offset_minutes) // 60, abs(offset_minutes) % 60)


def instant_text(rng, fields, offset_minutes, fraction):
    year, month, day, hour, minute, second = fields
    return "%04d-%02d-%02d%s%02d:%02d:%02d%s%s" % (
        year, month, day, rng.choice("Tt "), hour, minute, second, "." + fraction if fraction else "",
        zone_text(rng, offset_minutes))


def local_fields(utc, offset_minutes, leap):
    """The local fields of UTC second `utc` in the offset; with `leap`, those
    of the second before it with :60."""
    text = text_of_seconds(utc + offset_minutes * 60 - (1 if leap else 0))
    fields = [int(text[0:4]), int(text[5:7]), int(text[8:10]), int(text[11:13]), int(text[14:16]), int(text[17:19])]
    if leap:
        fields[5] = 60
    return fields


def parse_rows(rng):
    rows = []
    refused = []

    def add(fields, offset_minutes, digits):
        fraction = "".join(rng.choice("0123456789") for _ in range(digits))
        text = instant_text(rng, fields, offset_minutes, fraction)
        utc = reading(*fields, offset_minutes)
        if utc is None:
            refused.append("R %s" % text.replace(" ", "_"))
            return
        if fields[5] < 60 and 1 <= fields[0] and FIRST_SECOND + 2 * DAY <= utc <= LAST_SECOND - 2 * DAY:
            # Python's own reading of the text agrees (3.11 takes the
            # separator and Z in upper case only, and keeps six decimals).
            standard = (text[:10] + "T" + text[11:]).replace("z", "Z").replace("Z", "+00:00")
            parsed = datetime.datetime.fromisoformat(standard).astimezone(datetime.timezone.utc)
            delta = parsed.replace(tzinfo=None) - EPOCH
            assert delta.days * DAY + delta.seconds == utc, text
            assert delta.microseconds == int((fraction + "000000")[:6]), text
        nanos = int((fraction + "000000000")[:9])  # the first nine decimals: truncated
        rows.append("P %s %d %d" % (text.replace(" ", "_"), utc, nanos))

    def random_offset():
        return rng.choice((0, 0, rng.randrange(-24 * 60 + 1, 24 * 60)))

    def random_digits():
        return rng.choice((0, rng.randrange(1, 10), rng.randrange(1, 10), rng.randrange(10, 40)))

    # Any instant of any year.
    for _ in range(1000):
        year, month = rng.randrange(0, 10000), rng.randrange(1, 13)
        fields = [year, month, rng.randrange(1, days_in_month(year, month) + 1),
                  rng.randrange(24), rng.randrange(60), rng.randrange(60)]
        add(fields, random_offset(), random_digits())
    # Leap seconds: 23:59:60 UTC at the end of a month, as written in any
    # offset, and :60 anywhere else, which is no leap second.
    for _ in range(300):
        year, month = rng.randrange(0, 10000), rng.randrange(1, 13)
        month_end = days_of(year, month, days_in_month(year, month)) * DAY + DAY
        offset = random_offset()
        add(local_fields(month_end, offset, True), offset, random_digits())
        offset = random_offset()
        fields = local_fields(month_end + rng.randrange(-3, 4) * 60 + rng.choice((0, rng.randrange(-DAY, DAY))),
                              offset, True)
        add(fields, rng.choice((offset, random_offset())), random_digits())
    # The first and last instants with a text, in any offset.
    for _ in range(300):
        offset = random_offset()
        for utc in (FIRST_SECOND + rng.randrange(-90, 90), LAST_SECOND + rng.randrange(-90, 90)):
            if days_of(0, 1, 1) * DAY <= utc + offset * 60 < days_of(9999, 12, 31) * DAY + DAY:
                add(local_fields(utc, offset, False), offset, random_digits())
    return rows + refused


def main():
    rng = random.Random(20261221)
    lines = format_rows(rng) + nano_rows(rng) + parse_rows(rng)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "oracle.txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("%s: %d rows" % (path, len(lines)))


if __name__ == "__main__":
    main()
