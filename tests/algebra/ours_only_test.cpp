// A translation unit that uses only our durations, unqualified, with
// <chrono> included beside them: every expression means what it meant
// before the std conversions came, and none is ambiguous.

#include <quendra/chrono.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <type_traits>

namespace {

using namespace quendra::chrono;
using quendra::ratio;

// Uses the library's names unqualified with <chrono> also included, and checks that each
// expression compiles, has the expected type and gives the expected value. The static_asserts fix
// result types and implicit conversions, and an ambiguous overload would stop the build there. The
// tests then evaluate the same kinds of expression on durations and on time points.
static_assert(std::is_same_v<decltype(seconds(1) + milliseconds(1)), milliseconds>);
static_assert(std::is_same_v<decltype(minutes(2) - seconds(30)), seconds>);
static_assert(std::is_same_v<std::common_type_t<hours, milliseconds>, milliseconds>);
static_assert(std::is_same_v<decltype(duration_cast<seconds>(milliseconds(1500))), seconds>);
// Seconds to milliseconds multiplies by a whole number and is implicit. The other way could lose a
// remainder and needs a duration_cast.
static_assert(std::is_convertible_v<seconds, milliseconds> && !std::is_convertible_v<milliseconds, seconds>);
static_assert(seconds(1) == milliseconds(1000) && milliseconds(999) < seconds(1) && hours(1) > minutes(59));

TEST(OnlyOurs, ExpressionsKeepTheirMeaning) {
  EXPECT_EQ((seconds(1) + milliseconds(1)).count(), 1001);
  // The cast truncates -1.5 toward zero and gives -1, while floor goes down to -2.
  EXPECT_EQ(duration_cast<seconds>(milliseconds(-1500)).count(), -1);
  EXPECT_EQ(floor<seconds>(milliseconds(-1500)).count(), -2);
  EXPECT_EQ(ceil<seconds>(milliseconds(1500)).count(), 2);
  EXPECT_EQ(round<seconds>(milliseconds(2500)).count(), 2);
  EXPECT_EQ(abs(milliseconds(-3)).count(), 3);
  EXPECT_EQ(hours(1) / minutes(7), 8);
  EXPECT_EQ((hours(1) % minutes(7)).count(), 4);
  milliseconds m = seconds(1);
  m += milliseconds(5);
  // The count goes from 1000 to 1005 and then doubles to 2010.
  m *= 2;
  EXPECT_EQ(m.count(), 2010);
  const duration<double> d = milliseconds(1500);
  EXPECT_EQ(d.count(), 1.5);

  const system_clock::time_point t(seconds(3));
  const auto later = t + milliseconds(250);
  EXPECT_EQ(duration_cast<milliseconds>(later.time_since_epoch()).count(), 3250);
  EXPECT_EQ(time_point_cast<seconds>(later).time_since_epoch().count(), 3);
  // The difference is in the clock's own nanoseconds, so 250 ms count as 250000000.
  EXPECT_EQ((later - t).count(), 250000000);
  EXPECT_TRUE(t < later);
  const auto before = steady_clock::now();
  // Two readings of a steady clock may be equal, so the check is "not later" and not "earlier".
  EXPECT_LE(before, steady_clock::now());
  EXPECT_EQ(to_std(milliseconds(7)).count(), 7);
  EXPECT_EQ(from_std(std::chrono::milliseconds(7)), milliseconds(7));
}

// The forms that std durations now join, written with ours alone: the
// same overloads as before, unambiguous, with our types.
static_assert(std::is_same_v<decltype(steady_clock::now() + milliseconds(250)), steady_clock::time_point>);
static_assert(std::is_same_v<decltype(milliseconds(5) + system_clock::now() - seconds(1)), system_clock::time_point>);
static_assert(std::is_same_v<decltype(floor<seconds>(milliseconds(1500))), seconds> &&
              std::is_same_v<decltype(ceil<seconds>(milliseconds(1500))), seconds> &&
              std::is_same_v<decltype(round<seconds>(milliseconds(1500))), seconds> &&
              std::is_same_v<decltype(abs(milliseconds(-3))), milliseconds>);
// Flooring a time point keeps the clock and changes only the duration.
static_assert(std::is_same_v<decltype(floor<seconds>(system_clock::now())), time_point<system_clock, seconds>>);

TEST(OnlyOurs, TimePointsAndRemaindersKeepTheirMeaning) {
  const time_point<steady_clock, milliseconds> deadline(seconds(10));
  EXPECT_EQ((deadline - seconds(1)).time_since_epoch(), seconds(9));
  EXPECT_EQ((milliseconds(5) + deadline).time_since_epoch(), milliseconds(10005));
  EXPECT_EQ((deadline + milliseconds(250)) - deadline, milliseconds(250));
  const milliseconds d(19);
  // 19 ms + 1 s is 1019 ms, and 1019 / 10 truncates to 101.
  EXPECT_EQ((d + seconds(1)) / milliseconds(10), 101);
  EXPECT_EQ(milliseconds(10) % milliseconds(7), milliseconds(3));
  // With a plain number on the right, % works on the count and the result is still a duration.
  EXPECT_EQ(milliseconds(10) % 7, milliseconds(3));
  // 10000 + 999 is 10999 ms, one short of the next second, so the floor stays at 10 s.
  EXPECT_EQ(floor<seconds>(deadline + milliseconds(999)).time_since_epoch(), seconds(10));
  EXPECT_EQ(round<seconds>(milliseconds(-2500)), seconds(-2));
  EXPECT_EQ(readable(milliseconds(1500)), "1.5s");
  auto t = deadline;
  t += seconds(1);
  t -= milliseconds(500);
  ++t;
  t--;
  // t has gone through 11000, 10500, 10501 and back to 10500 ms. The postfix form returns that
  // value and leaves 10501 behind, from which --t returns to 10500.
  EXPECT_EQ((t++).time_since_epoch(), milliseconds(10500));
  EXPECT_EQ((--t).time_since_epoch(), milliseconds(10500));
}

}  // namespace
