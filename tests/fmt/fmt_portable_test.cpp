// The formatting that {fmt} 10 and newer get (the options of 1.1 through
// {fmt}'s public interface), checked here against {fmt} 9: the stream text,
// fill, align and width, the readable form, rejected options.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/detail/fmt_portable.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/ratio.hpp>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <string>

namespace {

namespace qc = quendra::chrono;
using qc::cpu_time_triple;

TEST(FmtFormat, TextOfTheStreamOutputPadded) {
  struct row {
    std::string got;
    const char* want;
  };
  const qc::system_clock::time_point t(qc::nanoseconds(1500));
  const row rows[] = {
      {fmt::format("{}", qc::nanoseconds(42)), "42ns"},
      {fmt::format("{}", qc::minutes(-2)), "-2min"},
      {fmt::format("{}", qc::duration<int, quendra::ratio<1, 3>>(5)), "5[1/3]s"},
      {fmt::format("{}", qc::duration<double>(1.5)), "1.5s"},
      {fmt::format("{:8}|", qc::milliseconds(12)), "12ms    |"},  // left by default, as text
      {fmt::format("{:>8}|", qc::milliseconds(12)), "    12ms|"},
      {fmt::format("{:*^9}", qc::seconds(3)), "***3s****"},
      {fmt::format("{:-<5}", qc::seconds(3)), "3s---"},
      {fmt::format("{:é>6}", qc::nanoseconds(5)), "ééé5ns"},  // a fill of two bytes is one character
      {fmt::format("{:2}", qc::nanoseconds(12345)), "12345ns"},  // width below the text: no cut
      {fmt::format("{}", t), "1500ns since epoch"},
      {fmt::format("{:>20}", t), "  1500ns since epoch"},
      {fmt::format("{}", cpu_time_triple{1, 2, 3}), "{1;2;3}"},
      {fmt::format("{:>9}", cpu_time_triple{1, -2, 3}), " {1;-2;3}"},
      {fmt::format("{}", qc::process_cpu_clock::duration(cpu_time_triple{1, 2, 3})), "{1;2;3}ns"},
      {fmt::format("{} and {}", qc::seconds(1), qc::milliseconds(2)), "1s and 2ms"},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.want);
}

TEST(FmtFormat, ReadablePresentation) {
  struct row {
    std::string got;
    const char* want;
  };
  const row rows[] = {
      {fmt::format("{:r}", qc::nanoseconds(12500)), "12.5us"},
      {fmt::format("{:>12r}", qc::seconds(90)), "       1m30s"},
      {fmt::format("{:_<8r}|", qc::milliseconds(-2500)), "-2.5s___|"},
      {fmt::format("{:r}", qc::duration<double>(59.9999)), "1m0s"},
      {fmt::format("{:r}", qc::nanoseconds(0)), "0s"},
      {fmt::format("{:r}", qc::system_clock::time_point(qc::seconds(7205))), "2h0m5s since epoch"},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.want);
}

TEST(FmtFormat, RejectedSpecs) {
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:x}"), qc::seconds(1)), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:5rr}"), qc::seconds(1)), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:{}}"), qc::seconds(1), 5), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:99999999}"), qc::seconds(1)), fmt::format_error);
  // No readable form of triples.
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:r}"), cpu_time_triple{1, 2, 3}), fmt::format_error);
  EXPECT_THROW((void)fmt::format(fmt::runtime("{:r}"), qc::process_cpu_clock::duration()), fmt::format_error);
}

}  // namespace
