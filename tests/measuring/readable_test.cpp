// readable(): exact texts for every kind of count and period, rounding at
// each unit boundary, and agreement between the representations of one value.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/readable.hpp>
#include <quendra/ratio.hpp>

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <regex>
#include <string>

namespace {

namespace qc = quendra::chrono;
using quendra::exa;
using quendra::femto;
using quendra::micro;
using quendra::milli;
using quendra::nano;
using quendra::pico;
using quendra::ratio;
using qc::readable;

struct row {
  std::string got;
  std::string want;
};

void expect_rows(const row* first, const row* last) {
  for (; first != last; ++first) EXPECT_EQ(first->got, first->want);
}
#define EXPECT_ROWS(rows) expect_rows(std::begin(rows), std::end(rows))

using ns = qc::nanoseconds;

TEST(Readable, BelowAMinuteFourSignificantDigits) {
  const row rows[] = {
      {readable(ns(0)), "0s"},
      {readable(qc::hours(0)), "0s"},
      {readable(ns(1)), "1ns"},
      {readable(ns(850)), "850ns"},
      {readable(ns(999)), "999ns"},
      {readable(ns(1000)), "1us"},
      {readable(ns(12500)), "12.5us"},
      {readable(ns(1234000)), "1.234ms"},
      {readable(qc::milliseconds(2500)), "2.5s"},
      {readable(qc::seconds(59)), "59s"},
      {readable(ns(100000)), "100us"},
      {readable(ns(1234567)), "1.235ms"},
      {readable(ns(1234499)), "1.234ms"},
      {readable(ns(1234500)), "1.235ms"},  // halfway: away from zero
      {readable(ns(12345)), "12.35us"},
      {readable(ns(123450)), "123.5us"},
      {readable(ns(59994999999)), "59.99s"},
  };
  EXPECT_ROWS(rows);
}

TEST(Readable, RoundingUpToTheNextUnit) {
  const row rows[] = {
      {readable(ns(9999499)), "9.999ms"},
      {readable(ns(9999500)), "10ms"},
      {readable(ns(99995)), "100us"},
      {readable(ns(999949)), "999.9us"},
      {readable(ns(999950)), "1ms"},
      {readable(ns(999999)), "1ms"},
      {readable(ns(999999999)), "1s"},
      {readable(ns(999500000)), "999.5ms"},
      {readable(ns(999950000)), "1s"},
      {readable(ns(59995000000)), "1m0s"},
      {readable(ns(59999999999)), "1m0s"},
      {readable(qc::duration<long, pico>(999999)), "1us"},
      {readable(qc::duration<long, pico>(999)), "0.999ns"},
      {readable(qc::duration<long, femto>(999999)), "1ns"},
  };
  EXPECT_ROWS(rows);
}

TEST(Readable, FromAMinuteHoursMinutesSecondsToTheMillisecond) {
  const row rows[] = {
      {readable(qc::seconds(60)), "1m0s"},
      {readable(qc::seconds(90)), "1m30s"},
      {readable(qc::milliseconds(90500)), "1m30.5s"},
      {readable(qc::milliseconds(61250)), "1m1.25s"},
      {readable(qc::milliseconds(61050)), "1m1.05s"},
      {readable(qc::seconds(7205)), "2h0m5s"},
      {readable(qc::hours(1)), "1h0m0s"},
      {readable(qc::minutes(59)), "59m0s"},
      {readable(qc::minutes(61)), "1h1m0s"},
      {readable(ns(60000000001)), "1m0s"},
      {readable(ns(60000499999)), "1m0s"},
      {readable(ns(60000500000)), "1m0.001s"},  // halfway: away from zero
      {readable(ns(119999500000)), "2m0s"},
      {readable(ns(3599999500000)), "1h0m0s"},
      {readable(ns(3599999499999)), "59m59.999s"},
      {readable(qc::duration<long, ratio<86400>>(2)), "48h0m0s"},
  };
  EXPECT_ROWS(rows);
}

TEST(Readable, NegativeIsAMinusAndTheMagnitude) {
  const row rows[] = {
      {readable(ns(-850)), "-850ns"},
      {readable(ns(-1234500)), "-1.235ms"},
      {readable(ns(-999999)), "-1ms"},
      {readable(ns(-59995000000)), "-1m0s"},
      {readable(qc::seconds(-90)), "-1m30s"},
      {readable(qc::duration<long, pico>(-1)), "-0.001ns"},
      {readable(qc::duration<double>(-0.25)), "-250ms"},
      {readable(qc::duration<int, milli>(INT_MIN)), "-596h31m23.648s"},
  };
  EXPECT_ROWS(rows);
}

TEST(Readable, ExtremeCountsAndOddPeriodsExactly) {
  const row rows[] = {
      {readable(ns(LONG_MIN)), "-2562047h47m16.855s"},
      {readable(ns(LONG_MAX)), "2562047h47m16.855s"},
      {readable(qc::duration<unsigned long, nano>(ULONG_MAX)), "5124095h34m33.71s"},
      {readable(qc::duration<long, exa>(LONG_MIN)), "-2562047788015215502222222222222222h13m20s"},
      {readable(qc::duration<long, exa>(LONG_MAX)), "2562047788015215501944444444444444h26m40s"},
      {readable(qc::duration<long, ratio<1, 3>>(LONG_MAX)), "854015929338405h10m2.333s"},
      {readable(qc::duration<long, ratio<1, 3>>(1)), "333.3ms"},
      {readable(qc::duration<long, ratio<1, 3>>(2)), "666.7ms"},
      {readable(qc::duration<long, ratio<1, 3>>(180)), "1m0s"},
      {readable(qc::duration<long, ratio<1, 3>>(181)), "1m0.333s"},
      {readable(qc::duration<long, ratio<2>>(45)), "1m30s"},
      {readable(qc::duration<short, ratio<7, 11>>(-1)), "-636.4ms"},
      {readable(qc::duration<unsigned char, milli>(255)), "255ms"},
  };
  EXPECT_ROWS(rows);
}

TEST(Readable, BelowANanosecondStaysInNanoseconds) {
  const row rows[] = {
      {readable(qc::duration<long, pico>(1)), "0.001ns"},
      {readable(qc::duration<long, pico>(1500)), "1.5ns"},
      {readable(qc::duration<long, pico>(9995)), "9.995ns"},
      {readable(qc::duration<long, femto>(1)), "0.000001ns"},
      {readable(qc::duration<long, femto>(12345)), "0.01235ns"},
      {readable(qc::duration<long, ratio<1, LONG_MAX>>(1)), "0.0000000001084ns"},
      {readable(qc::duration<double, pico>(0.5)), "0.0005ns"},
  };
  EXPECT_ROWS(rows);
}

TEST(Readable, FloatingCounts) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const row rows[] = {
      {readable(qc::duration<double>(0.0)), "0s"},
      {readable(qc::duration<double>(-0.0)), "0s"},
      {readable(qc::duration<double>(2.5)), "2.5s"},
      {readable(qc::duration<double, milli>(1.5)), "1.5ms"},
      {readable(qc::duration<float, micro>(12.5f)), "12.5us"},
      {readable(qc::duration<double, nano>(12345.5)), "12.35us"},  // exactly halfway
      {readable(qc::duration<double, nano>(0.5)), "0.5ns"},
      {readable(qc::duration<double>(59.9999)), "1m0s"},
      {readable(qc::duration<double>(90.5)), "1m30.5s"},
      {readable(qc::duration<long double, ratio<3600>>(1.5L)), "1h30m0s"},
      {readable(qc::duration<double, ratio<3600>>(0x1p80)), "1208925819614629174706176h0m0s"},
      {readable(qc::duration<double>(1.5e-25)), "0.00000000000000015ns"},
      {readable(qc::duration<double>(std::nan(""))), "nan"},
      {readable(qc::duration<double>(inf)), "inf"},
      {readable(qc::duration<double>(-inf)), "-inf"},
      {readable(qc::duration<float, milli>(-std::numeric_limits<float>::infinity())), "-inf"},
  };
  EXPECT_ROWS(rows);
}

