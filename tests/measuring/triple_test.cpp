// Durations and time points of cpu_time_triple: element-wise conversions that
// agree with those of long, scalar arithmetic, lexicographic order.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/ratio.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

namespace qc = quendra::chrono;
using quendra::micro;
using quendra::milli;
using quendra::nano;
using quendra::ratio;
using qc::cpu_time_triple;

template <class P>
using td = qc::duration<cpu_time_triple, P>;
using tns = td<nano>;
using tus = td<micro>;
using tms = td<milli>;
using tp = qc::process_cpu_clock::time_point;

// A duration of triples from its three counts.
template <class D>
constexpr D mk(const cpu_time_triple& t) {
  return D(t);
}

// Compile time: conversions, arithmetic and order are constexpr.
static_assert(qc::duration_cast<tus>(mk<tns>({1999, -1999, 0})).count() == cpu_time_triple{1, -1, 0});
static_assert(qc::floor<tus>(mk<tns>({1999, -1999, 1000})).count() == cpu_time_triple{1, -2, 1});
static_assert(qc::ceil<tus>(mk<tns>({1999, -1999, 1000})).count() == cpu_time_triple{2, -1, 1});
static_assert(qc::round<tus>(mk<tns>({1500, 2500, -1500})).count() == cpu_time_triple{2, 2, -2});
static_assert((mk<tns>({1, 2, 3}) * 2).count() == cpu_time_triple{2, 4, 6});
static_assert((3 * mk<tns>({1, 2, 3})).count() == cpu_time_triple{3, 6, 9});
static_assert(mk<tns>({2, 0, 0}) > mk<tns>({1, 9, 9}));
// Lossless conversion between triple durations is implicit, as for long.
static_assert(std::is_convertible_v<tus, tns>);
static_assert(!std::is_convertible_v<tns, tus>);
static_assert(tns(mk<tus>({1, 2, 3})).count() == cpu_time_triple{1000, 2000, 3000});
#if defined(__cpp_lib_three_way_comparison)
// C++20's three-way comparison orders triples the same way.
static_assert((cpu_time_triple{1, 9, 9} <=> cpu_time_triple{2, 0, 0}) < 0);
static_assert((cpu_time_triple{1, 2, 0} <=> cpu_time_triple{1, 1, 9}) > 0);
static_assert((cpu_time_triple{1, 2, 3} <=> cpu_time_triple{1, 2, 3}) == 0);
#endif

// `*` and `/` take integers that fit in long; no floating or unsigned long
// scalar, which would truncate or wrap silently.
template <class D, class K, class = void>
struct multipliable : std::false_type {};
template <class D, class K>
struct multipliable<D, K, std::void_t<decltype(std::declval<D>() * std::declval<K>())>> : std::true_type {};
static_assert(multipliable<tns, int>::value && multipliable<tns, long>::value && multipliable<tns, unsigned>::value);
static_assert(!multipliable<tns, double>::value && !multipliable<tns, unsigned long>::value);
static_assert(!multipliable<tns, bool>::value && !multipliable<tns, tns>::value);

// Each triple conversion equals the conversion of each count as a duration
// of long, including halfway cases, negatives and extreme counts.
template <class To, class From, class Convert, class ConvertLong>
void expect_element_wise(const From& d, Convert convert, ConvertLong convert_long) {
  using P = typename From::period;
  const cpu_time_triple t = d.count();
  const cpu_time_triple got = convert(d).count();
  EXPECT_EQ(got.real, convert_long(qc::duration<long, P>(t.real)).count()) << t.real;
  EXPECT_EQ(got.user, convert_long(qc::duration<long, P>(t.user)).count()) << t.user;
  EXPECT_EQ(got.system, convert_long(qc::duration<long, P>(t.system)).count()) << t.system;
}

const long counts[] = {0, 1, -1, 499, 500, 501, 1500, 2500, -1500, -2500, 999999, -999999, 1000000,
                       LONG_MAX, LONG_MIN, LONG_MAX - 1, LONG_MIN + 1};

// round of a duration of long compares with the next count up, which for the
// extreme counts does not fit in nanoseconds; those are left to the casts.
bool rounds_in_range(long c) { return c > LONG_MIN + 1000000 && c < LONG_MAX - 1000000; }

TEST(TripleConversion, EachCountAsForLong) {
  using lus = qc::duration<long, micro>;
  using lms = qc::duration<long, milli>;
  for (long a : counts) {
    for (long b : {0L, 7L, -501L, LONG_MIN}) {
      const tns d(cpu_time_triple{a, b, -(a / 2)});
      expect_element_wise<tus>(
          d, [](auto x) { return qc::duration_cast<tus>(x); }, [](auto x) { return qc::duration_cast<lus>(x); });
      expect_element_wise<tus>(
          d, [](auto x) { return qc::floor<tus>(x); }, [](auto x) { return qc::floor<lus>(x); });
      expect_element_wise<tus>(
          d, [](auto x) { return qc::ceil<tus>(x); }, [](auto x) { return qc::ceil<lus>(x); });
      if (!rounds_in_range(a) || !rounds_in_range(b)) continue;
      expect_element_wise<tus>(
          d, [](auto x) { return qc::round<tus>(x); }, [](auto x) { return qc::round<lus>(x); });
      expect_element_wise<tms>(
          d, [](auto x) { return qc::round<tms>(x); }, [](auto x) { return qc::round<lms>(x); });
    }
  }
}

