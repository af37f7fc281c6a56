// {fmt} formatting of durations, time points and triples: the text of the
// stream output, fill, align, width and precision (dynamic ones too), the
// readable form, chrono formats against {fmt}'s own formatting of
// std::chrono durations and of the C library's UTC fields, rejected options.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/fmt.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/ratio.hpp>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "chrono_rows.hpp"
#include "text_rows.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

namespace qc = quendra::chrono;
using qc::cpu_time_triple;

TEST(FmtFormat, TextOfTheStreamOutputPadded) {
  for (const auto& r : quendra_test::stream_text_rows()) EXPECT_EQ(r.got, r.want);
  // A triple time point, padded like the rest: the 1.1 text.
  EXPECT_EQ(fmt::format("{:>24}", qc::process_cpu_clock::time_point(qc::process_cpu_clock::duration(cpu_time_triple{1, 2, 3}))),
            "   {1;2;3}ns since epoch");
}

// With automatic numbering the value takes the first argument and a nested {} the next one, so the
// width or precision follows the value in each call. With manual numbering both must be numbered,
// as in the row with {0} and {1}, where the second {0} shows that the options of the first do not
// carry over.
TEST(FmtFormat, DynamicWidthAndPrecision) {
  struct row {
    std::string got;
    const char* want;
  };
  const qc::system_clock::time_point t(qc::nanoseconds(1500));
  // All rows are formatted while the array is built, so a format that throws ends the test before
  // the first comparison. Traced by hand: "3s" centred in 6 gets two stars on each side, "1500ns
  // since epoch" has 18 characters and gets two spaces up to 20, and -0.125 with one digit is
  // "-0.1s", five characters after five spaces.
  const row rows[] = {
      {fmt::format("{:>{}}", qc::milliseconds(5), 6), "   5ms"},
      {fmt::format("{:>8}", qc::milliseconds(5)), "     5ms"},
      {fmt::format("{0:*^{1}}|{0}", qc::seconds(3), 6), "**3s**|3s"},
      {fmt::format("{:<{}}|", t, 20), "1500ns since epoch  |"},
      {fmt::format("{:>{}}", cpu_time_triple{1, 2, 3}, 9), "  {1;2;3}"},
      {fmt::format("{:>{}r}", qc::seconds(90), 7), "  1m30s"},
      {fmt::format("{:.2}", qc::duration<double>(1.23456)), "1.23s"},
      {fmt::format("{:.0}", qc::duration<double, quendra::milli>(2.5)), "2ms"},  // as printf, ties to even
      {fmt::format("{:.3}", qc::duration<float, quendra::ratio<1, 3>>(0.5f)), "0.500[1/3]s"},
      {fmt::format("{:>10.{}}|", qc::duration<double>(-0.125), 1), "     -0.1s|"},
      {fmt::format("{:.{}}", qc::duration<long double, quendra::micro>(1.0L / 3), 5), "0.33333us"},
      {fmt::format("{:.2}", qc::time_point<qc::steady_clock, qc::duration<double>>(qc::duration<double>(1.5))),
       "1.50s since epoch"},
  };
  // One side is a std::string, so this compares characters; two const char* would be compared as
  // pointers.
  for (const row& r : rows) EXPECT_EQ(r.got, r.want);
}

TEST(FmtFormat, TextOfTheStreamForEveryCountAndUnit) { quendra_test::expect_stream_texts(); }
TEST(FmtFormat, TextOfTheStreamForLongDoubleCounts) { quendra_test::expect_long_double_stream_texts(); }
TEST(FmtFormat, TextWhateverTheGlobalLocale) { quendra_test::expect_texts_whatever_the_global_locale(); }

TEST(FmtFormat, ReadablePresentation) {
  for (const auto& r : quendra_test::readable_rows()) EXPECT_EQ(r.got, r.want);
}

