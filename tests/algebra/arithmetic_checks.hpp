/*
 * Applies the same operators to quendra and std::chrono values built from equal counts and expects
 * the same result from both. The two run_ functions each seed one random generator, walk the
 * period table, draw counts limited by a bound and pass them to check_binary or check_scalar with
 * a context string that names the operands in a failure. The check functions make no range tests
 * of their own, so the bounds are what keeps undefined signed overflow out of the integral cases.
 * The generator goes by reference into the samplers, so adding or reordering draws changes the
 * operands that follow.
 */
#ifndef QUENDRA_TESTS_ALGEBRA_ARITHMETIC_CHECKS_HPP
#define QUENDRA_TESTS_ALGEBRA_ARITHMETIC_CHECKS_HPP

// Arithmetic and comparisons of durations and time points, checked against
// std::chrono.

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
#include <vector>

namespace algebra_test {

namespace qc = quendra::chrono;

template <class D1, class D2>
void check_binary(const D1& a, const D2& b, const std::string& context) {
  const std_duration<D1> sa(a.count());
  const std_duration<D2> sb(b.count());
  expect_same_duration(a + b, sa + sb, "+ " + context);
  expect_same_duration(a - b, sa - sb, "- " + context);
  expect_same_answer(a == b, sa == sb, "==", context);
  expect_same_answer(a != b, sa != sb, "!=", context);
  expect_same_answer(a < b, sa < sb, "<", context);
  expect_same_answer(a <= b, sa <= sb, "<=", context);
  expect_same_answer(a > b, sa > sb, ">", context);
  expect_same_answer(a >= b, sa >= sb, ">=", context);
  // Integral division by zero is undefined, so a zero right operand gets the sums, comparisons and
  // time point checks but no quotient or remainder.
  if (sb != sb.zero()) {
    using quotient = decltype(sa / sb);
    // The next line turns both quotients into long double, which would hide a differing type, so
    // the types are compared first.
    static_assert(std::is_same_v<decltype(a / b), quotient>, "quotient type differs");
    expect_same_count(static_cast<long double>(a / b), static_cast<long double>(sa / sb), "/ " + context);
    if constexpr (!qc::treat_as_floating_point_v<quotient>) expect_same_duration(a % b, sa % sb, "% " + context);
  }

  const our_point<D1> ta(a);
  const our_point<D2> tb(b);
  const std_point<D1> sta(sa);
  const std_point<D2> stb(sb);
  expect_same_point(ta + b, sta + sb, "point + " + context);
  expect_same_point(b + ta, sb + sta, "+ point " + context);
  expect_same_point(ta - b, sta - sb, "point - " + context);
  expect_same_duration(ta - tb, sta - stb, "point - point " + context);
  expect_same_answer(ta == tb, sta == stb, "point ==", context);
  expect_same_answer(ta != tb, sta != stb, "point !=", context);
  expect_same_answer(ta < tb, sta < stb, "point <", context);
  expect_same_answer(ta <= tb, sta <= stb, "point <=", context);
  expect_same_answer(ta > tb, sta > stb, "point >", context);
  expect_same_answer(ta >= tb, sta >= stb, "point >=", context);
}

// Right-hand operands: random ones, and `a` itself converted to D2 (rounded
// down, up and truncated), so that equality and near-equality occur.
template <class D1, class D2>
std::vector<D2> right_operands(const D1& a, std::mt19937_64& rng, long double bound) {
  std::vector<D2> out;
  for (const auto count : sample_counts<typename D2::rep>(rng, bound, 2)) out.push_back(D2(count));
  const long double near = in_units_of<D1, D2>(static_cast<long double>(a.count()));
  // The margin of one tick keeps the rounded values inside bound, since floor and ceil move less
  // than one tick away from near. For 1500 ms and integral seconds near is 1.5, giving 1, 1 and 2;
  // for -1500 ms the results are -1, -2 and -1. With a bound of 1 or less the condition cannot
  // hold and only the random operands remain.
  if (near > -bound + 1 && near < bound - 1) {
    out.push_back(qc::duration_cast<D2>(a));
    out.push_back(qc::floor<D2>(a));
    out.push_back(qc::ceil<D2>(a));
  }
  return out;
}

/// Every period pair of counts R1 and R2: binary operators of durations and
/// time points.
template <class R1, class R2>
void run_binary_checks(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  for_each_period_pair<R1, R2>([&](auto d1, auto d2) {
    using D1 = decltype(d1);
    using D2 = decltype(d2);
    using ct = std::common_type_t<D1, D2>;
    // A quarter of the common range leaves room for sums and differences.
    const long double bound_a = std::floor(cast_bound<D1, ct>() / 4);
    // Each bound counts ticks of its own type. If M is the largest common count, both operands
    // stay within M / 4 there, so a + b and a - b stay within M / 2.
    const long double bound_b = std::floor(cast_bound<D2, ct>() / 4);
    for (const auto count : sample_counts<typename D1::rep>(rng, bound_a, 12)) {
      const D1 a(count);
      for (const D2& b : right_operands<D1, D2>(a, rng, bound_b)) {
        check_binary(a, b, type_name<D1>() + " " + std::to_string(a.count()) + " with " + type_name<D2>() + " " +
                               std::to_string(b.count()));
      }
    }
  });
}

// Unary, scalar and compound operations of one duration type, with a scalar
// of the same count type and one of another.
template <class D, class Scalar>
void check_scalar(const D& a, Scalar k, const std::string& context) {
  const std_duration<D> sa(a.count());
  expect_same_duration(+a, +sa, "unary + " + context);
  expect_same_duration(-a, -sa, "unary - " + context);
  expect_same_duration(a * k, sa * k, "* " + context);
  expect_same_duration(k * a, k * sa, "k * " + context);
  // k must not be zero, as neither this division nor the ones below are guarded; scalar_samples
  // supplies no zero.
  expect_same_duration(a / k, sa / k, "/ " + context);
  // A floating type on either side makes the common type floating, for instance int32 counts with
  // a double scalar, and % does not apply there.
  if constexpr (!qc::treat_as_floating_point_v<std::common_type_t<typename D::rep, Scalar>>)
    expect_same_duration(a % k, sa % k, "% " + context);

  if constexpr (std::is_same_v<Scalar, typename D::rep>) {
    D x = a;
    std_duration<D> sx = sa;
    // Each step starts from the value the previous one left, so the order matters. With a = 5 and
    // k = 2, x becomes 6, 7, 6, 5, then 10, 8, 16 and 8, while the two post forms return 5 and 7.
    expect_same_duration(x++, sx++, "post ++ " + context);
    expect_same_duration(++x, ++sx, "pre ++ " + context);
    expect_same_duration(x--, sx--, "post -- " + context);
    expect_same_duration(--x, --sx, "pre -- " + context);
    expect_same_duration(x += a, sx += sa, "+= " + context);
    expect_same_duration(x -= D(k), sx -= std_duration<D>(k), "-= " + context);
    // The largest product of the sequence arises here, (2a - k) * k. For int32 the bound on a is
    // 536870, so it reaches at most (1073740 + 1000) * 1000 = 1074740000, below 2147483647.
    expect_same_duration(x *= k, sx *= k, "*= " + context);
    expect_same_duration(x /= k, sx /= k, "/= " + context);
    if constexpr (!qc::treat_as_floating_point_v<Scalar>) {
      expect_same_duration(x %= k, sx %= k, "%= " + context);
      // After %= k the count is already smaller than k in magnitude, so a second remainder by the
      // same k would change nothing; hence the restart from a.
      x = a;
      sx = sa;
      expect_same_duration(x %= D(k), sx %= std_duration<D>(k), "%= duration " + context);
    }

    our_point<D> t(a);
    std_point<D> st(sa);
    expect_same_point(t += D(k), st += std_duration<D>(k), "point += " + context);
    expect_same_point(t -= D(k), st -= std_duration<D>(k), "point -= " + context);
    // One tick of D per step; std's time points step only from C++20, so
    // its oracle here is adding and subtracting that tick.
    static_assert(std::is_same_v<decltype(++t), our_point<D>&> && std::is_same_v<decltype(t--), our_point<D>>);
    const std_duration<D> tick(1);
    // A post form returns the value before its step, so st stays put here and catches up by two
    // ticks at the next pre form. From 5, t++ returns 5 and leaves 6, ++t gives 7, t-- returns 7
    // and leaves 6, and --t gives 5.
    expect_same_point(t++, st, "point post ++ " + context);
    expect_same_point(++t, st += tick + tick, "point pre ++ " + context);
    expect_same_point(t--, st, "point post -- " + context);
    expect_same_point(--t, st -= tick + tick, "point pre -- " + context);
    expect_same_point(t, st, "point after steps " + context);
  }
}

template <class Scalar>
std::vector<Scalar> scalar_samples(std::mt19937_64& rng) {
  // Zero is absent because check_scalar divides by each value, and no magnitude exceeds 1000,
  // which the bound in run_scalar_checks relies on.
  std::vector<Scalar> out = {Scalar(1), Scalar(-1), Scalar(2), Scalar(-7), Scalar(1000), Scalar(-1000)};
  std::uniform_int_distribution<int> dist(1, 1000);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<Scalar>(dist(rng) * (i % 2 == 0 ? 1 : -1)));
  return out;
}

/// Every period of count Rep: unary, scalar and compound operations.
template <class Rep>
void run_scalar_checks(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  for_each_type(periods{}, [&](auto p) {
    using D = qc::duration<Rep, decltype(p)>;
    // Only the type of scalar_tag matters; its value, zero in the calls below, never reaches a
    // check.
    auto with_scalar = [&](auto scalar_tag) {
      using Scalar = decltype(scalar_tag);
      using cr = std::common_type_t<Rep, Scalar>;
      // Scalars reach 1000 in magnitude, and the compound steps double the
      // count before multiplying: products stay within range.
      const long double bound = std::floor(std::min(rep_max<Rep>(), rep_max<cr>()) / 4000);
      for (const auto count : sample_counts<Rep>(rng, bound, 8)) {
        for (const Scalar k : scalar_samples<Scalar>(rng)) {
          check_scalar(D(count), k,
                       type_name<D>() + " " + std::to_string(count) + " with " + rep_name<Scalar>() + " " +
                           std::to_string(k));
        }
      }
    };
    with_scalar(Rep{});
    with_scalar(std::int64_t{});
    with_scalar(double{});
  });
}

}  // namespace algebra_test

#endif
