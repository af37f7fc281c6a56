#ifndef QUENDRA_TESTS_ALGEBRA_CAST_CHECKS_HPP
#define QUENDRA_TESTS_ALGEBRA_CAST_CHECKS_HPP

// duration_cast, floor, ceil, round, abs and the conversions between two
// duration types, checked against std::chrono.

#include "period_table.hpp"
#include "sample_bounds.hpp"
#include "std_oracle.hpp"

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/time_point.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>

namespace algebra_test {

namespace qc = quendra::chrono;

template <class D1, class D2>
void expect_same_conversion_rules() {
  using s1 = std_duration<D1>;
  using s2 = std_duration<D2>;
  static_assert(std::is_convertible_v<D1, D2> == std::is_convertible_v<s1, s2>, "implicit conversion differs");
  static_assert(std::is_constructible_v<D2, D1> == std::is_constructible_v<s2, s1>, "construction differs");
  static_assert(std::is_convertible_v<our_point<D1>, our_point<D2>> ==
                    std::is_convertible_v<std_point<D1>, std_point<D2>>,
                "time point conversion differs");
  using ct = std::common_type_t<D1, D2>;
  using st = std::common_type_t<s1, s2>;
  static_assert(std::is_same_v<std_duration<ct>, st>, "common type differs");
  static_assert(std::is_same_v<std_point<ct>, std::common_type_t<std_point<D1>, std_point<D2>>> &&
                    std::is_same_v<our_point<ct>, std::common_type_t<our_point<D1>, our_point<D2>>>,
                "common time point type differs");
}

// Largest |count| of D1 whose cast to D2, and the comparisons in the common
// type that floor, ceil and round make, all stay in range.
template <class D1, class D2>
long double cast_sample_bound() {
  using ct = std::common_type_t<D1, D2>;
  const long double via_target = in_units_of<D2, D1>(std::max(0.0L, cast_bound<D2, ct>() - 2));
  return std::floor(std::min({cast_bound<D1, D2>(), cast_bound<D1, ct>(), via_target}) / 2);
}

// std's floor and ceil to a floating duration step by a whole tick after
// comparing the inexact cast: the cast itself is the right answer there.
template <class To, class D>
To std_floor(const D& d) {
  if constexpr (qc::treat_as_floating_point_v<typename To::rep>) return std::chrono::duration_cast<To>(d);
  else return std::chrono::floor<To>(d);
}
template <class To, class D>
To std_ceil(const D& d) {
  if constexpr (qc::treat_as_floating_point_v<typename To::rep>) return std::chrono::duration_cast<To>(d);
  else return std::chrono::ceil<To>(d);
}

// std's round compares the next tick of D2 in the common type: where one
// tick of D2 does not fit there, std has no defined answer to compare with.
template <class D1, class D2>
bool std_rounds() {
  return !qc::treat_as_floating_point_v<typename D2::rep> && cast_bound<D2, std::common_type_t<D1, D2>>() >= 1;
}

template <class D1, class D2>
void check_casts(const D1& d, const std::string& context) {
  const std_duration<D1> s(d.count());
  expect_same_duration(qc::duration_cast<D2>(d), std::chrono::duration_cast<std_duration<D2>>(s),
                       "duration_cast " + context);
  expect_same_duration(qc::floor<D2>(d), std_floor<std_duration<D2>>(s), "floor " + context);
  expect_same_duration(qc::ceil<D2>(d), std_ceil<std_duration<D2>>(s), "ceil " + context);
  if constexpr (!qc::treat_as_floating_point_v<typename D2::rep>) {
    if (std_rounds<D1, D2>())
      expect_same_duration(qc::round<D2>(d), std::chrono::round<std_duration<D2>>(s), "round " + context);
  }
  expect_same_duration(qc::abs(d), std::chrono::abs(s), "abs " + context);

  const our_point<D1> t(d);
  const std_point<D1> st(s);
  expect_same_point(qc::time_point_cast<D2>(t), std::chrono::time_point_cast<std_duration<D2>>(st),
                    "time_point_cast " + context);
  expect_same_duration(qc::floor<D2>(t).time_since_epoch(), std_floor<std_duration<D2>>(s), "floor point " + context);
  expect_same_duration(qc::ceil<D2>(t).time_since_epoch(), std_ceil<std_duration<D2>>(s), "ceil point " + context);
  if constexpr (!qc::treat_as_floating_point_v<typename D2::rep>) {
    if (std_rounds<D1, D2>())
      expect_same_point(qc::round<D2>(t), std::chrono::round<std_duration<D2>>(st), "round point " + context);
  }

  if constexpr (std::is_convertible_v<D1, D2>) {
    const D2 implicit = d;
    const std_duration<D2> std_implicit = s;
    expect_same_duration(implicit, std_implicit, "implicit " + context);
    const our_point<D2> implicit_point = t;
    const std_point<D2> std_implicit_point = st;
    expect_same_point(implicit_point, std_implicit_point, "implicit point " + context);
  }
}

/// Every period pair of counts R1 and R2: casts, rounding and conversions.
template <class R1, class R2>
void run_cast_checks(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  for_each_period_pair<R1, R2>([&](auto d1, auto d2) {
    using D1 = decltype(d1);
    using D2 = decltype(d2);
    expect_same_conversion_rules<D1, D2>();
    for (const auto count : sample_counts<typename D1::rep>(rng, cast_sample_bound<D1, D2>(), 48)) {
      check_casts<D1, D2>(D1(count), type_name<D1>() + " -> " + type_name<D2>() + " count " +
                                         std::to_string(count));
    }
  });
}

}  // namespace algebra_test

#endif
