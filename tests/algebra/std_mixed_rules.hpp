#ifndef QUENDRA_TESTS_ALGEBRA_STD_MIXED_RULES_HPP
#define QUENDRA_TESTS_ALGEBRA_STD_MIXED_RULES_HPP

// Compile-time rules of mixed arithmetic with std::chrono, with no test
// framework, so that a program built against either standard library checks
// them: where our time point or duration takes part the result is ours, the
// type std gives for the std twins of the operands; a std time point moved by
// one of our durations stays std's; constant expressions throughout.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/readable.hpp>
#include <quendra/chrono/std_interop.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/ratio.hpp>

#include <chrono>
#include <ratio>
#include <type_traits>

namespace std_mixed_rules {

namespace qc = quendra::chrono;
using namespace std::chrono_literals;

struct tag_clock {
  using duration = std::chrono::nanoseconds;
};

template <class D>
using std_twin = std::chrono::duration<typename D::rep, std::ratio<D::period::num, D::period::den>>;
template <class D>
using our_twin = qc::duration<typename D::rep, quendra::ratio<D::period::num, D::period::den>>;

template <class D>
using our_point = qc::time_point<tag_clock, D>;

// Our time point with a std duration: ours, in the common type of the
// durations as std computes it for the twins.
template <class Ours, class Std>
constexpr bool point_mix_types() {
  using common = our_twin<std::common_type_t<std_twin<Ours>, Std>>;
  using t = our_point<Ours>;
  return std::is_same_v<decltype(t() + Std()), our_point<common>> &&
         std::is_same_v<decltype(Std() + t()), our_point<common>> &&
         std::is_same_v<decltype(t() - Std()), our_point<common>>;
}
static_assert(point_mix_types<qc::nanoseconds, std::chrono::milliseconds>());
static_assert(point_mix_types<qc::seconds, std::chrono::milliseconds>());
static_assert(point_mix_types<qc::duration<int, quendra::ratio<1, 3>>, std::chrono::duration<short, std::ratio<1, 2>>>());
static_assert(point_mix_types<qc::duration<double>, std::chrono::hours>());
// std's literals count in long or long long, as the library chooses: the
// clock's own time point where that is long, one it converts to at once
// otherwise.
template <class Clock>
using clock_point_ms = qc::time_point<Clock, qc::duration<std::common_type_t<long, std::chrono::milliseconds::rep>, qc::nanoseconds::period>>;
static_assert(std::is_same_v<decltype(qc::steady_clock::now() + 250ms), clock_point_ms<qc::steady_clock>> &&
              std::is_same_v<decltype(5ms + qc::system_clock::now()), clock_point_ms<qc::system_clock>> &&
              std::is_convertible_v<clock_point_ms<qc::steady_clock>, qc::steady_clock::time_point>);

// A std time point with one of our durations: std's, as with the twin.
static_assert(std::is_same_v<decltype(std::chrono::steady_clock::now() + qc::milliseconds(5)),
                             decltype(std::chrono::steady_clock::now() + std_twin<qc::milliseconds>(5))>);
static_assert(std::is_same_v<decltype(qc::hours(1) + std::chrono::time_point<tag_clock, std::chrono::seconds>()),
                             std::chrono::time_point<tag_clock, std::chrono::seconds>>);

// Quotients are counts, remainders our durations, as for the twins.
static_assert(std::is_same_v<decltype(qc::seconds() / 1ms), decltype(std_twin<qc::seconds>() / 1ms)> &&
              std::is_same_v<decltype(1ms / qc::seconds(1)), decltype(1ms / std_twin<qc::seconds>(1))>);
static_assert(std::is_same_v<decltype(qc::seconds() % 1ms), our_twin<decltype(std_twin<qc::seconds>() % 1ms)>> &&
              std::is_same_v<decltype(1ms % qc::seconds(1)), our_twin<decltype(1ms % std_twin<qc::seconds>(1))>>);

// The casts, rounding and abs of std durations give ours.
static_assert(std::is_same_v<decltype(qc::floor<qc::seconds>(1500ms)), qc::seconds> &&
              std::is_same_v<decltype(qc::ceil<qc::seconds>(1500ms)), qc::seconds> &&
              std::is_same_v<decltype(qc::round<qc::seconds>(1500ms)), qc::seconds> &&
              std::is_same_v<decltype(qc::abs(-3ms)), our_twin<std::chrono::milliseconds>>);

// Constant expressions, with values.
constexpr our_point<qc::seconds> ten{qc::seconds(10)};
static_assert((ten + 250ms).time_since_epoch().count() == 10250 && (ten - 1s).time_since_epoch().count() == 9 &&
              (5ms + ten).time_since_epoch().count() == 10005);
static_assert((std::chrono::time_point<tag_clock, std::chrono::seconds>(10s) + qc::milliseconds(5))
                  .time_since_epoch()
                  .count() == 10005);
static_assert((qc::milliseconds(19) + 1s) / 10ms == 101 && 1s / qc::milliseconds(3) == 333);
static_assert((qc::milliseconds(10) % 7ms).count() == 3 && (1s % qc::milliseconds(300)).count() == 100);
static_assert(qc::floor<qc::seconds>(-1500ms).count() == -2 && qc::ceil<qc::seconds>(-1500ms).count() == -1 &&
              qc::round<qc::seconds>(2500ms).count() == 2 && qc::round<qc::seconds>(-3500ms).count() == -4 &&
              qc::abs(-3ms).count() == 3);

}  // namespace std_mixed_rules

#endif
