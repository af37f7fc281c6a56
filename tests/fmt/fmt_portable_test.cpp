// The formatting that {fmt} 10 and newer get (the options of 1.1 through
// {fmt}'s public interface), checked here against {fmt} 9: the stream text,
// fill, align and width, the readable form, rejected options.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/detail/fmt_portable.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/ratio.hpp>

#include <fmt/format.h>

#include "chrono_rows.hpp"
#include "text_rows.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace qc = quendra::chrono;
using qc::cpu_time_triple;

// Which formatter makes these texts is settled by include order: fmt_portable.hpp comes before
// text_rows.hpp, so the inline helpers there format through it.
TEST(FmtFormat, TextOfTheStreamOutputPadded) {
  for (const auto& r : quendra_test::stream_text_rows()) EXPECT_EQ(r.got, r.want);
}

TEST(FmtFormat, TextOfTheStreamForEveryCountAndUnit) { quendra_test::expect_stream_texts(); }
TEST(FmtFormat, TextOfTheStreamForLongDoubleCounts) { quendra_test::expect_long_double_stream_texts(); }
TEST(FmtFormat, TextWhateverTheGlobalLocale) { quendra_test::expect_texts_whatever_the_global_locale(); }

TEST(FmtFormat, ReadablePresentation) {
  for (const auto& r : quendra_test::readable_rows()) EXPECT_EQ(r.got, r.want);
}

// The first helper sets no zone; the second sets TZ to UTC0 for the whole process before it
// compares time points. In the lines after them, 24 * 40 hours is 40 whole days past 1 January,
// hence day 041, and "at 00:00:59" has 11 characters, so a width of 12 adds one space.
TEST(FmtChrono, LiteralTextFirstAsForStdChrono) {
  quendra_test::expect_durations_as_std();
  quendra_test::expect_time_points_as_std();
  EXPECT_EQ(fmt::format("{:[%Q]}", qc::nanoseconds(1)), "[1]");
  EXPECT_EQ(fmt::format("{:day %j of %Y}", qc::system_clock::time_point(qc::hours(24 * 40))), "day 041 of 1970");
  EXPECT_EQ(fmt::format("{:>12at %T}|", qc::system_clock::time_point(qc::seconds(59))), " at 00:00:59|");
}

// fmt::runtime puts the parsing off to run time; a literal format would be refused by the compiler
// in C++20 and could not throw here.
TEST(FmtFormat, RejectedSpecs) {
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:x}"), qc::seconds(1)), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:5rr}"), qc::seconds(1)), fmt::format_error);
  // A width taken from an argument is refused by this formatter even though the integer 5 is
  // supplied.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:{}}"), qc::seconds(1), 5), fmt::format_error);
  // This width would fit an int, so the refusal comes from a lower limit than overflow.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:99999999}"), qc::seconds(1)), fmt::format_error);
  // Chrono formats {fmt} refuses, or of types with none.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:%F}"), qc::seconds(1)), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:x%K}"), qc::seconds(1)), fmt::format_error);
  // The precision is what fails: the count is integral, and "{:%T}" alone is a good format for it.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:.2%T}"), qc::seconds(1)), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:%Q}"), qc::system_clock::time_point()), fmt::format_error);
  // Literal text and padding do not help a clock without a calendar: the %T is still refused.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:>9at %T}"), qc::steady_clock::time_point()), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:%T}"), cpu_time_triple{1, 2, 3}), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:[%T]}"), qc::process_cpu_clock::duration()), fmt::format_error);
  // No readable form of triples.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:r}"), cpu_time_triple{1, 2, 3}), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:r}"), qc::process_cpu_clock::duration()), fmt::format_error);
}

}  // namespace