// Each format goes through fmt::runtime, so that it reaches the parser when the test runs; as a
// literal it would stop the build in C++20.
TEST(FmtFormat, RejectedSpecs) {
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:x}"), qc::seconds(1)), fmt::format_error);
  // The width and the first r are good; the second r is left over where the closing brace must
  // come.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:5rr}"), qc::seconds(1)), fmt::format_error);
  // The order of options is fixed: a width goes before the r, as in "{:>12r}".
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:r5}"), qc::seconds(1)), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:+}"), qc::seconds(1)), fmt::format_error);
  // An opening brace cannot be a fill, since it would be confused with the start of a nested
  // argument.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:{<5}"), qc::seconds(1)), fmt::format_error);
  // Eleven digits do not fit a 32-bit int, so the parser has to notice the overflow while it reads
  // the width.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:99999999999}"), qc::seconds(1)), fmt::format_error);
  // Dynamic options: a missing or non-integer argument.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:{}}"), qc::seconds(1)), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:{}}"), qc::seconds(1), "5"), fmt::format_error);
  // The argument has the right type here and only its value is wrong, which cannot be known before
  // formatting.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:.{}}"), qc::duration<double>(1), -1), fmt::format_error);
  // A precision only for floating counts.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:.2}"), qc::seconds(1)), fmt::format_error);
  // The count of this time point is integral, so the rule for durations holds for it too; a time
  // point with a double count does take a precision.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:.2}"), qc::system_clock::time_point()), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:.2}"), cpu_time_triple{1, 2, 3}), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:.2r}"), qc::duration<double>(1)), fmt::format_error);
  // No readable form of triples.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:r}"), cpu_time_triple{1, 2, 3}), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:r}"), qc::process_cpu_clock::duration()), fmt::format_error);
}

// The expected text is {fmt}'s own for the std::chrono duration of equal count and period, so
// rules such as where the sign goes or how hours past a day are shown are not restated here. The
// literal rows at the end pin a few texts independently of the twin.
TEST(FmtChrono, DurationsAsTheirStdTwins) {
  const char* const formats[] = {"{:%H:%M:%S}", "{:%T}", "{:%Q}", "{:%q}", "{:%Q %q}", "{:%R}", "{:%r}",
                               "{:%I:%M %p}", "{:%M}", "{:%S}", "{:%%%n%t%H}", "{:>16%T}", "{:*^14%H:%M}",
                               "{:%Hy}"};
  for (const char* format : formats) {
    // Generic, because each call brings another pair of types. Nothing is caught here: a format
    // that either side refuses ends the test with the exception.
    const auto same = [format](auto ours, auto twin) {
      EXPECT_EQ(fmt::format(fmt::runtime(format), ours), fmt::format(fmt::runtime(format), twin)) << format;
    };
    // 3723500 ms is 1 h 2 min 3.5 s, so hours, minutes, seconds and a fraction all differ from
    // zero.
    same(qc::milliseconds(3723500), std::chrono::milliseconds(3723500));
    same(qc::nanoseconds(-1500), std::chrono::nanoseconds(-1500));
    // 23:59:59, the last second before the hours reach a full day; the next two counts, 25 h and
    // 30 h, lie beyond it.
    same(qc::seconds(86399), std::chrono::seconds(86399));
    same(qc::minutes(1500), std::chrono::minutes(1500));
    same(qc::hours(30), std::chrono::hours(30));
    same(qc::microseconds(123456789), std::chrono::microseconds(123456789));
    same(qc::duration<double>(1.5), std::chrono::duration<double>(1.5));
    same(qc::duration<float, quendra::milli>(-2.25f), std::chrono::duration<float, std::milli>(-2.25f));
    // Seven thirds of a second is no whole number of seconds, so the count must be converted
    // before it is split into fields.
    same(qc::duration<int, quendra::ratio<1, 3>>(7), std::chrono::duration<int, std::ratio<1, 3>>(7));
    same(qc::duration<unsigned, quendra::ratio<60>>(59), std::chrono::duration<unsigned, std::ratio<60>>(59));
  }
  struct row {
    std::string got;
    const char* want;
  };
  // The escapes in the %q row are the two UTF-8 bytes of the micro sign, where the plain output of
  // the library writes "us". In the row with a dynamic width, "00:00:59" has 8 characters and gets
  // two spaces to reach 10.
  const row rows[] = {
      {fmt::format("{:%H:%M:%S}", qc::milliseconds(3723500)), "01:02:03.500"},
      {fmt::format("{:%T}", qc::seconds(3723)), "01:02:03"},
      {fmt::format("{:%Q%q}", qc::microseconds(7)), "7\xc2\xb5s"},  // {fmt}'s unit, not ours
      {fmt::format("{:>{}%T}|", qc::seconds(59), 10), "  00:00:59|"},
      {fmt::format("{:.2%Q}", qc::duration<double>(1.5)), "1.50"},
      {fmt::format("{:.{}%Q}", qc::duration<double>(1.5), 1), "1.5"},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.want);
}

