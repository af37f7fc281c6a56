#ifndef QUENDRA_TESTS_ALGEBRA_STD_CONVERSION_RULES_HPP
#define QUENDRA_TESTS_ALGEBRA_STD_CONVERSION_RULES_HPP

// Compile-time rules of the conversions between our durations and
// std::chrono's, with no test framework, so that a program built against
// either standard library (libstdc++, libc++) checks them: a conversion is
// implicit, either way, exactly where std's own twin of our duration
// converts implicitly; explicit construction and duration_cast work for
// the lossy rest; a period factor beyond long drops out entirely.

#include <quendra/chrono/duration.hpp>
#include <quendra/ratio.hpp>

#include <chrono>
#include <ratio>
#include <type_traits>

namespace std_conversion_rules {

namespace qc = quendra::chrono;

template <class... T>
struct list {};

template <class D>
using std_twin = std::chrono::duration<typename D::rep, std::ratio<D::period::num, D::period::den>>;

template <class Ours, class Std>
constexpr bool converts_like_std() {
  using twin = std_twin<Ours>;
  return std::is_convertible_v<Std, Ours> == std::is_convertible_v<Std, twin> &&
         std::is_convertible_v<Ours, Std> == std::is_convertible_v<twin, Std> &&
         std::is_constructible_v<Ours, Std> && std::is_constructible_v<Std, Ours> &&
         std::is_same_v<decltype(qc::duration_cast<Ours>(Std())), Ours> &&
         std::is_same_v<decltype(qc::duration_cast<Std>(Ours())), Std>;
}

template <class Ours, class... Std>
constexpr bool converts_like_std_with(list<Std...>) {
  return (converts_like_std<Ours, Std>() && ...);
}

template <class Rep, class... P>
using ours_of = list<qc::duration<Rep, P>...>;
template <class Rep, class... P>
using std_of = list<std::chrono::duration<Rep, P>...>;

template <class... Ours, class StdList>
constexpr bool all_convert_like_std(list<Ours...>, StdList s) {
  return (converts_like_std_with<Ours>(s) && ...);
}

using our_periods_long = ours_of<long, quendra::nano, quendra::milli, quendra::ratio<1>, quendra::ratio<60>,
                                 quendra::ratio<1, 3>, quendra::ratio<7, 11>>;
using our_periods_double = ours_of<double, quendra::micro, quendra::ratio<3600>, quendra::ratio<1, 3>>;
using our_periods_int = ours_of<int, quendra::milli, quendra::ratio<86400>>;
using std_periods_long = std_of<long long, std::nano, std::milli, std::ratio<1>, std::ratio<60>, std::ratio<2, 6>>;
using std_periods_double = std_of<double, std::milli, std::ratio<1>, std::ratio<7, 11>>;
using std_periods_int = std_of<int, std::micro, std::ratio<3600>>;

static_assert(all_convert_like_std(our_periods_long{}, std_periods_long{}));
static_assert(all_convert_like_std(our_periods_long{}, std_periods_double{}));
static_assert(all_convert_like_std(our_periods_long{}, std_periods_int{}));
static_assert(all_convert_like_std(our_periods_double{}, std_periods_long{}));
static_assert(all_convert_like_std(our_periods_double{}, std_periods_double{}));
static_assert(all_convert_like_std(our_periods_int{}, std_periods_long{}));
static_assert(all_convert_like_std(our_periods_int{}, std_periods_double{}));

// The standard aliases, whatever count type the library gives them.
static_assert(std::is_convertible_v<std::chrono::milliseconds, qc::nanoseconds> &&
              std::is_convertible_v<qc::milliseconds, std::chrono::nanoseconds> &&
              !std::is_convertible_v<std::chrono::milliseconds, qc::seconds> &&
              !std::is_convertible_v<qc::milliseconds, std::chrono::seconds> &&
              std::is_convertible_v<std::chrono::hours, qc::duration<double>> &&
              !std::is_convertible_v<std::chrono::duration<double>, qc::seconds>);

// A factor beyond long drops out: the other overload is taken.
using exa_ints = std::chrono::duration<int, std::exa>;
static_assert(!std::is_constructible_v<qc::milliseconds, exa_ints> && std::is_convertible_v<exa_ints, qc::seconds>);
static_assert(!std::is_constructible_v<std::chrono::milliseconds, qc::duration<int, quendra::exa>>);
// Nor is a count converted that does not convert, either way.
struct no_int {};
static_assert(!std::is_constructible_v<qc::duration<int>, std::chrono::duration<no_int>> &&
              !std::is_constructible_v<qc::duration<int, quendra::milli>, std::chrono::duration<no_int>>);
static_assert(!std::is_constructible_v<std::chrono::duration<int>, qc::duration<no_int>> &&
              !std::is_constructible_v<std::chrono::duration<int, std::milli>, qc::duration<no_int>>);
[[maybe_unused]] constexpr int overload_taken(qc::milliseconds) { return 1; }
constexpr int overload_taken(qc::seconds) { return 2; }
static_assert(overload_taken(exa_ints(1)) == 2);

// Values, at compile time: the count follows the period, the result types
// of mixed arithmetic are ours, in the common type.
static_assert(qc::milliseconds(std::chrono::seconds(2)).count() == 2000);
static_assert(std::chrono::microseconds(qc::milliseconds(-3)).count() == -3000);
static_assert(qc::seconds(std::chrono::milliseconds(-1999)).count() == -1);
static_assert(std::chrono::seconds(qc::milliseconds(2999)).count() == 2);
static_assert(qc::seconds(1) == std::chrono::milliseconds(1000) && std::chrono::milliseconds(999) < qc::seconds(1));
static_assert(std::is_same_v<decltype(qc::seconds(1) + std::chrono::milliseconds(1)),
                             qc::duration<std::common_type_t<long, std::chrono::milliseconds::rep>, quendra::milli>>);
static_assert((std::chrono::minutes(2) - qc::seconds(30)).count() == 90);

static_assert(std::chrono::hours(qc::weeks(1)).count() == 168 && qc::days(std::chrono::hours(49)).count() == 2);

}  // namespace std_conversion_rules

#endif
