#ifndef QUENDRA_RATIO_HPP
#define QUENDRA_RATIO_HPP

// Stop at once before C++17: the missing header below ends the compile
// instead of leaving a cascade of errors after the message.
#if __cplusplus < 201703L
#error "quendra chrono needs C++17 or newer: compile with -std=c++17 (or later)"
#include <quendra/cxx17_required>
#endif

#include <type_traits>

namespace quendra {

namespace ratio_detail {

inline constexpr long long_max = __LONG_MAX__;
inline constexpr long long_min = -__LONG_MAX__ - 1;

// Callers never pass long_min: ratios exclude it, so negation is always defined.
constexpr long abs_value(long v) noexcept { return v < 0 ? -v : v; }

constexpr long gcd(long a, long b) noexcept {
  a = abs_value(a);
  b = abs_value(b);
  while (b != 0) {
    const long r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// True when a * b lies in [-long_max, long_max], the range a ratio may hold.
constexpr bool mul_fits(long a, long b) noexcept {
  return a == 0 || b == 0 || abs_value(a) <= long_max / abs_value(b);
}

// Floor division and its non-negative remainder, for d > 0.
constexpr long floor_mod(long n, long d) noexcept {
  const long r = n % d;
  return r < 0 ? r + d : r;
}
constexpr long floor_div(long n, long d) noexcept { return n / d - (n % d < 0 ? 1 : 0); }

// n1/d1 < n2/d2 for positive denominators, by comparing continued-fraction
// terms: never multiplies, so it is exact for every pair of ratios.
constexpr bool less(long n1, long d1, long n2, long d2) noexcept {
  const long q1 = floor_div(n1, d1);
  const long q2 = floor_div(n2, d2);
  if (q1 != q2) return q1 < q2;
  const long r1 = floor_mod(n1, d1);
  const long r2 = floor_mod(n2, d2);
  if (r1 == 0 || r2 == 0) return r1 == 0 && r2 != 0;
  // Both fractional parts lie in (0, 1): the smaller has the larger reciprocal.
  return less(d2, r2, d1, r1);
}

// An exact sum needs twice the width of its terms before it is reduced.
__extension__ using wide = __int128;

struct fraction {
  long num;
  long den;
  bool fits;
};

constexpr wide wide_gcd(wide a, wide b) noexcept {
  a = a < 0 ? -a : a;
  while (b != 0) {
    const wide r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// n1/d1 + n2/d2, reduced; `fits` is false when the result leaves long's range.
constexpr fraction sum(long n1, long d1, long n2, long d2) noexcept {
  wide n = wide(n1) * d2 + wide(n2) * d1;
  wide d = wide(d1) * d2;
  const wide g = wide_gcd(n, d);
  n /= g;
  d /= g;
  const bool fits = -wide(long_max) <= n && n <= wide(long_max) && d <= wide(long_max);
  return fits ? fraction{static_cast<long>(n), static_cast<long>(d), true} : fraction{0, 1, false};
}

}  // namespace ratio_detail

/// The exact rational number N/D, reduced: `num` and `den` have no common
/// factor and `den` is positive.
template <long N, long D = 1>
class ratio {
  static_assert(D != 0, "ratio: zero denominator");
  static_assert(N != ratio_detail::long_min && D != ratio_detail::long_min,
                "ratio: numerator and denominator must be representable when negated");

public:
  static constexpr long num = (D < 0 ? -N : N) / ratio_detail::gcd(N, D);
  static constexpr long den = ratio_detail::abs_value(D) / ratio_detail::gcd(N, D);
  using type = ratio<num, den>;
};

namespace ratio_detail {

template <class T>
struct is_ratio : std::false_type {};
template <long N, long D>
struct is_ratio<ratio<N, D>> : std::true_type {};

// (n1/d1) * (n2/d2) for reduced operands, reduced. Cross-reducing first
// leaves a reduced product: if it overflows, the exact result does not fit
// either, and `fits` is false.
constexpr fraction product(long n1, long d1, long n2, long d2) noexcept {
  const long g1 = gcd(n1, d2);
  const long g2 = gcd(n2, d1);
  n1 /= g1;
  d2 /= g1;
  n2 /= g2;
  d1 /= g2;
  if (!mul_fits(n1, n2) || !mul_fits(d1, d2)) return fraction{0, 1, false};
  return fraction{n1 * n2, d1 * d2, true};
}

// (n1/d1) / (n2/d2) for reduced operands with n2 != 0, the sign moved to the
// numerator.
constexpr fraction quotient(long n1, long d1, long n2, long d2) noexcept {
  return n2 < 0 ? product(-n1, d1, d2, -n2) : product(n1, d1, d2, n2);
}

template <class R1, class R2>
struct multiply {
  static_assert(is_ratio<R1>::value && is_ratio<R2>::value, "ratio_multiply: operands must be ratios");
  static constexpr fraction f = product(R1::num, R1::den, R2::num, R2::den);
  static_assert(f.fits, "ratio arithmetic: result does not fit in long");
  using type = ratio<f.num, f.den>;
};

template <class R1, class R2>
struct divide {
  static_assert(is_ratio<R1>::value && is_ratio<R2>::value, "ratio_divide: operands must be ratios");
  static_assert(R2::num != 0, "ratio_divide: division by zero");
  static constexpr fraction f = R2::num != 0 ? quotient(R1::num, R1::den, R2::num, R2::den) : fraction{0, 1, true};
  static_assert(f.fits, "ratio arithmetic: result does not fit in long");
  using type = ratio<f.num, f.den>;
};

/// R1 / R2 without a diagnostic: `fits` says whether it lies in long's range,
/// and `num`, `den` hold it when it does (0/1 otherwise). For overload
/// resolution, which must be able to ask without stopping the build.
template <class R1, class R2>
struct checked_divide {
  static_assert(is_ratio<R1>::value && is_ratio<R2>::value, "ratio_divide: operands must be ratios");
  static constexpr fraction f = R2::num != 0 ? quotient(R1::num, R1::den, R2::num, R2::den) : fraction{0, 1, false};
  static constexpr bool fits = f.fits;
  static constexpr long num = f.num;
  static constexpr long den = f.den;
};

// Instantiated by every comparison, so that a look-alike is refused.
template <class R1, class R2>
struct comparable {
  static_assert(is_ratio<R1>::value && is_ratio<R2>::value, "ratio comparison: operands must be ratios");
  static constexpr bool equal = R1::num == R2::num && R1::den == R2::den;
  static constexpr bool less = ratio_detail::less(R1::num, R1::den, R2::num, R2::den);
};

template <class R1, class R2, int Sign>
struct add {
  static_assert(is_ratio<R1>::value && is_ratio<R2>::value, "ratio_add: operands must be ratios");
  static constexpr fraction f = sum(R1::num, R1::den, Sign * R2::num, R2::den);
  static_assert(f.fits, "ratio arithmetic: result does not fit in long");
  using type = ratio<f.num, f.den>;
};

}  // namespace ratio_detail

template <class R1, class R2>
using ratio_multiply = typename ratio_detail::multiply<R1, R2>::type;
template <class R1, class R2>
using ratio_divide = typename ratio_detail::divide<R1, R2>::type;
template <class R1, class R2>
using ratio_add = typename ratio_detail::add<R1, R2, 1>::type;
template <class R1, class R2>
using ratio_subtract = typename ratio_detail::add<R1, R2, -1>::type;

template <class R1, class R2>
struct ratio_equal : std::bool_constant<ratio_detail::comparable<R1, R2>::equal> {};
template <class R1, class R2>
struct ratio_not_equal : std::bool_constant<!ratio_detail::comparable<R1, R2>::equal> {};
template <class R1, class R2>
struct ratio_less : std::bool_constant<ratio_detail::comparable<R1, R2>::less> {};
template <class R1, class R2>
struct ratio_less_equal : std::bool_constant<!ratio_detail::comparable<R2, R1>::less> {};
template <class R1, class R2>
struct ratio_greater : std::bool_constant<ratio_detail::comparable<R2, R1>::less> {};
template <class R1, class R2>
struct ratio_greater_equal : std::bool_constant<!ratio_detail::comparable<R1, R2>::less> {};

template <class R1, class R2>
inline constexpr bool ratio_equal_v = ratio_equal<R1, R2>::value;
template <class R1, class R2>
inline constexpr bool ratio_not_equal_v = ratio_not_equal<R1, R2>::value;
template <class R1, class R2>
inline constexpr bool ratio_less_v = ratio_less<R1, R2>::value;
template <class R1, class R2>
inline constexpr bool ratio_less_equal_v = ratio_less_equal<R1, R2>::value;
template <class R1, class R2>
inline constexpr bool ratio_greater_v = ratio_greater<R1, R2>::value;
template <class R1, class R2>
inline constexpr bool ratio_greater_equal_v = ratio_greater_equal<R1, R2>::value;

using atto = ratio<1, 1000000000000000000>;
using femto = ratio<1, 1000000000000000>;
using pico = ratio<1, 1000000000000>;
using nano = ratio<1, 1000000000>;
using micro = ratio<1, 1000000>;
using milli = ratio<1, 1000>;
using centi = ratio<1, 100>;
using deci = ratio<1, 10>;
using deca = ratio<10, 1>;
using hecto = ratio<100, 1>;
using kilo = ratio<1000, 1>;
using mega = ratio<1000000, 1>;
using giga = ratio<1000000000, 1>;
using tera = ratio<1000000000000, 1>;
using peta = ratio<1000000000000000, 1>;
using exa = ratio<1000000000000000000, 1>;

}  // namespace quendra

#endif