TEST(Readable, HugeFloatingCountToLongDoublePrecision) {
  // 2^100 * 10^18 s: no exact fraction fits, so hours carry 19 or so digits;
  // the true value is 352125166730063722637973112604444444444444444h26m40s.
  const std::string text = readable(qc::duration<double, exa>(0x1p100));
  EXPECT_EQ(text.substr(0, 17), "35212516673006372");
  EXPECT_EQ(text.size(), std::string("352125166730063722637973112604444444444444444h26m40s").size());
  EXPECT_EQ(text.substr(text.size() - 7), "h26m40s");
  EXPECT_EQ(text, "352125166730063722637973112604444444444444444h26m40s");  // now exact, as every binary value
}

// "0.", `zeros` zeros, `digits` and "ns".
std::string sub_ns(int zeros, const char* digits) {
  return "0." + std::string(static_cast<std::size_t>(zeros), '0') + digits + "ns";
}

// The C library's exact decimal conversion as the oracle of a value below
// 1ns: "%.3Le" gives its four significant digits and their exponent (ties,
// where it and we differ, need far fewer binary digits than these values
// have).
std::string sub_ns_oracle(long double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3Le", value);  // d.ddde-X
  std::string digits = std::string(1, buf[0]) + std::string(buf + 2, 3);
  digits.erase(digits.find_last_not_of('0') + 1);
  const int exponent = std::atoi(buf + 6);
  return sub_ns(-exponent - 1, digits.c_str());
}

