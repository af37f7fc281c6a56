/*
 * Formats durations, time points and triples, and sets each text beside the one it must equal. Two
 * functions return rows with literal expectations, which the calling test compares; the expect_
 * functions do their own comparing, mostly against what operator<< writes for the same value.
 * expect_stream_texts and its long double counterpart feed counts to one template that spreads
 * each over many periods. The last kind changes the global locale for a moment and checks that
 * number texts ignore it.
 */
#ifndef QUENDRA_TESTS_FMT_TEXT_ROWS_HPP
#define QUENDRA_TESTS_FMT_TEXT_ROWS_HPP

// The texts that every fmt.hpp implementation gives, whichever {fmt} picks
// it: the stream output padded, and the readable form. Include after the
// formatting header under test.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/io.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/ratio.hpp>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace quendra_test {

// `got` owns its text, while `want` points to a string literal, which outlives the returned
// vector. Comparing the two compares characters.
struct text_row {
  std::string got;
  const char* want;
};

// The rows only pair texts; nothing is checked until the caller compares them.
inline std::vector<text_row> stream_text_rows() {
  namespace qc = quendra::chrono;
  using qc::cpu_time_triple;
  const qc::system_clock::time_point t(qc::nanoseconds(1500));
  // Centring "3s" in 9 leaves 7 fill characters, and the odd one goes to the right: three before,
  // four after. "1500ns since epoch" has 18 characters, so a width of 20 adds two spaces.
  return {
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
}

inline std::vector<text_row> readable_rows() {
  namespace qc = quendra::chrono;
  // 59.9999 s reads "1m0s": rounding has to come before the split into minutes and seconds, or the
  // seconds would show as 60. 7205 s is 2 h and 5 s, and the zero minutes between them are kept.
  // The width counts the finished text: "1m30s" has 5 characters and gets 7 spaces up to 12.
  return {
      {fmt::format("{:r}", qc::nanoseconds(12500)), "12.5us"},
      {fmt::format("{:>12r}", qc::seconds(90)), "       1m30s"},
      {fmt::format("{:_<8r}|", qc::milliseconds(-2500)), "-2.5s___|"},
      {fmt::format("{:r}", qc::duration<double>(59.9999)), "1m0s"},
      {fmt::format("{:r}", qc::nanoseconds(0)), "0s"},
      {fmt::format("{:r}", qc::system_clock::time_point(qc::seconds(7205))), "2h0m5s since epoch"},
  };
}

// A fresh stream for each value, so no flags, precision or width left by an earlier one can alter
// the text.
template <class T>
std::string streamed(const T& value) {
  std::ostringstream s;
  s << value;
  return s.str();
}

// `{}` and `{:>30}` of `value` are its stream text, as is.
template <class T>
void expect_streamed(const T& value) {
  const std::string text = streamed(value);
  EXPECT_EQ(fmt::format("{}", value), text);
  // The sizes are unsigned, so 30 minus a longer text would wrap to a huge count; the condition
  // gives no padding instead, which also matches a width that never cuts.
  EXPECT_EQ(fmt::format("{:>30}", value), std::string(text.size() < 30 ? 30 - text.size() : 0, ' ') + text);
}

// Counts of every kind, in every unit and bracketed periods, as durations
// and as time points: {fmt}'s text is the stream's.
template <class Rep>
void expect_streamed_in_every_unit(Rep count) {
  namespace qc = quendra::chrono;
  using quendra::ratio;
  {
    using rep = Rep;
    expect_streamed(qc::duration<rep, quendra::nano>(count));
    expect_streamed(qc::duration<rep, quendra::micro>(count));
    expect_streamed(qc::duration<rep, quendra::milli>(count));
    expect_streamed(qc::duration<rep>(count));
    expect_streamed(qc::duration<rep, ratio<60>>(count));
    expect_streamed(qc::duration<rep, ratio<3600>>(count));
    expect_streamed(qc::duration<rep, ratio<1, 3>>(count));
    expect_streamed(qc::duration<rep, ratio<86400>>(count));
    // Two consecutive numbers share no factor, so the ratio cannot be reduced and both 19-digit
    // terms appear in the brackets, a text longer than 30 characters.
    expect_streamed(qc::duration<rep, ratio<INTMAX_MAX - 1, INTMAX_MAX>>(count));
    expect_streamed(qc::time_point<qc::system_clock, qc::duration<rep, quendra::milli>>(
        qc::duration<rep, quendra::milli>(count)));
    expect_streamed(qc::time_point<qc::steady_clock, qc::duration<rep, ratio<7, 11>>>(
        qc::duration<rep, ratio<7, 11>>(count)));
  }
}

inline void expect_stream_texts() {
  namespace qc = quendra::chrono;
  // Lets the count's type be deduced anew in each call, so one name serves for all the types
  // below.
  const auto every_unit = [](auto count) { expect_streamed_in_every_unit(count); };
  for (const long long v : {0LL, 1LL, -1LL, 42LL, -1234567LL, std::numeric_limits<long long>::min(),
                            std::numeric_limits<long long>::max()}) {
    every_unit(v);
    // The narrowing casts keep the low bits, so the narrower types get other numbers: the long
    // long minimum becomes 0, the maximum -1, and -1234567 becomes 10617 as a 16-bit short.
    every_unit(static_cast<int>(v));
    every_unit(static_cast<short>(v));
  }
  for (const unsigned long long v : {0ULL, 7ULL, std::numeric_limits<unsigned long long>::max()}) {
    every_unit(v);
    every_unit(static_cast<unsigned>(v));
  }
  const double inf = std::numeric_limits<double>::infinity();
  // Chosen for the edges of number output: signed zeros and NaNs, infinities, the smallest and
  // largest doubles, 0.0001 and 1e-5 on either side of the switch to an exponent, and 999999.5,
  // which carries over to 1e+06 at six digits.
  for (const double v : {0.0, -0.0, 1.5, -2.25, 0.1, 1.0 / 3, 123456.0, 1234565.0, 999999.5, 1e-5, 0.0001, 1e100,
                         -1e-300, 4.9e-324, 1.7976931348623157e308, inf, -inf, std::nan(""), -std::nan("")}) {
    every_unit(v);
    every_unit(static_cast<float>(v));
  }
  expect_streamed(qc::system_clock::time_point(qc::nanoseconds(1700000000123456789)));
  expect_streamed(qc::cpu_time_triple{-4, 0, INT64_MAX});
  expect_streamed(qc::process_cpu_clock::duration(qc::cpu_time_triple{1, 2, INT64_MIN}));
  expect_streamed(qc::process_cpu_clock::time_point(qc::process_cpu_clock::duration(qc::cpu_time_triple{7, 8, 9})));
}

// Digits in threes, as a locale of the user's may group them.
struct grouping_in_threes : std::numpunct<char> {
  char do_thousands_sep() const override { return '\''; }
  // The character has the value 3 and is not the digit '3'. The last group size repeats, so
  // 1234567 would be written 1'234'567.
  std::string do_grouping() const override { return "\3"; }
};

// {fmt} writes numbers whatever the global locale says, ours as std's.
inline void expect_texts_whatever_the_global_locale() {
  namespace qc = quendra::chrono;
  // The locale takes ownership of the facet and deletes it, so the new needs no delete here. The
  // call returns the former global locale, kept for restoring.
  const std::locale before = std::locale::global(std::locale(std::locale::classic(), new grouping_in_threes));
  const std::string ours = fmt::format("{} {:>12} {}", qc::milliseconds(1234567), qc::seconds(12345),
                                       qc::cpu_time_triple{1000, 2, 3});
  const std::string std_text = fmt::format("{}", std::chrono::milliseconds(1234567));
  // Restored once both texts are made and before the checks, so the grouping does not reach other
  // tests or failure messages.
  std::locale::global(before);
  EXPECT_EQ(ours, "1234567ms       12345s {1000;2;3}");
  EXPECT_EQ(std_text, "1234567ms");
}

// Apart, since valgrind computes x87 long double in double precision.
inline void expect_long_double_stream_texts() {
  // 1e-4000 and 1e4000 lie outside the range of double, so these counts show that no step goes
  // through one.
  for (const long double v : {0.0L, -2.25L, 1.0L / 3, 1e-4000L, 1e4000L, 1234565.0L})
    expect_streamed_in_every_unit(v);
}

}  // namespace quendra_test

#endif
