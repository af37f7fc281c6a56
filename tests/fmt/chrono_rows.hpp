#ifndef QUENDRA_TESTS_FMT_CHRONO_ROWS_HPP
#define QUENDRA_TESTS_FMT_CHRONO_ROWS_HPP

// Chrono formats that every fmt.hpp implementation takes as {fmt} takes them
// for std::chrono, literal text before the first conversion included: each
// format of ours beside {fmt}'s own text of the std::chrono twin. Include
// after the formatting header under test.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/ratio.hpp>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace quendra_test {

// Formats for every duration with a numeric count; the ones with a
// precision for floating counts only, as {fmt} has them.
inline constexpr const char* duration_formats[] = {
    "{:[%Q]}",         "{:[%Q %q]}",        "{:x%H}",           "{:took %T}",         "{:r%T}",
    "{:L%T}",          "{:>20took %T}",     "{:*^{}elapsed %M:%S}", "{:%%%Q}",        "{:a%Hb%Mc}",
    "{:<%T>}",         "{:%T and %Q%q}",    "{:#%H}",           "{:5x%R}",            "{:Lx%Q}",
    "{:>6%q}",         "{:é^9é%H}"};  // padded in characters, not bytes
inline constexpr const char* floating_duration_formats[] = {"{:.2[%Q]}", "{:>12.1~%Q%q}", "{:.{}at %S}"};

// Each format of `formats` of `ours` and of its std::chrono twin: the same text.
template <class Ours, class Twin, std::size_t N>
void expect_as_std(const char* const (&formats)[N], Ours ours, Twin twin) {
  for (const char* format : formats) {
    std::string got;
    try {
      got = fmt::format(fmt::runtime(format), ours, 17);
    } catch (const fmt::format_error& e) {
      got = std::string("format_error: ") + e.what();
    }
    EXPECT_EQ(got, fmt::format(fmt::runtime(format), twin, 17)) << format;
  }
}

inline void expect_durations_as_std() {
  namespace qc = quendra::chrono;
  const auto both = [](auto ours, auto twin) { expect_as_std(duration_formats, ours, twin); };
  both(qc::nanoseconds(1), std::chrono::nanoseconds(1));
  both(qc::milliseconds(3723500), std::chrono::milliseconds(3723500));
  both(qc::seconds(-86399), std::chrono::seconds(-86399));
  both(qc::minutes(1500), std::chrono::minutes(1500));
  both(qc::hours(30), std::chrono::hours(30));
  both(qc::duration<int, quendra::ratio<1, 3>>(7), std::chrono::duration<int, std::ratio<1, 3>>(7));
  both(qc::duration<unsigned, quendra::ratio<60>>(59), std::chrono::duration<unsigned, std::ratio<60>>(59));
  const auto floating = [](auto ours, auto twin) {
    expect_as_std(duration_formats, ours, twin);
    expect_as_std(floating_duration_formats, ours, twin);
  };
  floating(qc::duration<double>(1.5), std::chrono::duration<double>(1.5));
  floating(qc::duration<float, quendra::milli>(-2.25f), std::chrono::duration<float, std::milli>(-2.25f));
}

// {fmt} 9 writes std::chrono::system_clock time points in local time, and
// has no fill, align or width for them: formats without those, in a zone
// that is UTC, so that both texts are of the same fields.
inline constexpr const char* time_point_formats[] = {
    "{:day %j of %Y}", "{:at %T}", "{:[%F %T]}", "{:.2%F}", "{:L%F}", "{:r%F}", "{:on %a, %d %b %Y}",
    "{:%%%F}",         "{:%Y.}",   "{:x%H:%M:%S%z}"};

inline void expect_time_points_as_std() {
  namespace qc = quendra::chrono;
  ASSERT_EQ(setenv("TZ", "UTC0", 1), 0);
  tzset();
  for (const long s : {0L, 1700000000L, -1L, -86400L * 365 * 70 - 12345, 4102444799L}) {
    const std::chrono::system_clock::time_point twin{std::chrono::seconds(s)};
    expect_as_std(time_point_formats, qc::system_clock::time_point(qc::seconds(s)), twin);
    expect_as_std(time_point_formats, qc::time_point<qc::system_clock, qc::seconds>(qc::seconds(s)), twin);
  }
  // Padded in characters, not bytes.
  EXPECT_EQ(fmt::format("{:*>13é %F}", qc::system_clock::time_point()), "*é 1970-01-01");
  EXPECT_EQ(fmt::format("{:é<12%F}|", qc::system_clock::time_point()), "1970-01-01éé|");
}

}  // namespace quendra_test

#endif
