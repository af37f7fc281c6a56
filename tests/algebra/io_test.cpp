// Stream output: count then unit, time points since their epoch, triples.

#include <quendra/chrono/io.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/ratio.hpp>

#include <gtest/gtest.h>

#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

namespace {

namespace qc = quendra::chrono;
using quendra::ratio;

// Each call builds a fresh stream, so flags, width or precision set in one check can't reach
// another.
template <class T>
std::string text(const T& value) {
  std::ostringstream s;
  s << value;
  return s.str();
}

TEST(DurationOutput, NamedUnitsAndBracketedPeriods) {
  struct row {
    std::string got;
    const char* want;
  };
  // Ratios reduce to lowest terms before a unit is chosen: ratio<120, 2> is 60/1 and prints as
  // min, while ratio<2, 6> prints as [1/3]. A whole period without a unit name drops its
  // denominator, as in [2] and [1000].
  const row rows[] = {
      {text(qc::nanoseconds(42)), "42ns"},
      {text(qc::microseconds(3)), "3us"},
      {text(qc::milliseconds(5)), "5ms"},
      {text(qc::seconds(7)), "7s"},
      {text(qc::minutes(2)), "2min"},
      {text(qc::hours(1)), "1h"},
      {text(qc::seconds(-7)), "-7s"},
      {text(qc::duration<int, ratio<1, 3>>(5)), "5[1/3]s"},
      {text(qc::duration<long, ratio<2>>(3)), "3[2]s"},
      {text(qc::duration<long, ratio<120, 2>>(4)), "4min"},
      {text(qc::duration<long, ratio<2, 6>>(4)), "4[1/3]s"},
      {text(qc::duration<long, ratio<7, 11>>(-1)), "-1[7/11]s"},
      {text(qc::duration<double, ratio<60>>(1.5)), "1.5min"},
      {text(qc::duration<long, quendra::kilo>(9)), "9[1000]s"},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.want);
}

TEST(DurationOutput, FormatsTheWholeTextWithTheStreamsFlags) {
  std::ostringstream s;
  // The width covers count and unit together: 12ms is four characters, so four blanks follow it to
  // fill 8. Left adjustment persists, but the width is used up by each value, so it is set again
  // for the second one.
  s << std::setw(8) << std::left << qc::milliseconds(12) << '|' << std::setw(6) << qc::seconds(3) << '|';
  EXPECT_EQ(s.str(), "12ms    |3s    |");

  std::ostringstream f;
  // 0.125 is exact in binary and lies halfway between 0.12 and 0.13; the expected text takes the
  // even digit.
  f << std::fixed << std::setprecision(2) << qc::duration<double>(0.125) << ' ' << std::hex
    << qc::nanoseconds(255);
  EXPECT_EQ(f.str(), "0.12s ffns");

  // The count follows the flags; the period in brackets is plain decimal.
  std::ostringstream p;
  // In hex the count 26 becomes 1a while the 30 in brackets stays 30, not 1e; showpos marks the 3
  // but not the 60.
  p << std::hex << qc::duration<int, ratio<1, 30>>(26) << ' ' << std::dec << std::showpos
    << qc::duration<int, ratio<60, 7>>(3);
  EXPECT_EQ(p.str(), "1a[1/30]s +3[60/7]s");
  // The stream keeps the state it was given, and no width is left over.
  EXPECT_TRUE(f.flags() & std::ios::hex);
  EXPECT_EQ(f.precision(), 2);
  EXPECT_EQ(f.width(), 0);
}

// Digits in threes, as a locale of the user's may group them.
struct grouping_in_threes : std::numpunct<char> {
  char do_thousands_sep() const override { return '\''; }
  // The string holds the character with value 3, not the digit '3'. The last group size repeats,
  // so 1234567 becomes 1'234'567.
  std::string do_grouping() const override { return "\3"; }
};

TEST(DurationOutput, WithAndWithoutAFieldWidthTheStreamsStateApplies) {
  // The locale owns the facet and deletes it, since the facet is built with a reference count of
  // zero.
  const std::locale grouping(std::locale::classic(), new grouping_in_threes);
  struct row {
    std::string got;
    const char* want;
  };
  // The manipulator runs just before the value because a width lasts for one output only. The
  // closing bar would be padded if any width were left over.
  const auto put = [&grouping](auto manipulate, const auto& value) {
    std::ostringstream s;
    s.imbue(grouping);
    manipulate(s);
    s << value << '|';
    return s.str();
  };
  const auto none = [](std::ostream&) {};
  const auto wide = [](std::ostream& s) { s << std::setw(14); };
  const auto right_star = [](std::ostream& s) { s << std::setfill('*') << std::right << std::setw(12); };
  const auto sci = [](std::ostream& s) { s << std::scientific << std::uppercase << std::setprecision(2); };
  // showpos adds no plus here, as hex output is an unsigned conversion: 255 gives 0xff.
  const auto pos_hex = [](std::ostream& s) { s << std::showpos << std::hex << std::showbase; };
  const row rows[] = {
      {put(none, qc::milliseconds(1234567)), "1'234'567ms|"},
      {put(wide, qc::milliseconds(1234567)), "   1'234'567ms|"},
      {put(right_star, qc::seconds(-42)), "********-42s|"},
      {put(sci, qc::duration<double, ratio<1, 3>>(1234.5)), "1.23E+03[1/3]s|"},
      {put(pos_hex, qc::minutes(255)), "0xffmin|"},
      {put(none, qc::system_clock::time_point(qc::nanoseconds(1500))), "1'500ns since epoch|"},
      {put(wide, qc::cpu_time_triple{1000, 2, 3}), "   {1'000;2;3}|"},
      {put(none, qc::cpu_time_triple{1000, 2, 3}), "{1'000;2;3}|"},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.want);
}

TEST(TimePointOutput, DurationSinceEpoch) {
  const qc::system_clock::time_point t(qc::nanoseconds(1500));
  EXPECT_EQ(text(t), "1500ns since epoch");
  // The unit comes from the time point's own duration, minutes, not from the clock's.
  EXPECT_EQ(text(qc::time_point<qc::steady_clock, qc::minutes>(qc::minutes(-3))), "-3min since epoch");

  std::ostringstream s;
  // The whole text is padded as one field: 18 characters in 22 leave four blanks in front.
  s << std::setw(22) << t;
  EXPECT_EQ(s.str(), "    1500ns since epoch");
}

TEST(TripleOutput, BracedAndSemicolonSeparated) {
  EXPECT_EQ(text(qc::cpu_time_triple{1, 2, 3}), "{1;2;3}");
  // The last value exceeds 32 bits, so a narrowed field would show.
  EXPECT_EQ(text(qc::cpu_time_triple{-4, 0, 9000000000}), "{-4;0;9000000000}");
  EXPECT_EQ(text(qc::process_cpu_clock::duration(qc::cpu_time_triple{1, 2, 3})), "{1;2;3}ns");
  EXPECT_EQ(text(qc::process_cpu_clock::time_point(qc::process_cpu_clock::duration(qc::cpu_time_triple{7, 8, 9}))),
            "{7;8;9}ns since epoch");
}

}  // namespace
