// Compile-time properties of ratio, duration and time_point: a failure here
// fails the build.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/ratio.hpp>

#include <climits>
#include <ratio>
#include <type_traits>

namespace {

using quendra::ratio;
namespace qc = quendra::chrono;

// Checks the reduction, arithmetic and ordering of ratio, then the conversion, layout, rounding
// and stepping of duration and time_point, with static_assert alone. The ratio checks come first
// because the periods and conversion factors used further down are ratios. Hand-worked cases near
// the limits of long stand beside tables of ratios whose results are compared with those of
// <ratio>. Signed overflow is not allowed in a constant expression, so a case at the end of the
// range checks the intermediate steps as well as the result.
constexpr long M = LONG_MAX;  // 7 * 7 * 73 * 127 * 337 * 92737 * 649657

// Compares types, not values. ratio<2, 4> and ratio<1, 2> are different types, so an arithmetic
// result passes only if it is already the reduced ratio.
template <class R, long N, long D>
constexpr bool is = std::is_same_v<R, ratio<N, D>>;

// Reduction: sign on the numerator, no common factor, zero as 0/1.
static_assert(ratio<6, -4>::num == -3 && ratio<6, -4>::den == 2);
static_assert(ratio<-6, -4>::num == 3 && ratio<-6, -4>::den == 2);
// gcd(0, 5) is 5, so zero over anything reduces to 0/1 and the sign of the denominator disappears.
static_assert(ratio<0, -5>::num == 0 && ratio<0, -5>::den == 1);
static_assert(ratio<M, M>::num == 1 && ratio<M, M>::den == 1);
// M is a multiple of 7, so the fraction is whole and the denominator cancels to 1.
static_assert(ratio<-M, 7>::num == -(M / 7) && ratio<-M, 7>::den == 1);
static_assert(is<ratio<10, 15>::type, 2, 3>);
static_assert(ratio<5>::den == 1);

// Arithmetic: results that fit although a naive product or sum would not.
static_assert(is<quendra::ratio_multiply<ratio<M, 2>, ratio<2, M>>, 1, 1>);
// 3 * M does not fit in long. The 3s have to cancel before the multiplication, which leaves M / 7,
// a whole number.
static_assert(is<quendra::ratio_multiply<ratio<M, 3>, ratio<3, 7>>, M / 7, 1>);
// M is a multiple of 49, so the left side is the whole number -(M / 49) and the right side reduces
// to 1 / (M / 49). Their product is -1.
static_assert(is<quendra::ratio_multiply<ratio<-M, 49>, ratio<7, M / 7>>, -1, 1>);
static_assert(is<quendra::ratio_divide<ratio<M>, ratio<M, 2>>, 2, 1>);
// The divisor is negative, so inverting it puts the sign on the denominator, and it must move back
// to the numerator.
static_assert(is<quendra::ratio_divide<ratio<1, M>, ratio<-1, M>>, -1, 1>);
// The numerators add up to M + 1, one more than long can hold, while the reduced result (M + 1) /
// 2 is 2^62 and fits.
static_assert(is<quendra::ratio_add<ratio<M, 2>, ratio<1, 2>>, M / 2 + 1, 1>);
// Cross-multiplying the denominators would need M * M, although both already share the denominator
// M and the sum is 1.
static_assert(is<quendra::ratio_add<ratio<M - 1, M>, ratio<1, M>>, 1, 1>);
// The numerators give -M - 1, which is LONG_MIN. It fits in long but its absolute value does not,
// and the reduced result is -2^62.
static_assert(is<quendra::ratio_subtract<ratio<-M, 2>, ratio<1, 2>>, -(M / 2) - 1, 1>);
static_assert(is<quendra::ratio_subtract<ratio<M>, ratio<M>>, 0, 1>);
static_assert(is<quendra::ratio_add<ratio<1, 6>, ratio<1, 3>>, 1, 2>);
static_assert(is<quendra::ratio_subtract<ratio<1, 6>, ratio<1, 3>>, -1, 6>);

// Comparisons where cross-multiplying would overflow.
static_assert(quendra::ratio_greater_v<ratio<M - 1, M>, ratio<M - 2, M - 1>>);
// The two sides are 1 - 1/(M - 1) and 1 - 1/M. Both round to 1.0 in double, so only an exact
// comparison can order them.
static_assert(quendra::ratio_less_v<ratio<M - 2, M - 1>, ratio<M - 1, M>>);
// The left side lies just below -1 and the right side just above it.
static_assert(quendra::ratio_less_v<ratio<-M, M - 1>, ratio<-(M - 1), M>>);
static_assert(!quendra::ratio_less_v<ratio<M, 3>, ratio<M, 3>>);
static_assert(quendra::ratio_less_equal_v<ratio<M, 3>, ratio<M, 3>>);
static_assert(quendra::ratio_greater_equal_v<ratio<1, M>, ratio<0>>);
static_assert(quendra::ratio_less_v<ratio<-1, M>, ratio<0>>);
static_assert(quendra::ratio_equal_v<ratio<2, 4>, ratio<1, 2>>);
static_assert(quendra::ratio_not_equal_v<ratio<1, M>, ratio<1, M - 1>>);

// Every comparison of pairs from these tables equals what <ratio> says,
// extreme values included.
template <class A, class B>
constexpr bool compares_like_std() {
  using sa = std::ratio<A::num, A::den>;
  using sb = std::ratio<B::num, B::den>;
  // Checks all six relations separately, so that one wrong operator cannot hide behind the others
  // being right.
  return quendra::ratio_equal_v<A, B> == std::ratio_equal_v<sa, sb> &&
         quendra::ratio_not_equal_v<A, B> == std::ratio_not_equal_v<sa, sb> &&
         quendra::ratio_less_v<A, B> == std::ratio_less_v<sa, sb> &&
         quendra::ratio_less_equal_v<A, B> == std::ratio_less_equal_v<sa, sb> &&
         quendra::ratio_greater_v<A, B> == std::ratio_greater_v<sa, sb> &&
         quendra::ratio_greater_equal_v<A, B> == std::ratio_greater_equal_v<sa, sb>;
}

// ... and so does the arithmetic, where <ratio> can compute it.
template <class A, class B>
constexpr bool computes_like_std() {
  using sa = std::ratio<A::num, A::den>;
  using sb = std::ratio<B::num, B::den>;
  // Compares num and den because ours and std's are different templates and can never be the same
  // type. The parameters are taken by value, since decltype of a reference could not be followed
  // by ::num.
  auto same = [](auto ours, auto theirs) {
    return decltype(ours)::num == decltype(theirs)::num && decltype(ours)::den == decltype(theirs)::den;
  };
  // std's arithmetic stops the build when a result does not fit or the divisor is zero, so the
  // pairs given to this function must avoid both. compares_like_std has no such limit.
  return same(quendra::ratio_multiply<A, B>{}, std::ratio_multiply<sa, sb>{}) &&
         same(quendra::ratio_divide<A, B>{}, std::ratio_divide<sa, sb>{}) &&
         same(quendra::ratio_add<A, B>{}, std::ratio_add<sa, sb>{}) &&
         same(quendra::ratio_subtract<A, B>{}, std::ratio_subtract<sa, sb>{}) && compares_like_std<A, B>();
}

// A against every B, in both orders.
template <class A, class... B>
constexpr bool computes_like_std_with() {
  // Both orders matter because subtraction, division and the ordering relations are not symmetric.
  // The B ratios are not tried against each other.
  return (computes_like_std<A, B>() && ...) && (computes_like_std<B, A>() && ...);
}
template <class A, class... B>
constexpr bool compares_like_std_with() {
  return (compares_like_std<A, B>() && ...) && (compares_like_std<B, A>() && ...);
}

// M / 7 is about 1.3e18, which leaves room for the factor of 3 that ratio<1, 3> brings into the
// sums and quotients.
static_assert(computes_like_std_with<ratio<1, 3>, ratio<-7, 11>, ratio<1000, 3>, ratio<60>, quendra::nano,
                                     quendra::mega, ratio<-5, 6>, ratio<M / 7, 1000>>());
static_assert(computes_like_std_with<ratio<-7, 11>, ratio<1000, 3>, quendra::micro, ratio<3600>, ratio<-1>>());
// M / 2 is a multiple of 3, so the first ratio reduces to the whole number 1537228672809129301.
// Divided by -1/3 it gives -(M / 2), still inside long.
static_assert(computes_like_std_with<ratio<M / 2, 3>, ratio<2>, ratio<-1, 3>>());
// Only comparisons here: the list holds ratio<0>, by which nothing can be divided, and products of
// its large terms leave long.
static_assert(compares_like_std_with<ratio<M - 1, M>, ratio<M - 2, M - 1>, ratio<M, M - 1>, ratio<1, M>,
                                     ratio<-1, M>, ratio<0>, ratio<1>, ratio<-M, M - 1>, ratio<M / 2, M / 3>>());
// M is 6k + 1, so M / 2 is 3k and M / 3 is 2k. The first ratio is therefore exactly 3/2, and its
// match with ratio<3, 2> tests equality reached from large terms.
static_assert(compares_like_std_with<ratio<M / 2, M / 3>, ratio<M / 3, M / 5>, ratio<3, 2>, ratio<-(M / 2), M / 3>>());

// A conversion whose period factor leaves long drops out of overload
// resolution instead of stopping the build.
using exa_ints = qc::duration<int, quendra::exa>;
using tiny_ticks = qc::duration<long, ratio<1, M>>;
using huge_ticks = qc::duration<long, ratio<M>>;
// No call selects this overload, hence the attribute. It is there to compete with the one for
// seconds.
[[maybe_unused]] constexpr int overload_taken(qc::milliseconds) { return 1; }
constexpr int overload_taken(qc::seconds) { return 2; }
// From exa to milli the factor is 10^21, beyond long, while to seconds it is 10^18. If both
// conversions were offered, the call would be ambiguous.
static_assert(overload_taken(exa_ints(1)) == 2);
static_assert(qc::seconds(exa_ints(3)).count() == 3000000000000000000);
static_assert(!std::is_convertible_v<exa_ints, qc::milliseconds> && std::is_convertible_v<exa_ints, qc::seconds>);
// The factors between these two are M * M and its inverse, so neither direction can be expressed
// as a ratio of longs.
static_assert(!std::is_convertible_v<tiny_ticks, huge_ticks> && !std::is_convertible_v<huge_ticks, tiny_ticks>);
static_assert(!std::is_constructible_v<tiny_ticks, huge_ticks> && !std::is_constructible_v<huge_ticks, tiny_ticks>);
// A floating count normally converts between any periods, but the factor is still a ratio and must
// fit: here it would be 1 / (M * M) and 10^36.
static_assert(!std::is_convertible_v<qc::duration<double, ratio<1, M>>, qc::duration<double, ratio<M>>> &&
              !std::is_convertible_v<qc::duration<double, quendra::exa>, qc::duration<double, quendra::atto>>);
static_assert(std::is_convertible_v<qc::duration<double, quendra::exa>, qc::duration<double>>);
// A time point converts only where its duration does.
static_assert(!std::is_convertible_v<qc::time_point<qc::system_clock, tiny_ticks>,
                                     qc::time_point<qc::system_clock, huge_ticks>>);
// At the edge of long the factor still fits, and the conversion is offered.
static_assert(std::is_convertible_v<huge_ticks, qc::duration<long, ratio<1, 1>>> &&
              std::is_convertible_v<qc::duration<long, ratio<1, M>>, qc::duration<long, ratio<1, M>>> &&
              std::is_convertible_v<qc::duration<long, ratio<M, 7>>, qc::duration<long, ratio<1, 7>>>);

// A duration converts only from one whose count converts to its own, even
// where the periods would allow it: a count type that only constructs
// explicitly, or not at all, leaves the conversion out.
struct no_int {
  constexpr no_int() = default;
};
struct explicit_int {
  // Being explicit, this allows static_cast<int> but not an implicit conversion, and the implicit
  // one is what the duration constructor asks for.
  constexpr explicit operator int() const { return 1; }
};
struct implicit_int {
  constexpr operator int() const { return 2; }
};
static_assert(!std::is_constructible_v<qc::duration<int>, qc::duration<no_int>> &&
              !std::is_convertible_v<qc::duration<no_int>, qc::duration<int>>);
// Checked with a finer target period and with an equal one, so the refusal comes from the count
// type and not from the period.
static_assert(!std::is_constructible_v<qc::duration<int, quendra::milli>, qc::duration<explicit_int>> &&
              !std::is_convertible_v<qc::duration<explicit_int>, qc::duration<int>>);
static_assert(!std::is_constructible_v<qc::time_point<qc::system_clock, qc::duration<int>>,
                                       qc::time_point<qc::system_clock, qc::duration<no_int>>>);
static_assert(std::is_convertible_v<qc::duration<implicit_int>, qc::duration<int, quendra::milli>>);
// The count converts to 2, and 2 seconds are 2000 milliseconds.
static_assert(qc::duration<int, quendra::milli>(qc::duration<implicit_int>()).count() == 2000);

// Durations and time points hold exactly their count and copy as bytes.
static_assert(sizeof(qc::nanoseconds) == sizeof(long) && std::is_trivially_copyable_v<qc::nanoseconds>);
// The period lives in the type and takes no storage.
static_assert(sizeof(qc::duration<int, ratio<1, 3>>) == sizeof(int));
static_assert(sizeof(qc::duration<double>) == sizeof(double) && std::is_trivially_copyable_v<qc::duration<double>>);
static_assert(sizeof(qc::system_clock::time_point) == sizeof(long) &&
              std::is_trivially_copyable_v<qc::system_clock::time_point>);
static_assert(sizeof(qc::process_cpu_clock::time_point) == 3 * sizeof(long) &&
              std::is_trivially_copyable_v<qc::process_cpu_clock::time_point>);
// Trivial default construction means that a plain local "seconds s;" has an indeterminate count.
// Writing seconds() gives zero.
static_assert(std::is_trivially_default_constructible_v<qc::seconds>);

// Periods are reduced; aliases count in long.
static_assert(std::is_same_v<qc::duration<long, ratio<2, 4>>::period, ratio<1, 2>>);
static_assert(std::is_same_v<qc::hours::rep, long> && std::is_same_v<qc::hours::period, ratio<3600>>);
static_assert(std::is_same_v<qc::minutes::period, ratio<60>> && std::is_same_v<qc::seconds::period, ratio<1>>);

// Days and weeks; zero, min and max never throw.
static_assert(std::is_same_v<qc::days, qc::duration<long, ratio<86400>>> &&
              std::is_same_v<qc::weeks, qc::duration<long, ratio<604800>>>);
static_assert(qc::weeks(1) == qc::days(7) && qc::days(1) == qc::hours(24) && qc::weeks(-2) < qc::days(-13));
// A week is a whole number of days, but a day is 1/7 of a week, which an integer count could not
// hold without loss.
static_assert(std::is_convertible_v<qc::weeks, qc::days> && !std::is_convertible_v<qc::days, qc::weeks>);
// -1 day is -1/7 week, which truncation would turn into 0. 36 hours are 1.5 days, a tie that goes
// to the even 2.
static_assert(qc::floor<qc::weeks>(qc::days(-1)).count() == -1 && qc::round<qc::days>(qc::hours(36)).count() == 2);
static_assert(noexcept(qc::seconds::zero()) && noexcept(qc::seconds::min()) && noexcept(qc::seconds::max()) &&
              noexcept(qc::duration<double>::max()));
static_assert(noexcept(qc::duration_values<int>::zero()) && noexcept(qc::duration_values<int>::min()) &&
              noexcept(qc::duration_values<double>::max()));
static_assert(noexcept(qc::system_clock::time_point::min()) && noexcept(qc::system_clock::time_point::max()));
static_assert(noexcept(qc::duration_values<qc::cpu_time_triple>::zero()) &&
              noexcept(qc::duration_values<qc::cpu_time_triple>::min()) &&
              noexcept(qc::duration_values<qc::cpu_time_triple>::max()) &&
              noexcept(qc::process_cpu_clock::duration::max()) && noexcept(qc::process_cpu_clock::time_point::min()));

// Common types: the finest common period, the common count type.
static_assert(std::is_same_v<std::common_type_t<qc::duration<int, ratio<1, 3>>, qc::duration<long, ratio<1, 2>>>,
                             qc::duration<long, ratio<1, 6>>>);
// 60 divides 3600, so the minute is the common period, and int with short gives int.
static_assert(std::is_same_v<std::common_type_t<qc::duration<int, ratio<60>>, qc::duration<short, ratio<3600>>>,
                             qc::duration<int, ratio<60>>>);
static_assert(std::is_same_v<std::common_type_t<qc::process_cpu_clock::duration>, qc::process_cpu_clock::duration>);
static_assert(std::is_same_v<std::common_type_t<qc::system_clock::time_point,
                                                qc::time_point<qc::system_clock, qc::seconds>>,
                             qc::system_clock::time_point>);

// Constexpr evaluation of the operations.
static_assert(qc::duration_cast<qc::milliseconds>(qc::seconds(3)).count() == 3000);
// duration_cast truncates toward zero, so -1.999 s becomes -1. The floor below gives -2 for the
// same input.
static_assert(qc::duration_cast<qc::seconds>(qc::milliseconds(-1999)).count() == -1);
static_assert(qc::floor<qc::seconds>(qc::milliseconds(-1999)).count() == -2);
static_assert(qc::ceil<qc::seconds>(qc::milliseconds(1001)).count() == 2);
// A tie goes to the even count: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
static_assert(qc::round<qc::seconds>(qc::milliseconds(2500)).count() == 2);
static_assert(qc::round<qc::seconds>(qc::milliseconds(3500)).count() == 4);
static_assert(qc::round<qc::seconds>(qc::milliseconds(-2500)).count() == -2);
// Rounding at the ends of the range: an overflow on the way would not be a
// constant expression.
static_assert(qc::round<qc::seconds>(qc::nanoseconds::max()).count() == 9223372037);
static_assert(qc::round<qc::seconds>(qc::milliseconds(LONG_MIN)).count() == -9223372036854776);
// The exact value is -9223372036854775.808 s. The floor, turned back into milliseconds, would be
// below LONG_MIN, so the result cannot be checked by casting it back.
static_assert(qc::floor<qc::seconds>(qc::milliseconds(LONG_MIN)).count() == -9223372036854776);
static_assert(qc::ceil<qc::seconds>(qc::milliseconds(LONG_MAX)).count() == 9223372036854776);
static_assert(qc::round<qc::seconds>(qc::system_clock::time_point::max()).time_since_epoch().count() == 9223372037);
// Floor and ceil to a floating duration are the converted value.
static_assert(qc::ceil<qc::duration<double>>(qc::milliseconds(1001)).count() == 1.001);
static_assert(qc::floor<qc::duration<double>>(qc::milliseconds(-1001)).count() == -1.001);
// 0.1f is slightly more than 0.1. A floor that compared the two in double would step down by one
// whole second, to about -0.9.
static_assert(qc::floor<qc::duration<float>>(qc::duration<double>(0.1)).count() == 0.1f);
static_assert(qc::abs(qc::minutes(-4)) == qc::minutes(4));
static_assert(qc::hours(1) == qc::minutes(60) && qc::minutes(1) < qc::seconds(61));
static_assert((qc::minutes(1) + qc::seconds(1)).count() == 61);
// 60 minutes hold 7 minutes 8 times with 4 left over. The quotient is a plain number, the
// remainder a duration.
static_assert(qc::hours(1) / qc::minutes(7) == 8 && qc::hours(1) % qc::minutes(7) == qc::minutes(4));
static_assert(qc::time_point_cast<qc::seconds>(qc::system_clock::time_point(qc::milliseconds(2500)))
                  .time_since_epoch() == qc::seconds(2));
static_assert(qc::system_clock::time_point().time_since_epoch() == qc::nanoseconds::zero());
static_assert(qc::system_clock::time_point::max().time_since_epoch().count() == LONG_MAX);

// Time points step by one tick of their duration, in every language mode.
template <class D>
constexpr bool steps_one_tick(typename D::rep start) {
  using point = qc::time_point<qc::system_clock, D>;
  // From start, t goes to start + 1, start + 2 and back down again, so a is start, b and c are
  // start + 2 and d is start. The caller must leave room for two ticks above start.
  point t{D(start)};
  const point a = t++;
  const point b = ++t;
  const point c = t--;
  const point d = --t;
  // The prefix forms must return t itself and not a copy, which comparing addresses shows.
  point* const self_up = &++t;
  point* const self_down = &--t;
  return a == point(D(start)) && b == point(D(start + 2)) && c == b && d == a && t == a && self_up == &t &&
         self_down == &t;
}
// LONG_MAX - 2 is the highest start that works, as its second step lands exactly on LONG_MAX. The
// double start of 0.5 steps by 1 without rounding.
static_assert(steps_one_tick<qc::milliseconds>(5) && steps_one_tick<qc::milliseconds>(-1) &&
              steps_one_tick<qc::duration<int, ratio<1, 3>>>(0) && steps_one_tick<qc::duration<double>>(0.5) &&
              steps_one_tick<qc::hours>(LONG_MAX - 2));
// One tick is one second here, not one tick of the clock's own duration, so 1 s becomes 2 s.
static_assert((++qc::time_point<qc::system_clock, qc::seconds>(qc::seconds(1))).time_since_epoch() ==
              qc::milliseconds(2000));
// The postfix form returns a plain value, neither a reference nor const.
static_assert(std::is_same_v<decltype(qc::system_clock::time_point()--), qc::system_clock::time_point>);

// The default duration period is one second.
static_assert(std::is_same_v<qc::duration<long>, qc::seconds>);

}  // namespace
