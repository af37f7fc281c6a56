// Time points and durations of ours beside std::chrono's durations and time
// points, as a user with the standard literals writes them: each result is
// the one std gives for the same values with std's own types (its oracle),
// in our type where our time point or duration takes part.

#include "std_mixed_rules.hpp"

#include <quendra/chrono.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <type_traits>

namespace {

namespace qc = quendra::chrono;
using namespace std::chrono_literals;
using std_mixed_rules::tag_clock;

// Runs each mixed expression twice, once with our type and once with its std twin holding the same
// count, and expects equal values. The helper templates carry out the comparison for one pair of
// types and counts, while the tests supply the type pairs and loop over the counts. Result types
// are checked at compile time inside the helpers, so a wrong type stops the build before any value
// is compared. Where counts are reduced with % first, it is to keep them within the range of the
// types used.
template <class D>
using our_point = qc::time_point<tag_clock, D>;
template <class D>
using std_point = std::chrono::time_point<tag_clock, D>;

// Our time point of duration Ours (count a) with the std duration Std
// (count b), against std's time point of Ours' twin with the same Std.
template <class Ours, class Std>
void expect_point_mix(long a, long b) {
  using twin = std_mixed_rules::std_twin<Ours>;
  // Both points start from the same count in the same period, so any later difference comes from
  // the operators.
  const our_point<Ours> t{Ours(static_cast<typename Ours::rep>(a))};
  const std_point<twin> st{twin(static_cast<typename twin::rep>(a))};
  const Std d(static_cast<typename Std::rep>(b));
  const std::string context = std::to_string(a) + " with " + std::to_string(b);
  auto expect_same = [&](const auto& ours, const auto& theirs, const char* what) {
    using result = std::remove_cv_t<std::remove_reference_t<decltype(ours)>>;
    using std_result = std::remove_cv_t<std::remove_reference_t<decltype(theirs)>>;
    // Our result cannot be the same type as std's, so its duration is mapped to the std twin and
    // that is compared.
    static_assert(std::is_same_v<std_mixed_rules::std_twin<typename result::duration>, typename std_result::duration>,
                  "result duration differs from std's");
    // Bare counts are enough here, since the assertion above has already fixed equal periods.
    EXPECT_EQ(ours.time_since_epoch().count(), theirs.time_since_epoch().count()) << what << " " << context;
  };
  expect_same(t + d, st + d, "point + std");
  expect_same(d + t, d + st, "std + point");
  expect_same(t - d, st - d, "point - std");
  // Copies, because += and -= change their left side. The second step starts from the result of
  // the first and so brings both back to a.
  our_point<Ours> u = t;
  std_point<twin> su = st;
  // Compound assignment keeps the point's own duration, so it takes part only where Std converts
  // without loss: std milliseconds into our nanoseconds, but not into our seconds.
  if constexpr (std::is_convertible_v<Std, Ours>) {
    expect_same(u += d, su += d, "point += std");
    expect_same(u -= d, su -= d, "point -= std");
  }
}

TEST(StdMixedArithmetic, OurTimePointsWithStdDurations) {
  const long counts[] = {0, 1, -1, 250, -1000, 86399, 1234567891};
  for (const long a : counts) {
    for (const long b : counts) {
      expect_point_mix<qc::nanoseconds, std::chrono::milliseconds>(a, b);
      expect_point_mix<qc::seconds, std::chrono::milliseconds>(a, b);
      expect_point_mix<qc::milliseconds, std::chrono::hours>(a, b);
      // Both counts are int and meet in sixths, so they are cut first: 1234567891 thirds would be
      // 2469135782 sixths, beyond int, while the reduced 67891 gives 135782.
      expect_point_mix<qc::duration<int, quendra::ratio<1, 3>>, std::chrono::duration<int, std::ratio<1, 2>>>(
          a % 100000, b % 100000);
      expect_point_mix<qc::duration<double>, std::chrono::microseconds>(a, b);
      expect_point_mix<qc::minutes, std::chrono::duration<double, std::milli>>(a, b);
    }
  }
}

// std's time point of clock `tag_clock` and duration StdD (count a) with our
// duration Ours (count b), against the same with Ours' std twin.
template <class StdD, class Ours>
void expect_std_point_mix(long a, long b) {
  using twin = std_mixed_rules::std_twin<Ours>;
  const std_point<StdD> t{StdD(static_cast<typename StdD::rep>(a))};
  const Ours d(static_cast<typename Ours::rep>(b));
  const twin sd(d.count());
  // A std time point stays std's, so the result types must be identical and not merely twins.
  static_assert(std::is_same_v<decltype(t + d), decltype(t + sd)> && std::is_same_v<decltype(d + t), decltype(sd + t)> &&
                std::is_same_v<decltype(t - d), decltype(t - sd)>);
  // With identical types on both sides the points themselves can be compared, not just their
  // counts.
  EXPECT_EQ(t + d, t + sd) << a << " " << b;
  EXPECT_EQ(d + t, sd + t) << a << " " << b;
  EXPECT_EQ(t - d, t - sd) << a << " " << b;
}

TEST(StdMixedArithmetic, StdTimePointsWithOurDurations) {
  const long counts[] = {0, 1, -1, 250, -1000, 1234567891};
  for (const long a : counts) {
    for (const long b : counts) {
      expect_std_point_mix<std::chrono::nanoseconds, qc::milliseconds>(a, b);
      expect_std_point_mix<std::chrono::seconds, qc::milliseconds>(a, b);
      expect_std_point_mix<std::chrono::duration<double>, qc::microseconds>(a, b);
      expect_std_point_mix<std::chrono::milliseconds, qc::duration<int, quendra::ratio<1, 3>>>(a, b % 100000);
    }
  }
  // The clocks themselves: std's steady time point moved by one of ours.
  const auto now = std::chrono::steady_clock::now();
  // Naming the type requires the sum to convert implicitly to the clock's own time point.
  const std::chrono::steady_clock::time_point later = now + qc::milliseconds(5);
  EXPECT_EQ(later - now, 5ms);
  EXPECT_EQ(qc::seconds(1) + now - qc::milliseconds(250), now + 750ms);
}

// Quotients and remainders in both orders, and the rounding casts and abs
// of a std duration, against std's own.
template <class Ours, class Std>
void expect_duration_mix(long a, long b) {
  const Ours x(static_cast<typename Ours::rep>(a));
  const Std y(static_cast<typename Std::rep>(b));
  const std_mixed_rules::std_twin<Ours> sx(x.count());
  const std::string context = std::to_string(a) + " with " + std::to_string(b);
  // Division by a zero count is undefined for integers. The test is made here, on the count after
  // any reduction by the caller, and again for a when the operands swap.
  if (b != 0) {
    // A quotient is a plain count, so its type must match std's directly; a remainder is a
    // duration of ours and is compared through its twin.
    static_assert(std::is_same_v<decltype(x / y), decltype(sx / y)> && std::is_same_v<decltype(y / x), decltype(y / sx)>);
    EXPECT_EQ(x / y, sx / y) << context;
    // The built-in % does not exist for floating-point counts, so such pairs check quotients only.
    if constexpr (!std::is_floating_point_v<std::common_type_t<typename Ours::rep, typename Std::rep>>) {
      static_assert(std::is_same_v<std_mixed_rules::std_twin<decltype(x % y)>, decltype(sx % y)>);
      EXPECT_EQ((x % y).count(), (sx % y).count()) << context;
    }
  }
  if (a != 0) {
    // The same pair with the roles swapped: for 1 s and 7 ms, x / y is 142 with remainder 6, while
    // y / x is 0 with remainder 7.
    EXPECT_EQ(y / x, y / sx) << context;
    if constexpr (!std::is_floating_point_v<std::common_type_t<typename Ours::rep, typename Std::rep>>) {
      static_assert(std::is_same_v<std_mixed_rules::std_twin<decltype(y % x)>, decltype(y % sx)>);
      EXPECT_EQ((y % x).count(), (y % sx).count()) << context;
    }
  }
}

TEST(StdMixedArithmetic, QuotientsAndRemainders) {
  // Mixed signs matter because integer division truncates toward zero and the remainder takes the
  // sign of the dividend: -7 % 1000 is -7.
  const long counts[] = {0, 1, -1, 7, -7, 1000, -1001, 86400, 123456789};
  for (const long a : counts) {
    for (const long b : counts) {
      expect_duration_mix<qc::milliseconds, std::chrono::milliseconds>(a, b);
      expect_duration_mix<qc::seconds, std::chrono::milliseconds>(a, b);
      // An hour is 3.6e12 ns, so a 64-bit count holds about 2.5 million hours; 123456789 is cut to
      // 56789.
      expect_duration_mix<qc::nanoseconds, std::chrono::hours>(a, b % 100000);  // hours in ns stay in range
      // The second count is a short, which 86400 would not fit; the reduction leaves 6400.
      expect_duration_mix<qc::duration<int, quendra::ratio<1, 3>>, std::chrono::duration<short, std::ratio<1, 2>>>(
          a % 10000, b % 10000);
      expect_duration_mix<qc::duration<double>, std::chrono::milliseconds>(a, b);
    }
  }
}

template <class To, class Std>
void expect_rounding_casts(long count) {
  using std_to = std_mixed_rules::std_twin<To>;
  const Std d(static_cast<typename Std::rep>(count));
  static_assert(std::is_same_v<decltype(qc::floor<To>(d)), To> && std::is_same_v<decltype(qc::ceil<To>(d)), To> &&
                std::is_same_v<decltype(qc::duration_cast<To>(d)), To>);
  EXPECT_EQ(qc::floor<To>(d).count(), std::chrono::floor<std_to>(d).count()) << count;
  EXPECT_EQ(qc::ceil<To>(d).count(), std::chrono::ceil<std_to>(d).count()) << count;
  EXPECT_EQ(qc::duration_cast<To>(d).count(), std::chrono::duration_cast<std_to>(d).count()) << count;
  // std's round does not accept a floating-point target, so there is no oracle for one.
  if constexpr (!std::is_floating_point_v<typename To::rep>) {
    static_assert(std::is_same_v<decltype(qc::round<To>(d)), To>);
    EXPECT_EQ(qc::round<To>(d).count(), std::chrono::round<std_to>(d).count()) << count;
  }
  using our_twin = qc::duration<typename Std::rep, quendra::ratio<Std::period::num, Std::period::den>>;
  // abs has no target type to name: it keeps the count type and period of its argument and only
  // changes the library.
  static_assert(std::is_same_v<decltype(qc::abs(d)), our_twin>);
  EXPECT_EQ(qc::abs(d).count(), std::chrono::abs(d).count()) << count;
  EXPECT_EQ(qc::readable(d), qc::readable(our_twin(d.count()))) << count;
}

TEST(StdMixedArithmetic, RoundingCastsAbsAndReadableOfStdDurations) {
  // Around a half second the counts separate the roundings: in seconds 499 and 500 round to 0 and
  // 501 to 1. Ties go to the even neighbour, so 2500 gives 2, 3500 gives 4 and -1500 gives -2.
  const long counts[] = {0, 1, -1, 499, 500, 501, -500, -1500, 2500, 3500, LONG_MAX / 1000, LONG_MIN / 1000};
  for (const long c : counts) {
    expect_rounding_casts<qc::seconds, std::chrono::milliseconds>(c);
    expect_rounding_casts<qc::minutes, std::chrono::seconds>(c);
    expect_rounding_casts<qc::milliseconds, std::chrono::duration<double, std::micro>>(c);
    expect_rounding_casts<qc::duration<double>, std::chrono::milliseconds>(c);
    // Std counts in int here, so the large counts are brought below INT_MAX in size; % keeps their
    // sign.
    expect_rounding_casts<qc::duration<long, quendra::ratio<1, 3>>, std::chrono::duration<int, std::milli>>(c % INT_MAX);
  }
  EXPECT_EQ(qc::readable(1500ms), "1.5s");
  // One sign stands for the whole value, and the zero minutes between hours and seconds are still
  // written.
  EXPECT_EQ(qc::readable(-std::chrono::hours(2) - 5s), "-2h0m5s");
  EXPECT_EQ(qc::readable(std::chrono::duration<double, std::nano>(0.5)), "0.5ns");
}

// The expressions of a new user, all in one place.
TEST(StdMixedArithmetic, WhatAUserWrites) {
  const auto start = qc::steady_clock::now();
  // The literal may count in long long, so this also needs the sum to convert implicitly to the
  // clock's time point.
  const qc::steady_clock::time_point deadline = start + 250ms;
  EXPECT_EQ(deadline - start, qc::milliseconds(250));
  EXPECT_EQ(deadline - 1s, start - 750ms);
  EXPECT_EQ(5ms + deadline, deadline + qc::milliseconds(5));
  const qc::milliseconds d(19);
  // 1019 ms / 10 ms truncates to 101.
  EXPECT_EQ((d + 1s) / 10ms, 101);
  EXPECT_EQ(qc::milliseconds(10) % 7ms, qc::milliseconds(3));
  EXPECT_EQ(qc::readable(1500ms), "1.5s");
  EXPECT_EQ(qc::floor<qc::seconds>(1500ms), qc::seconds(1));
  // Floor goes down even below zero: -1.5 s gives -2, where a cast would give -1.
  EXPECT_EQ(qc::floor<qc::seconds>(-1500ms), qc::seconds(-2));
}

}  // namespace