// Literal text before the first conversion, as {fmt} takes it for std::chrono.
TEST(FmtChrono, LiteralTextFirstAsForStdChrono) {
  quendra_test::expect_durations_as_std();
  quendra_test::expect_time_points_as_std();
  // Checked at compile time in C++20.
  EXPECT_EQ(fmt::format("{:[%Q]}", qc::nanoseconds(1)), "[1]");
  EXPECT_EQ(fmt::format("{:day %j of %Y}", qc::system_clock::time_point(qc::hours(24 * 40))), "day 041 of 1970");
  EXPECT_EQ(fmt::format("{:>12at %T}|", qc::system_clock::time_point(qc::seconds(59))), " at 00:00:59|");
}

// A zone fourteen hours east of UTC (POSIX form, no time zone data needed),
// in which {fmt} 9 writes std::chrono::system_clock time points.
class FmtChronoFarZone : public ::testing::Test {
protected:
  // In the POSIX form the offset counts westwards, so -14 means 14 hours ahead of UTC. tzset makes
  // the C library read the changed variable. The last check proves that the zone took effect: at
  // the epoch, local time must read 14 h. Without it, a zone that was ignored would let a
  // formatter that writes local time pass as one that writes UTC. A failed assertion here keeps
  // the test body from running.
  void SetUp() override {
    ASSERT_EQ(setenv("TZ", "XXX-14", 1), 0);
    tzset();
    ASSERT_EQ(fmt::format("{:%H}", std::chrono::system_clock::time_point()), "14");
  }
};

// {fmt}'s text of the C library's UTC fields of `seconds`, padded with
// `pad` (which {fmt} 9's std::tm formatting has no option for).
std::string c_library_utc(const char* format, std::time_t seconds, const char* pad = "{}") {
  std::tm fields{};
  // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and so cannot
  // stand in a function that returns a string.
  EXPECT_NE(gmtime_r(&seconds, &fields), nullptr);
  return fmt::format(fmt::runtime(pad), fmt::format(fmt::runtime(format), fields));
}

