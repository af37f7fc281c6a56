// A count type of the user's own takes min(), max() and its sign from
// std::numeric_limits: the user's specialisation where there is one, the
// primary template's value-initialised count where there is none.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/time_point.hpp>

#include <limits>
#include <type_traits>
#include <utility>

namespace {

namespace qc = quendra::chrono;

struct ticks {
  long n = 0;
  constexpr ticks() = default;
  constexpr explicit ticks(long v) : n(v) {}
  friend constexpr ticks operator-(ticks a) { return ticks(-a.n); }
  friend constexpr bool operator<(ticks a, ticks b) { return a.n < b.n; }
};

struct plain {
  int n = 7;
};

struct clock_of_ticks {
  using duration = qc::duration<ticks>;
};

template <class Rep, class = void>
constexpr bool has_abs = false;
template <class Rep>
constexpr bool has_abs<Rep, std::void_t<decltype(abs(std::declval<qc::duration<Rep>>()))>> = true;

}  // namespace

template <>
struct std::numeric_limits<ticks> {
  static constexpr bool is_signed = true;
  static constexpr ticks lowest() noexcept { return ticks(-42); }
  static constexpr ticks min() noexcept { return ticks(1); }
  static constexpr ticks max() noexcept { return ticks(42); }
};

namespace {

static_assert(qc::duration_values<ticks>::max().n == 42 && qc::duration_values<ticks>::min().n == -42);
static_assert(qc::duration<ticks>::max().count().n == 42 && qc::duration<ticks>::min().count().n == -42);
static_assert(qc::time_point<clock_of_ticks>::max().time_since_epoch().count().n == 42);
static_assert(has_abs<ticks> && abs(qc::duration<ticks>(ticks(-5))).count().n == 5 &&
              abs(qc::duration<ticks>(ticks(6))).count().n == 6);

static_assert(qc::duration_values<plain>::max().n == 7 && qc::duration<plain>::min().count().n == 7);
static_assert(!has_abs<plain>);

}  // namespace
