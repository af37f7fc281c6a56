#ifndef QUENDRA_TESTS_ALGEBRA_SAMPLE_BOUNDS_HPP
#define QUENDRA_TESTS_ALGEBRA_SAMPLE_BOUNDS_HPP

// How large a count may be before a conversion overflows (undefined in std as
// well), and random counts within such a bound, limits included.

#include <quendra/ratio.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

namespace algebra_test {

// Doubles stay where they count whole ticks exactly.
template <class Rep>
constexpr long double rep_max() {
  if constexpr (std::is_floating_point_v<Rep>) return 9007199254740992.0L;
  else return static_cast<long double>(std::numeric_limits<Rep>::max());
}

/// The largest |count| of `From` that `duration_cast<To>` takes without
/// overflow: neither the intermediate product nor the result may leave range.
template <class From, class To>
long double cast_bound() {
  using factor = quendra::ratio_divide<typename From::period, typename To::period>;
  using calc = std::common_type_t<typename To::rep, typename From::rep, std::intmax_t>;
  const long double num = static_cast<long double>(factor::num);
  const long double den = static_cast<long double>(factor::den);
  long double bound = rep_max<typename From::rep>();
  if (std::is_integral_v<calc> && factor::den != 1)
    bound = std::min(bound, static_cast<long double>(std::numeric_limits<calc>::max()) / num);
  bound = std::min(bound, rep_max<typename To::rep>() * den / num);
  return std::floor(bound);
}

/// |count| of `From` in units of `To`.
template <class From, class To>
long double in_units_of(long double count) {
  using factor = quendra::ratio_divide<typename From::period, typename To::period>;
  return count * static_cast<long double>(factor::num) / static_cast<long double>(factor::den);
}

/// Counts within [-bound, bound]: zero, one, the bounds themselves, and
/// uniformly drawn values.
template <class Rep>
std::vector<Rep> sample_counts(std::mt19937_64& rng, long double bound, int draws) {
  std::vector<Rep> out;
  if constexpr (std::is_floating_point_v<Rep>) {
    const Rep b = static_cast<Rep>(bound);
    out = {Rep(0), b, -b};
    if (b >= Rep(1.5)) out.insert(out.end(), {Rep(0.5), Rep(-1.5)});
    std::uniform_real_distribution<Rep> dist(-b, b);
    for (int i = 0; i < draws; ++i) out.push_back(dist(rng));
  } else {
    const auto b = static_cast<long long>(bound);
    out = {Rep(0), static_cast<Rep>(b), static_cast<Rep>(-b)};
    if (b >= 1) out.insert(out.end(), {Rep(1), Rep(-1), static_cast<Rep>(b - 1), static_cast<Rep>(1 - b)});
    std::uniform_int_distribution<long long> dist(-b, b);
    for (int i = 0; i < draws; ++i) out.push_back(static_cast<Rep>(dist(rng)));
  }
  return out;
}

}  // namespace algebra_test

#endif