std::string whole_long_double(long double x) {
  char buf[5000];
  std::snprintf(buf, sizeof buf, "%.0Lf", x);
  return buf;
}

// Counts whose exact value takes more than 128 bits, every period kind,
// against an independent implementation of the rules with exact fractions.
TEST(Readable, WideLongDoubleCountsExactly) {
  const row rows[] = {
#include "readable_wide_rows.inc"
  };
  EXPECT_ROWS(rows);
}

TEST(Readable, LongDoubleExtremes) {
  constexpr long double denorm_min = std::numeric_limits<long double>::denorm_min();
  using ld_ns = qc::duration<long double, nano>;
  using ld_hours = qc::duration<long double, ratio<3600>>;
  const row rows[] = {
      {readable(ld_ns(LDBL_MIN)), sub_ns(4931, "3362")},
      {readable(ld_ns(denorm_min)), sub_ns(4950, "3645")},
      {readable(ld_ns(-denorm_min)), "-" + sub_ns(4950, "3645")},
      {readable(qc::duration<long double, pico>(denorm_min)), sub_ns(4953, "3645")},
      {readable(qc::duration<long double, ratio<1, LONG_MAX>>(denorm_min)), sub_ns(4960, "3952")},
      {readable(ld_hours(LDBL_MAX)), whole_long_double(LDBL_MAX) + "h0m0s"},
      {readable(ld_hours(-LDBL_MAX)), "-" + whole_long_double(LDBL_MAX) + "h0m0s"},
      {readable(qc::duration<long double, ratio<7200>>(LDBL_MAX / 2)), whole_long_double(LDBL_MAX) + "h0m0s"},
      {readable(qc::duration<long double>(0x1p16370L * 3600)), whole_long_double(0x1p16370L) + "h0m0s"},
      {readable(qc::duration<float, nano>(std::numeric_limits<float>::denorm_min())), sub_ns(44, "1401")},
      {readable(qc::duration<double, nano>(std::numeric_limits<double>::denorm_min())), sub_ns(323, "4941")},
      {readable(qc::duration<double, ratio<3600>>(DBL_MAX)), whole_long_double(DBL_MAX) + "h0m0s"},
  };
  EXPECT_ROWS(rows);
  // Hours of a huge count in seconds: its leading digits, its length and
  // the fields after it.
  const std::string text = readable(qc::duration<long double>(LDBL_MAX));
  char lead[64];
  std::snprintf(lead, sizeof lead, "%.14Le", LDBL_MAX / 3600);  // 3.30481...e+4928
  EXPECT_EQ(text.substr(0, 15), std::string(1, lead[0]) + std::string(lead + 2, 14));
  EXPECT_EQ(text.find('h'), 4929u);
  EXPECT_TRUE(std::regex_match(text.substr(4929), std::regex("h[0-9]{1,2}m[0-9]{1,2}(\\.[0-9]{1,3})?s"))) << text.substr(4929);
}

