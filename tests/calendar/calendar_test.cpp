// Calendar text of system_clock time points: against Python's datetime (the
// checked-in oracle.txt, see make_oracle.py), every day of years 0000 to
// 9999 against a day-by-day count of our own, round trips of nanoseconds,
// truncation for every kind of period, the RFC 3339 forms read and refused.

#include <quendra/chrono/calendar.hpp>
#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/ratio.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace {

namespace qc = quendra::chrono;
using qc::system_clock;
template <class D>
using sys_time = qc::time_point<system_clock, D>;
using sys_seconds = sys_time<qc::seconds>;
using sys_nanos = sys_time<qc::nanoseconds>;

std::string two(int v) {
  char b[3] = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10), 0};
  return b;
}

TEST(Calendar, AgreesWithPythonsDatetime) {
  std::ifstream in(QUENDRA_CALENDAR_ORACLE);
  ASSERT_TRUE(in) << QUENDRA_CALENDAR_ORACLE;
  int rows = 0;
  for (std::string line; std::getline(in, line); ++rows) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "F") {
      long s = 0;
      std::string text;
      fields >> s >> text;
      const sys_seconds t{qc::seconds(s)};
      EXPECT_EQ(qc::to_iso8601(t, 0), text);
      EXPECT_EQ(qc::from_iso8601<qc::seconds>(text), t) << text;
    } else if (kind == "N") {
      long ns = 0;
      std::string text;
      fields >> ns >> text;
      const sys_nanos t{qc::nanoseconds(ns)};
      EXPECT_EQ(qc::to_iso8601(t), text);
      EXPECT_EQ(qc::from_iso8601(text), t) << text;
    } else if (kind == "R") {
      std::string text;
      fields >> text;
      for (char& c : text) c = c == '_' ? ' ' : c;
      EXPECT_EQ(qc::from_iso8601<qc::seconds>(text), std::nullopt) << text;
      EXPECT_EQ(qc::from_iso8601<qc::milliseconds>(text), std::nullopt) << text;
      EXPECT_EQ(qc::from_iso8601(text), std::nullopt) << text;
    } else {
      ASSERT_EQ(kind, "P") << line;
      std::string text;
      long s = 0;
      long ns = 0;
      fields >> text >> s >> ns;
      for (char& c : text) c = c == '_' ? ' ' : c;
      EXPECT_EQ(qc::from_iso8601<qc::seconds>(text), sys_seconds(qc::seconds(s))) << text;
      const __int128_t total = static_cast<__int128_t>(s) * 1000000000 + ns;
      const std::optional<sys_nanos> got = qc::from_iso8601(text);
      if (total >= INT64_MIN && total <= INT64_MAX) {
        EXPECT_EQ(got, sys_nanos(qc::nanoseconds(static_cast<long>(total)))) << text;
      } else {
        EXPECT_EQ(got, std::nullopt) << text;
      }
    }
    ASSERT_TRUE(fields) << line;
  }
  EXPECT_GT(rows, 5000);  // the whole table was read
}