TEST(TripleConversion, ExpectedCounts) {
  struct row {
    cpu_time_triple got;
    cpu_time_triple want;
  };
  const tns d = mk<tns>({1500, 2500, -3500});
  const row rows[] = {
      {qc::duration_cast<tus>(d).count(), {1, 2, -3}},
      {qc::floor<tus>(d).count(), {1, 2, -4}},
      {qc::ceil<tus>(d).count(), {2, 3, -3}},
      {qc::round<tus>(d).count(), {2, 2, -4}},  // halfway to even
      {qc::round<tus>(mk<tns>({1499, 1501, -1501})).count(), {1, 2, -2}},
      {qc::duration_cast<tns>(mk<tms>({1, -2, 3})).count(), {1000000, -2000000, 3000000}},
      {qc::duration_cast<td<ratio<60>>>(mk<tms>({119999, 120000, -60000})).count(), {1, 2, -1}},
      {qc::floor<td<ratio<1, 3>>>(mk<tms>({1000, 333, -1})).count(), {3, 0, -1}},
      {qc::ceil<td<ratio<1, 3>>>(mk<tms>({1000, 333, -1})).count(), {3, 1, 0}},
  };
  for (const row& r : rows) EXPECT_EQ(r.got, r.want) << r.got.real << ' ' << r.got.user << ' ' << r.got.system;
}

TEST(TripleConversion, TimePoints) {
  const tp t(mk<tns>({1500, 2500, -3500}));
  using tpus = qc::time_point<qc::process_cpu_clock, tus>;
  static_assert(std::is_same_v<decltype(qc::time_point_cast<tus>(t)), tpus>);
  EXPECT_EQ(qc::time_point_cast<tus>(t).time_since_epoch().count(), (cpu_time_triple{1, 2, -3}));
  EXPECT_EQ(qc::floor<tus>(t).time_since_epoch().count(), (cpu_time_triple{1, 2, -4}));
  EXPECT_EQ(qc::ceil<tus>(t).time_since_epoch().count(), (cpu_time_triple{2, 3, -3}));
  EXPECT_EQ(qc::round<tus>(t).time_since_epoch().count(), (cpu_time_triple{2, 2, -4}));
  // Back to nanoseconds without a cast, as the conversion is exact.
  const tp back = qc::round<tus>(t);
  EXPECT_EQ(back.time_since_epoch().count(), (cpu_time_triple{2000, 2000, -4000}));
}

TEST(TripleArithmetic, ScalarBothSidesAndDivision) {
  struct row {
    tns got;
    cpu_time_triple want;
  };
  const tns d = mk<tns>({7, -7, 0});
  const row rows[] = {
      {d * 3, {21, -21, 0}},
      {3 * d, {21, -21, 0}},
      {d * -2, {-14, 14, 0}},
      {static_cast<short>(2) * d, {14, -14, 0}},
      {d / 2, {3, -3, 0}},  // toward zero
      {d / -2, {-3, 3, 0}},
      {mk<tns>({LONG_MAX, LONG_MIN, 1}) / 1, {LONG_MAX, LONG_MIN, 1}},
  };
  for (const row& r : rows) EXPECT_EQ(r.got.count(), r.want);
}

TEST(TripleOrder, Lexicographic) {
  struct row {
    cpu_time_triple a, b;
    bool less;
  };
  const row rows[] = {
      {{1, 9, 9}, {2, 0, 0}, true},           // real decides
      {{2, 0, 0}, {1, 9, 9}, false},
      {{1, 1, 9}, {1, 2, 0}, true},           // then user
      {{1, 2, 0}, {1, 2, 1}, true},           // then system
      {{1, 2, 3}, {1, 2, 3}, false},          // equal
      {{LONG_MIN, LONG_MAX, LONG_MAX}, {LONG_MAX, LONG_MIN, LONG_MIN}, true},
      {{-1, 0, 0}, {0, -5, -5}, true},
  };
  for (const row& r : rows) {
    const tns a(r.a), b(r.b);
    const bool equal = r.a == r.b;
    EXPECT_EQ(a < b, r.less);
    EXPECT_EQ(b > a, r.less);
    EXPECT_EQ(a >= b, !r.less);
    EXPECT_EQ(b <= a, !r.less);
    EXPECT_EQ(a > b, !r.less && !equal);
    EXPECT_EQ(a <= b, r.less || equal);
    const tp ta(a), tb(b);
    EXPECT_EQ(ta < tb, r.less);
    EXPECT_EQ(ta >= tb, !r.less);
  }
}

TEST(TripleOrder, AcrossPeriodsMaxAndSort) {
  // 1us of real time is more than 999ns, whatever the other counts.
  EXPECT_GT(mk<tus>({1, 0, 0}), mk<tns>({999, 5000, 5000}));
  EXPECT_LT(mk<tus>({1, 0, 0}), mk<tns>({1000, 0, 1}));
  EXPECT_EQ(std::max(mk<tns>({5, 1, 1}), mk<tns>({5, 2, 0})).count(), (cpu_time_triple{5, 2, 0}));
  EXPECT_EQ(std::min(tp(mk<tns>({5, 1, 1})), tp(mk<tns>({4, 9, 9}))).time_since_epoch().count(), (cpu_time_triple{4, 9, 9}));

  std::vector<tns> v{mk<tns>({3, 0, 0}), mk<tns>({1, 2, 0}), mk<tns>({1, 1, 5}), mk<tns>({-2, 0, 0}), mk<tns>({1, 1, 4})};
  std::sort(v.begin(), v.end());
  const std::vector<tns> want{mk<tns>({-2, 0, 0}), mk<tns>({1, 1, 4}), mk<tns>({1, 1, 5}), mk<tns>({1, 2, 0}), mk<tns>({3, 0, 0})};
  EXPECT_EQ(v, want);
}

}  // namespace
