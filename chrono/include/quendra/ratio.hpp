#ifndef QUENDRA_RATIO_HPP
#define QUENDRA_RATIO_HPP

namespace quendra {

namespace ratio_detail {
constexpr long abs_value(long v) { return v < 0 ? -v : v; }
constexpr long gcd(long a, long b) { return b == 0 ? abs_value(a) : gcd(b, a % b); }
constexpr long sign(long v) { return v < 0 ? -1 : 1; }
}  // namespace ratio_detail

/// The exact rational number N/D, reduced: `num` and `den` have no common
/// factor and `den` is positive.
template <long N, long D = 1>
class ratio {
  static_assert(D != 0, "ratio: zero denominator");

public:
  static constexpr long num = ratio_detail::sign(D) * N / ratio_detail::gcd(N, D);
  static constexpr long den = ratio_detail::abs_value(D) / ratio_detail::gcd(N, D);
  using type = ratio<num, den>;
};

using nano = ratio<1, 1000000000>;
using micro = ratio<1, 1000000>;
using milli = ratio<1, 1000>;
using kilo = ratio<1000, 1>;
using mega = ratio<1000000, 1>;

}  // namespace quendra

#endif