// Runs in the far zone, so a text made from local time would be 14 hours off and differ from the
// expected one. The first part compares pseudo-random instants at three resolutions with the C
// library; the second pins edge cases as literals.
TEST_F(FmtChronoFarZone, SystemTimePointsInUtc) {
  // `ours` may carry fill, align and width; `tm` holds the conversions alone, and `pad` the same
  // padding for a plain string.
  struct format {
    const char* ours;
    const char* tm;
    const char* pad;
  };
  // The last entry takes its width from an argument. The loop below passes 13 for it with each
  // format, the others ignore the extra argument, and "{:_^13}" is the matching fixed padding.
  const format formats[] = {
      {"{:%F %T}", "{:%F %T}", "{}"},
      {"{:%Y-%m-%d}", "{:%Y-%m-%d}", "{}"},
      {"{:%a %A %b %B %d %e}", "{:%a %A %b %B %d %e}", "{}"},
      {"{:%c}", "{:%c}", "{}"},
      {"{:%C %y %G %g}", "{:%C %y %G %g}", "{}"},
      {"{:%D %x %X}", "{:%D %x %X}", "{}"},
      {"{:%H %I %M %S %p %r %R}", "{:%H %I %M %S %p %r %R}", "{}"},
      {"{:%j %U %V %W %u %w}", "{:%j %U %V %W %u %w}", "{}"},
      {"{:%z}", "{:%z}", "{}"},
      {"{:%%%n%t at %T}", "{:%%%n%t at %T}", "{}"},
      {"{:>30%F %T}", "{:%F %T}", "{:>30}"},
      {"{:_^{}%F}", "{:%F}", "{:_^13}"},
  };
  // A fixed seed gives the same instants in each run, so a failure can be repeated.
  std::uint64_t state = 42;
  for (int i = 0; i < 2000; ++i) {
    // Unsigned arithmetic wraps modulo 2^64 by definition, which the generator relies on; a signed
    // state would overflow.
    state = state * 6364136223846793005u + 1442695040888963407u;
    // Read as signed, the state covers both signs: as nanoseconds, up to about 292 years before or
    // after 1970.
    const auto ns = static_cast<long>(state);
    // Division truncates towards zero, but an instant before 1970 belongs to the second that began
    // before it, so a negative remainder takes one more off. For ns = -1 the quotient is 0 and the
    // remainder -1, which gives second -1, 23:59:59 on the day before the epoch.
    const long seconds = ns / 1000000000 - (ns % 1000000000 < 0 ? 1 : 0);
    const qc::system_clock::time_point t{qc::nanoseconds(ns)};
    // seconds up to 9999 years either way of 1970, and a few ms.
    const long far = static_cast<long>(state >> 1) % 315569520000L - 157784760000L;
    // The shift by one bit keeps the number non-negative, so the remainder is too, and taking off
    // half the divisor centres the range on 1970. That half is about 5000 mean years, so negative
    // years occur as well as years after 1970.
    const qc::time_point<qc::system_clock, qc::seconds> s{qc::seconds(far)};
    // The quotient is taken as a count of milliseconds, not converted from nanoseconds: it reaches
    // about 9.2e15 ms, some 292,000 years either way, so years of more than four digits occur.
    const qc::time_point<qc::system_clock, qc::milliseconds> ms{qc::milliseconds(ns / 1000)};
    // Rounded down as above: a count of -1500 has quotient -1 and remainder -500, and so belongs
    // to second -2.
    const long ms_seconds = ns / 1000 / 1000 - (ns / 1000 % 1000 < 0 ? 1 : 0);
    for (const format& f : formats) {
      // Fatal, so the first mismatch ends the test instead of repeating itself for thousands of
      // instants; the message carries the format and the count needed to reproduce it.
      ASSERT_EQ(fmt::format(fmt::runtime(f.ours), t, 13), c_library_utc(f.tm, seconds, f.pad)) << f.ours << " " << ns;
      ASSERT_EQ(fmt::format(fmt::runtime(f.ours), s, 13), c_library_utc(f.tm, far, f.pad)) << f.ours << " " << far;
      ASSERT_EQ(fmt::format(fmt::runtime(f.ours), ms, 13), c_library_utc(f.tm, ms_seconds, f.pad)) << f.ours;
    }
  }
  using days32 = qc::duration<int, quendra::ratio<86400>>;
  using eons = qc::duration<long, quendra::ratio<1000000000000>>;
  struct row {
    std::string got;
    const char* want;
  };
  // The first row shows that %T of a time point drops the fraction, unlike %T of a duration.
  // -719528 days reaches year 0, whose ten-character date leaves 12 stars of the 22. One eon of
  // 10^12 s is about 31,688.7 years, so one before 1970 falls in year -29719. The unsigned row
  // holds the largest 32-bit count, which must not be read as negative.
  const row rows[] = {
      {fmt::format("{:%F %T}", qc::system_clock::time_point(qc::nanoseconds(1700000000123456789))),
       "2023-11-14 22:13:20"},
      {fmt::format("{:%F %T}", qc::system_clock::time_point(qc::nanoseconds(-1))), "1969-12-31 23:59:59"},
      {fmt::format("{:%F %T %z %Z}", qc::system_clock::time_point()), "1970-01-01 00:00:00 +0000 UTC"},
      {fmt::format("{:*<22%F}|", qc::time_point<qc::system_clock, days32>(days32(-719528))),
       "0000-01-01************|"},
      {fmt::format("{:%F %a}", qc::time_point<qc::system_clock, days32>(days32(2932897))), "10000-01-01 Sat"},
      {fmt::format("{:%Y}", qc::time_point<qc::system_clock, eons>(eons(-1))), "-29719"},
      {fmt::format("{:>{}%T}|", qc::time_point<qc::system_clock, qc::minutes>(qc::minutes(-1)), 9), " 23:59:00|"},
      {fmt::format("{:%F}", qc::time_point<qc::system_clock, qc::duration<std::uint32_t>>(
                                qc::duration<std::uint32_t>(4294967295u))),
       "2106-02-07"},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.want);
  // The 1.1 texts stay where no conversion is asked for.
  EXPECT_EQ(fmt::format("{}", qc::system_clock::time_point(qc::nanoseconds(5))), "5ns since epoch");
  // Checked in the far zone as well: padding without a conversion stays with the plain text, three
  // characters after five spaces.
  EXPECT_EQ(fmt::format("{:>8}", qc::milliseconds(5)), "     5ms");
}