// The day after `d`, counted the way a calendar on the wall is turned.
struct date {
  int year, month, day;
};
date next_day(date d) {
  static const int length[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = d.year % 4 == 0 && (d.year % 100 != 0 || d.year % 400 == 0);
  const int last = d.month == 2 && leap ? 29 : length[d.month - 1];
  if (d.day < last) return {d.year, d.month, d.day + 1};
  if (d.month < 12) return {d.year, d.month + 1, 1};
  return {d.year + 1, 1, 1};
}

std::string date_text(date d) {
  char b[48];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", d.year, d.month, d.day);
  return b;
}

TEST(Calendar, EveryDayOfYears0000To9999) {
  // 0000-01-01 is 719528 days before 1970-01-01.
  date d{0, 1, 1};
  long days = 0;
  for (long day = -719528; d.year <= 9999; ++day, d = next_day(d), ++days) {
    // A second of the day that moves through every hour, minute and second.
    const long second = (day * 7919) % 86400 < 0 ? (day * 7919) % 86400 + 86400 : (day * 7919) % 86400;
    const std::string want = date_text(d) + "T" + two(static_cast<int>(second / 3600)) + ":" +
                             two(static_cast<int>(second / 60 % 60)) + ":" + two(static_cast<int>(second % 60));
    const sys_seconds t{qc::seconds(day * 86400 + second)};
    const std::string got = qc::to_iso8601(t, 0);
    ASSERT_EQ(got, want + "Z");
    ASSERT_EQ(qc::from_iso8601<qc::seconds>(got), t);
    // The same day at midnight in a count of days.
    const sys_time<qc::duration<int, quendra::ratio<86400>>> midnight{qc::duration<int, quendra::ratio<86400>>(day)};
    ASSERT_EQ(qc::to_iso8601(midnight, 0), date_text(d) + "T00:00:00Z");
  }
  EXPECT_EQ(days, 3652425);  // 25 cycles of 400 years
}

std::uint64_t next_random(std::uint64_t& state) {  // splitmix64
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

TEST(Calendar, NanosecondsRoundTripAndTruncateToEveryDigitCount) {
  std::uint64_t state = 20261221;
  for (int i = 0; i < 300000; ++i) {
    const auto ns = static_cast<long>(next_random(state));
    const sys_nanos t{qc::nanoseconds(ns)};
    const std::string full = qc::to_iso8601(t, 9);
    ASSERT_EQ(full.size(), 30u);
    ASSERT_EQ(qc::from_iso8601(full), t) << full;
    // Fewer digits cut the fraction: truncation towards the past, also
    // before 1970, where the seconds are the floor of the count.
    ASSERT_EQ(qc::to_iso8601(t, 0), full.substr(0, 19) + "Z");
    for (int digits = 1; digits <= 8; ++digits) {
      ASSERT_EQ(qc::to_iso8601(t, digits), full.substr(0, 20 + static_cast<std::size_t>(digits)) + "Z");
    }
    // The same instant from the seconds and the fraction read apart.
    const long seconds = ns / 1000000000 - (ns % 1000000000 < 0 ? 1 : 0);
    ASSERT_EQ(qc::to_iso8601(sys_seconds(qc::seconds(seconds)), 0), full.substr(0, 19) + "Z");
  }
  const sys_nanos lowest{qc::nanoseconds(INT64_MIN)};
  const sys_nanos highest{qc::nanoseconds(INT64_MAX)};
  EXPECT_EQ(qc::to_iso8601(lowest), "1677-09-21T00:12:43.145224192Z");
  EXPECT_EQ(qc::to_iso8601(highest), "2262-04-11T23:47:16.854775807Z");
  EXPECT_EQ(qc::from_iso8601("1677-09-21T00:12:43.145224191Z"), std::nullopt);
  EXPECT_EQ(qc::from_iso8601("2262-04-11T23:47:16.854775808Z"), std::nullopt);
}

using thirds = qc::duration<long, quendra::ratio<1, 3>>;
using days32 = qc::duration<int, quendra::ratio<86400>>;
using picos = qc::duration<long, quendra::ratio<1, 1000000000000>>;
using minutes_u = qc::duration<unsigned, quendra::ratio<60>>;
using tiny8 = qc::duration<std::int8_t, quendra::ratio<1, 1000>>;
// A tick of 2^62 / 3^39 seconds (about 1.138 s): both terms large, coprime
// with each other and with 10^9.
using odd_tick = qc::duration<long, quendra::ratio<4611686018427387904, 4052555153018976267>>;

TEST(Calendar, TextOfEveryKindOfPeriodTruncatesTowardsThePast) {
  struct row {
    std::string got;
    const char* want;
  };
  const row rows[] = {
      {qc::to_iso8601(sys_nanos()), "1970-01-01T00:00:00.000000000Z"},
      {qc::to_iso8601(sys_nanos(), 0), "1970-01-01T00:00:00Z"},
      {qc::to_iso8601(sys_time<qc::milliseconds>(qc::milliseconds(-1)), 3), "1969-12-31T23:59:59.999Z"},
      {qc::to_iso8601(sys_time<qc::milliseconds>(qc::milliseconds(-1)), 0), "1969-12-31T23:59:59Z"},
      {qc::to_iso8601(sys_time<qc::milliseconds>(qc::milliseconds(1999)), 2), "1970-01-01T00:00:01.99Z"},
      {qc::to_iso8601(sys_time<qc::milliseconds>(qc::milliseconds(1999)), 9), "1970-01-01T00:00:01.999000000Z"},
      {qc::to_iso8601(sys_time<thirds>(thirds(1))), "1970-01-01T00:00:00.333333333Z"},
      {qc::to_iso8601(sys_time<thirds>(thirds(-1))), "1969-12-31T23:59:59.666666666Z"},
      {qc::to_iso8601(sys_time<thirds>(thirds(-3)), 1), "1969-12-31T23:59:59.0Z"},
      {qc::to_iso8601(sys_time<picos>(picos(-1))), "1969-12-31T23:59:59.999999999Z"},
      {qc::to_iso8601(sys_time<picos>(picos(1999))), "1970-01-01T00:00:00.000000001Z"},
      {qc::to_iso8601(sys_time<days32>(days32(-719528)), 0), "0000-01-01T00:00:00Z"},
      {qc::to_iso8601(sys_time<days32>(days32(2932896)), 0), "9999-12-31T00:00:00Z"},
      {qc::to_iso8601(sys_time<minutes_u>(minutes_u(4000000000u)), 0), "9575-04-19T18:40:00Z"},
      {qc::to_iso8601(sys_time<tiny8>(tiny8(-128)), 3), "1969-12-31T23:59:59.872Z"},
      {qc::to_iso8601(sys_time<odd_tick>(odd_tick(-1))), "1969-12-31T23:59:58.862030041Z"},
      {qc::to_iso8601(sys_time<qc::seconds>(qc::seconds(253402300799)), 9), "9999-12-31T23:59:59.000000000Z"},
      {qc::to_iso8601(sys_time<qc::hours>(qc::hours(-17268672)), 0), "0000-01-01T00:00:00Z"},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.want);
}

TEST(Calendar, TextRefusesYearsAndDigitsOutOfRange) {
  EXPECT_THROW((void)qc::to_iso8601(sys_seconds(qc::seconds(253402300800)), 0), std::out_of_range);
  EXPECT_THROW((void)qc::to_iso8601(sys_seconds(qc::seconds(-62167219201)), 0), std::out_of_range);
  EXPECT_THROW((void)qc::to_iso8601(sys_seconds(qc::seconds(INT64_MIN))), std::out_of_range);
  EXPECT_THROW((void)qc::to_iso8601(sys_seconds(qc::seconds(INT64_MAX))), std::out_of_range);
  using eons = qc::duration<long, quendra::ratio<INT64_MAX>>;
  EXPECT_THROW((void)qc::to_iso8601(sys_time<eons>(eons(INT64_MIN))), std::out_of_range);
  EXPECT_THROW((void)qc::to_iso8601(sys_time<qc::duration<unsigned long>>(qc::duration<unsigned long>(~0ul))),
               std::out_of_range);
  EXPECT_EQ(qc::to_iso8601(sys_time<eons>(eons(0)), 0), "1970-01-01T00:00:00Z");
  EXPECT_THROW((void)qc::to_iso8601(sys_nanos(), -1), std::invalid_argument);
  EXPECT_THROW((void)qc::to_iso8601(sys_nanos(), 10), std::invalid_argument);
}

TEST(Calendar, ReadsTheRfc3339Forms) {
  struct row {
    const char* text;
    long ns;
  };
  const row rows[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01t00:00:00z", 0},
      {"1970-01-01 00:00:00Z", 0},
      {"1970-01-01T00:00:00.5Z", 500000000},
      {"1970-01-01T00:00:00.000000001Z", 1},
      {"1970-01-01T00:00:00.123456789Z", 123456789},
      {"1970-01-01T00:00:00.1234567891Z", 123456789},  // more decimals: truncated
      {"1969-12-31T23:59:59.99999999999999999999Z", -1},
      {"1970-01-01T00:00:00.00000000099999999999+00:00", 0},
      {"1970-01-01T01:00:00+01:00", 0},
      {"1969-12-31T19:00:00-05:00", 0},
      {"1970-01-01T00:00:00-00:00", 0},
      {"1970-01-01T05:30:00.25+05:30", 250000000},
      {"1970-01-01T00:00:00+23:59", -86340000000000},
      {"1969-12-31T23:59:59.999999999Z", -1},
      {"2000-02-29T12:00:00Z", 951825600000000000},
      {"2016-12-31T23:59:60Z", 1483228800000000000},  // a leap second: the next second
      {"2016-12-31T23:59:60.25Z", 1483228800250000000},
      {"1990-12-31T15:59:60-08:00", 662688000000000000},  // 23:59:60 in UTC, written in another offset
      {"1990-12-31t23:59:60z", 662688000000000000},
      {"2017-01-01T00:59:60+01:00", 1483228800000000000},
      {"2016-12-31T18:29:60.5-05:30", 1483228800500000000},
      {"1972-06-30T23:59:60Z", 78796800000000000},
      {"2000-02-29T23:59:60Z", 951868800000000000},  // the last day of any month
      {"2262-04-11T23:47:16.854775807Z", INT64_MAX},
      {"1677-09-21T00:12:43.145224192Z", INT64_MIN},
  };
  for (const row& r : rows) EXPECT_EQ(qc::from_iso8601(r.text), sys_nanos(qc::nanoseconds(r.ns))) << r.text;
}

TEST(Calendar, RefusesEverythingElse) {
  const char* const rows[] = {
      "",
      "1970-01-01T00:00:00",          // no offset
      "1970-01-01T00:00Z",            // no seconds
      "1970-01-01",                   // a date alone
      "70-01-01T00:00:00Z",           // a two-digit year
      "+1970-01-01T00:00:00Z",        // a sign
      "19700101T000000Z",             // the basic format
      "1970-01-01T00:00:00.Z",        // a point without decimals
      "1970-01-01T00:00:00,5Z",       // a comma
      "1970-01-01T00:00:00+01",       // a short offset
      "1970-01-01T00:00:00+0100",     // an offset without colon
      "1970-01-01T00:00:00+24:00",    // offset hours
      "1970-01-01T00:00:00+01:60",    // offset minutes
      "1970-01-01T00:00:00ZZ",        // something after the offset
      "1970-01-01T00:00:00Z ",        // a space after
      " 1970-01-01T00:00:00Z",        // a space before
      "1970-01-01x00:00:00Z",         // another separator
      "1970-01-01  00:00:00Z",        // two spaces
      "1970-00-01T00:00:00Z",         // month 0
      "1970-13-01T00:00:00Z",         // month 13
      "1970-01-00T00:00:00Z",         // day 0
      "1970-01-32T00:00:00Z",         // day 32
      "1970-04-31T00:00:00Z",         // April has 30 days
      "1900-02-29T00:00:00Z",         // no leap day in a century year
      "2001-02-29T00:00:00Z",
      "1970-01-01T24:00:00Z",         // hour 24
      "1970-01-01T00:60:00Z",         // minute 60
      "1970-01-01T00:00:61Z",         // second 61
      "1970-01-01T12:59:60Z",         // a leap second not at 23:59
      "1970-01-01T23:58:60Z",
      "1970-01-01T23:59:60.Z",
      "1970-01-01T23:59:60Z",         // 23:59:60 of a day that does not end a month
      "2016-12-31T23:59:60+01:00",    // 22:59:60 UTC
      "2016-12-31T23:59:60+05:30",    // 18:29:60 UTC
      "1990-12-31T23:59:60-08:00",    // 07:59:60 UTC of the next day
      "2017-01-01T00:59:60-01:00",
      "2016-12-31T15:59:60-08:01",    // 23:59:60 UTC would be 15:58:60
      "1970-01-01T0a:00:00Z",         // not a digit
      "1970-01-01T00:00:00.5a",
      "1970-01-01T00:00:00\xef\xbc\xba",  // a full-width Z
      "2262-04-12T00:00:00Z",         // beyond what nanoseconds hold
      "1677-09-21T00:00:00Z",
      "0000-01-01T00:00:00Z",
  };
  for (const char* text : rows) EXPECT_EQ(qc::from_iso8601(text), std::nullopt) << text;
  // Embedded characters past the end are not read.
  EXPECT_EQ(qc::from_iso8601(std::string_view("1970-01-01T00:00:00Zjunk", 20)), sys_nanos());
  EXPECT_EQ(qc::from_iso8601(std::string_view("1970-01-01T00:00:00.5Z", 21)), std::nullopt);
}

TEST(Calendar, ReadsIntoEveryKindOfPeriod) {
  EXPECT_EQ(qc::from_iso8601<qc::seconds>("1969-12-31T23:59:59.5Z"), sys_seconds(qc::seconds(-1)));
  EXPECT_EQ(qc::from_iso8601<qc::seconds>("1970-01-01T00:00:00.999999999Z"), sys_seconds());
  EXPECT_EQ(qc::from_iso8601<qc::milliseconds>("1969-12-31T23:59:59.9999Z"),
            sys_time<qc::milliseconds>(qc::milliseconds(-1)));
  EXPECT_EQ(qc::from_iso8601<thirds>("1970-01-01T00:00:00.666666666Z"), sys_time<thirds>(thirds(1)));
  EXPECT_EQ(qc::from_iso8601<thirds>("1970-01-01T00:00:00.666666667Z"), sys_time<thirds>(thirds(2)));
  EXPECT_EQ(qc::from_iso8601<thirds>("1969-12-31T23:59:59.999999999Z"), sys_time<thirds>(thirds(-1)));
  EXPECT_EQ(qc::from_iso8601<picos>("1970-01-01T00:00:00.000000001Z"), sys_time<picos>(picos(1000)));
  EXPECT_EQ(qc::from_iso8601<picos>("1970-04-17T18:02:52.036854775Z"), sys_time<picos>(picos(INT64_MAX - 807)));
  EXPECT_EQ(qc::from_iso8601<picos>("1970-04-17T18:02:52.036854776Z"), std::nullopt);  // beyond 2^63 ps
  EXPECT_EQ(qc::from_iso8601<days32>("0000-01-01T00:01:00+00:01"), sys_time<days32>(days32(-719528)));
  EXPECT_EQ(qc::from_iso8601<days32>("9999-12-31T23:59:59Z"), sys_time<days32>(days32(2932896)));
  EXPECT_EQ(qc::from_iso8601<minutes_u>("1969-12-31T23:59:59Z"), std::nullopt);  // before an unsigned epoch
  EXPECT_EQ(qc::from_iso8601<minutes_u>("1970-01-01T00:01:59Z"), sys_time<minutes_u>(minutes_u(1)));
  EXPECT_EQ(qc::from_iso8601<qc::duration<int>>("2038-01-19T03:14:07Z"),
            sys_time<qc::duration<int>>(qc::duration<int>(INT32_MAX)));
  EXPECT_EQ(qc::from_iso8601<qc::duration<int>>("2038-01-19T03:14:08Z"), std::nullopt);
  EXPECT_EQ(qc::from_iso8601<tiny8>("1970-01-01T00:00:00.127Z"), sys_time<tiny8>(tiny8(127)));
  EXPECT_EQ(qc::from_iso8601<tiny8>("1970-01-01T00:00:00.128Z"), std::nullopt);
  // The exact quotient where the product of remainder and period does not
  // fit in 128 bits: floor(s * 3^39 / 2^62).
  const __int128_t den = 4052555153018976267;
  for (long s : {10L, -10L, 1000000007L, -62167219198L, 253402300799L}) {
    const __int128_t scaled = s * den;
    const long want = static_cast<long>(scaled / (__int128_t(1) << 62) - (scaled % (__int128_t(1) << 62) < 0 ? 1 : 0));
    const std::string text = qc::to_iso8601(sys_seconds(qc::seconds(s)), 0);
    EXPECT_EQ(qc::from_iso8601<odd_tick>(text), sys_time<odd_tick>(odd_tick(want))) << text;
  }
}

using attos = qc::duration<long, quendra::ratio<1, 1000000000000000000>>;

TEST(Calendar, ReadsEveryDecimalTruncatingTowardsThePast) {
  // Periods finer than a nanosecond, or not decimal, see decimals past the ninth.
  EXPECT_EQ(qc::from_iso8601<picos>("1970-01-01T00:00:00.0000000015Z"), sys_time<picos>(picos(1500)));
  EXPECT_EQ(qc::from_iso8601<picos>("1969-12-31T23:59:59.9999999999999Z"), sys_time<picos>(picos(-1)));
  EXPECT_EQ(qc::from_iso8601<attos>("1970-01-01T00:00:01.000000000000000001Z"), sys_time<attos>(attos(1000000000000000001)));
  EXPECT_EQ(qc::from_iso8601<attos>("1970-01-01T00:00:00.0000000000000000019Z"), sys_time<attos>(attos(1)));
  // 1/3 s is 0.333... : the tick is reached only by a decimal past all the threes.
  const std::string threes(200, '3');
  EXPECT_EQ(qc::from_iso8601<thirds>("1970-01-01T00:00:00." + threes + "Z"), sys_time<thirds>(thirds(0)));
  EXPECT_EQ(qc::from_iso8601<thirds>("1970-01-01T00:00:00." + threes + "4Z"), sys_time<thirds>(thirds(1)));
  EXPECT_EQ(qc::from_iso8601<thirds>("1969-12-31T23:59:59." + threes + "Z"), sys_time<thirds>(thirds(-3)));
  EXPECT_EQ(qc::from_iso8601<thirds>("1969-12-31T23:59:59." + threes + "4Z"), sys_time<thirds>(thirds(-2)));
  // One tick of 2^62 / 3^39 s is 1.137969958284684566816...: its 10th to
  // 21st decimals decide.
  EXPECT_EQ(qc::from_iso8601<odd_tick>("1970-01-01T00:00:01.137969958284684566816Z"), sys_time<odd_tick>(odd_tick(0)));
  EXPECT_EQ(qc::from_iso8601<odd_tick>("1970-01-01T00:00:01.137969958284684566817Z"), sys_time<odd_tick>(odd_tick(1)));
  EXPECT_EQ(qc::from_iso8601<odd_tick>("1970-01-01T00:00:01.1379699582Z"), sys_time<odd_tick>(odd_tick(0)));

  // A million decimals, read in one pass: the nines never round up.
  const std::string nines = "2016-12-31T23:59:59." + std::string(1000000, '9');
  EXPECT_EQ(qc::from_iso8601(nines + "Z"), sys_nanos(qc::nanoseconds(1483228799999999999)));
  EXPECT_EQ(qc::from_iso8601<attos>("1970-01-01T00:00:00." + std::string(1000000, '9') + "Z"),
            sys_time<attos>(attos(999999999999999999)));
  EXPECT_EQ(qc::from_iso8601(nines + "+01:00"), sys_nanos(qc::nanoseconds(1483225199999999999)));
  EXPECT_EQ(qc::from_iso8601(nines), std::nullopt);
  EXPECT_EQ(qc::from_iso8601(nines + "x"), std::nullopt);
  EXPECT_EQ(qc::from_iso8601(nines + "9Z "), std::nullopt);
}

// Applies `check` to a time point of every kind of duration that
// from_iso8601 reads: each integer count type, periods coarser and finer
// than a second, decimal or not, some with ticks that do not divide the
// seconds of 0000-01-01.
using sevens = qc::duration<long, quendra::ratio<7>>;
using mean_years = qc::duration<long, quendra::ratio<31556952>>;
using eons = qc::duration<long, quendra::ratio<INT64_MAX>>;
using days16 = qc::duration<std::int16_t, quendra::ratio<86400>>;
using seconds_u64 = qc::duration<unsigned long>;
template <class F>
void for_every_duration(F check) {
  check(qc::nanoseconds());
  check(qc::microseconds());
  check(qc::milliseconds());
  check(qc::seconds());
  check(qc::minutes());
  check(qc::hours());
  check(days32());
  check(days16());
  check(thirds());
  check(picos());
  check(attos());
  check(minutes_u());
  check(seconds_u64());
  check(tiny8());
  check(odd_tick());
  check(sevens());
  check(mean_years());
  check(eons());
  check(qc::duration<int>());
}

TEST(Calendar, RefusesInstantsWithoutText) {
  // Well formed, but outside 0000-01-01T00:00:00Z to 9999-12-31T23:59:59.999999999Z.
  const char* const rows[] = {
      "0000-01-01T00:00:00+00:01",     "0000-01-01T00:59:59.999999999+01:00", "0000-01-01T23:58:59.5+23:59",
      "9999-12-31T23:59:59-00:01",     "9999-12-31T23:00:00-01:00",           "9999-12-31T00:01:00-23:59",
      "9999-12-31T23:59:60Z",          "9999-12-31T23:59:60.999999999Z",      "9999-12-31T15:59:60-08:00",
  };
  for (const char* text : rows) {
    for_every_duration([text](auto d) {
      using D = decltype(d);
      EXPECT_EQ(qc::from_iso8601<D>(text), std::nullopt) << text << " as " << typeid(D).name();
    });
  }
  // The edges themselves are read, and written again.
  const char* const edges[] = {"0000-01-01T00:00:00Z", "0000-01-01T01:00:00+01:00", "0000-01-01T00:00:00-00:00",
                               "9999-12-31T23:59:59.999999999999Z", "9999-12-31T23:58:59.999999999-00:01",
                               "9999-12-31T23:59:59+00:00"};
  for (const char* text : edges) {
    const auto t = qc::from_iso8601<qc::seconds>(text);
    ASSERT_NE(t, std::nullopt) << text;
    const std::string again = qc::to_iso8601(*t, 0);
    EXPECT_TRUE(again == "0000-01-01T00:00:00Z" || again == "9999-12-31T23:59:59Z") << text;
  }
  // A tick that starts before 0000-01-01 has no text: 0000-01-01T00:00:00Z
  // is not a whole number of mean years, nor of 7 s, from the epoch.
  EXPECT_EQ(qc::from_iso8601<mean_years>("0000-01-01T00:00:00Z"), std::nullopt);
  EXPECT_EQ(qc::from_iso8601<mean_years>("0001-01-01T00:00:00Z"), sys_time<mean_years>(mean_years(-1969)));
  EXPECT_EQ(qc::from_iso8601<sevens>("0000-01-01T00:00:01.999999999Z"), std::nullopt);
  EXPECT_EQ(qc::from_iso8601<sevens>("0000-01-01T00:00:08Z"), sys_time<sevens>(sevens(-8881031314)));
  EXPECT_EQ(qc::to_iso8601(sys_time<sevens>(sevens(-8881031314)), 0), "0000-01-01T00:00:02Z");
}

// Random well-formed texts near the edges of what has a text, with leap
// seconds, offsets and decimals: whatever is read, as any duration, is
// written again by to_iso8601, at or before the text's instant, by less
// than one tick.
TEST(Calendar, EveryTimePointReadIsWrittenAgain) {
  std::uint64_t state = 20270104;
  const auto pick = [&state](std::uint64_t n) { return static_cast<int>(next_random(state) % n); };
  char text[96];
  int read = 0;
  for (int i = 0; i < 20000; ++i) {
    const int edge = pick(4);
    const int year = edge == 0 ? 0 : edge == 1 ? 9999 : edge == 2 ? 1970 : pick(10000);
    const int month = edge == 0 ? 1 : edge == 1 ? 12 : 1 + pick(12);
    const int day = edge == 0 ? 1 : edge == 1 ? 31 : 28 + pick(4);
    const int hour = edge < 2 && pick(2) == 0 ? (edge == 0 ? 0 : 23) : pick(24);
    const int minute = pick(2) == 0 ? (hour < 12 ? 0 : 59) : pick(60);
    const int second = pick(4) == 0 ? 60 : pick(2) == 0 ? 59 : pick(60);
    const int offset = pick(3) == 0 ? 0 : pick(24 * 60 * 2 - 1) - (24 * 60 - 1);
    char decimals[24] = "";
    const int digits = pick(3) == 0 ? 0 : 1 + pick(20);
    for (int d = 0; d < digits; ++d) decimals[d] = static_cast<char>('0' + (pick(3) == 0 ? 9 : pick(10)));
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%s%s%c%02d:%02d", year, month, day, hour, minute,
                  second, digits > 0 ? "." : "", decimals, offset < 0 ? '-' : '+', std::abs(offset) / 60,
                  std::abs(offset) % 60);
    const auto in_seconds = qc::from_iso8601<qc::seconds>(text);
    if (!in_seconds) continue;
    ++read;
    for_every_duration([&](auto d) {
      using D = decltype(d);
      const auto t = qc::from_iso8601<D>(text);
      if (!t) return;
      std::string again;
      ASSERT_NO_THROW(again = qc::to_iso8601(*t)) << text << " as " << typeid(D).name();
      const auto back = qc::from_iso8601<qc::seconds>(again);
      ASSERT_NE(back, std::nullopt) << again;
      // Truncated to a tick, in whole seconds: at most the tick's length, rounded up, earlier.
      using period = typename D::period;
      const long tick_seconds = period::num / period::den + (period::num % period::den != 0 ? 1 : 0);
      EXPECT_LE(*back, *in_seconds) << text << " as " << typeid(D).name();
      EXPECT_LE((*in_seconds - *back).count(), tick_seconds) << text << " as " << typeid(D).name();
    });
  }
  EXPECT_GT(read, 5000);  // most texts name an instant
}

TEST(Calendar, TimeZoneHasNoEffect) {
  // A POSIX zone fourteen hours east of UTC, which needs no time zone data.
  ASSERT_EQ(setenv("TZ", "XXX-14", 1), 0);
  tzset();
  std::time_t zero = 0;
  std::tm local{};
  ASSERT_NE(localtime_r(&zero, &local), nullptr);
  ASSERT_EQ(local.tm_hour, 14);  // the zone is in force for the C library
  EXPECT_EQ(qc::to_iso8601(sys_nanos(), 0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(qc::from_iso8601("1970-01-01T00:00:00Z"), sys_nanos());
  EXPECT_EQ(qc::to_iso8601(sys_seconds(qc::seconds(1483228799)), 0), "2016-12-31T23:59:59Z");
}

}  // namespace