// `text` with every run of more than eight digits cut to its first and last
// four, which keeps what the form below looks at and spares std::regex
// thousands of digits.
std::string squeezed(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = std::min(text.find_first_not_of("0123456789", i), text.size());
    if (end - i > 8) {
      out += text.substr(i, 4) + text.substr(end - 4, 4);
      i = end;
    } else if (end == i) {
      out += text[i++];
    } else {
      out += text.substr(i, end - i);
      i = end;
    }
  }
  return out;
}

// The whole exponent range of long double, in periods from the finest to
// the coarsest: every call returns a text of the documented form, and below
// 1ns the digits are the C library's.
TEST(Readable, EveryLongDoubleExponentGivesItsText) {
  const std::regex form(
      "-?(0\\.[0-9]*[1-9]ns|[1-9][0-9]{0,2}(\\.[0-9]*[1-9])?(ns|us|ms|s)|([1-9][0-9]*h)?[0-9]{1,2}m[0-9]{1,2}(\\.[0-9]{0,2}[1-9])?s)");
  const long double mantissa = 0x1.921fb54442d18469p0L;  // pi / 2: all 64 bits in use
  for (int e = LDBL_MIN_EXP - LDBL_MANT_DIG; e < LDBL_MAX_EXP; e += 61) {
    const long double x = std::ldexp(e < LDBL_MIN_EXP ? 1.0L : mantissa, e);
    const std::string texts[] = {
        readable(qc::duration<long double, nano>(x)), readable(qc::duration<long double, ratio<1, LONG_MAX>>(x)),
        readable(qc::duration<long double, ratio<LONG_MAX>>(-x)), readable(qc::duration<long double, exa>(x)),
        readable(qc::duration<long double, ratio<7, 11>>(x))};
    for (const std::string& text : texts) {
      ASSERT_TRUE(std::regex_match(squeezed(text), form)) << e << " " << text.substr(0, 80);
    }
    if (x < 1) {
      ASSERT_EQ(texts[0], sub_ns_oracle(x)) << e;
    }
  }
}

// One value in several representations: the integral path with two periods
// and the floating path must agree, across the range where all are exact.
TEST(Readable, RepresentationsOfOneValueAgree) {
  std::mt19937_64 gen(11);
  for (int i = 0; i < 20000; ++i) {
    // Spread over every unit: a random number of decimal digits.
    const int digits = static_cast<int>(gen() % 14) + 1;
    long n = static_cast<long>(gen() % static_cast<unsigned long>(std::pow(10.0, digits)));
    if (gen() & 1) n = -n;
    const std::string want = readable(ns(n));
    ASSERT_EQ(readable(qc::duration<long, pico>(n * 1000)), want) << n;
    ASSERT_EQ(readable(qc::duration<double, nano>(static_cast<double>(n))), want) << n;
    ASSERT_EQ(readable(qc::duration<long double, pico>(static_cast<long double>(n) * 1000)), want) << n;
  }
}

}  // namespace