// All but the last format fail on their text or on the type of the argument. The last one is a
// good format, so it can be a literal and passes the C++20 check; its single eon of INT64_MAX
// seconds is some 292 billion years, far more than the int year field of std::tm holds.
TEST(FmtChrono, RejectedChronoFormats) {
  using sys_double = qc::time_point<qc::system_clock, qc::duration<double>>;
  using eons = qc::duration<long, quendra::ratio<INT64_MAX>>;
  // Conversions {fmt} refuses: a date of a duration, an unknown one, a lone %.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:%Y}"), qc::seconds(1)), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:%F}"), qc::seconds(1)), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:%K}"), qc::seconds(1)), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:%K}"), qc::system_clock::time_point()), fmt::format_error);
  // %H is complete; the % after it has no conversion letter before the format ends.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:%H%}"), qc::system_clock::time_point()), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:%Q}"), qc::system_clock::time_point()), fmt::format_error);
  // Time points with no calendar here, counts that are no numbers.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:%T}"), qc::steady_clock::time_point()), fmt::format_error);
  // %F is good for system_clock with an integral count; the double count alone makes it fail.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:%F}"), sys_double()), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:%T}"), qc::process_cpu_clock::duration()), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:%T}"), cpu_time_triple{1, 2, 3}), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:%T}"), qc::process_cpu_clock::time_point()), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:r}"), qc::process_cpu_clock::time_point()), fmt::format_error);
  // Options that do not mix.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:.2%T}"), qc::seconds(1)), fmt::format_error);
  // Both reasons to refuse meet here: an integral count, and r together with a precision.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:.2r}"), qc::seconds(1)), fmt::format_error);
  // Literal text is no option of ours where no conversion follows.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:x}"), qc::seconds(1)), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:at}"), qc::system_clock::time_point()), fmt::format_error);
  // L is taken in front of a conversion, as in "{:L%T}", but not on its own.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:L}"), qc::seconds(1)), fmt::format_error);
  // A year that std::tm cannot hold, known only when formatting.
  EXPECT_THROW((void)fmt::format("{:%F}", qc::time_point<qc::system_clock, eons>(eons(1))), fmt::format_error);
}

}  // namespace
