#ifndef QUENDRA_CHRONO_READABLE_HPP
#define QUENDRA_CHRONO_READABLE_HPP

#include <quendra/chrono/api.hpp>
#include <quendra/chrono/duration.hpp>

#include <string>
#include <type_traits>

namespace quendra::chrono {

namespace readable_detail {

using u128 = __uint128_t;

// The text engine is compiled once in the library: its string work would
// otherwise be parsed in every translation unit that includes this header.

/// The text of `n` / `d` seconds, both positive, d < 2^84: exact.
QUENDRA_CHRONO_API std::string exact_text(u128 n, u128 d);

/// The text of `x` * `num` / `den` seconds, `x` positive and finite: exact
/// for the binary value of `x`, in 128 bits where that suffices, else in
/// integers as wide as a long double's extremes need.
QUENDRA_CHRONO_API std::string floating_text(long double x, long num, long den);

template <class Rep>
u128 magnitude(Rep count) {
  if constexpr (std::is_signed_v<Rep>) {
    if (count < 0) return static_cast<u128>(-(count + 1)) + 1;  // no overflow at the lowest count
  }
  return static_cast<u128>(count);
}

}  // namespace readable_detail

/// A compact text for people: `0s`; a minus and the text of the magnitude
/// for a negative duration; below one minute the largest of ns, us, ms and s
/// in which the magnitude is at least 1, to four significant digits (ties
/// away from zero; trailing zeros and point dropped): `850ns`, `12.5us`,
/// `1.234ms`, `59s`, where rounding to 1000 of a unit gives 1 of the next
/// (`999999ns` is `1ms`, `59.9999s` is `1m0s`); from one minute on, hours
/// when at least one, minutes, and seconds to the millisecond (ties away
/// from zero), every field after the first shown: `1m30.5s`, `2h0m5s`.
///
/// Integral counts are exact for every count and period (LONG_MIN of any
/// period included). Floating counts are exact for their binary value, from
/// the least subnormal to the largest long double in any period; NaN is
/// `nan`, infinities `inf` and `-inf`. A magnitude below 1ns
/// stays in ns with four significant digits (1 ps is `0.001ns`) rather than
/// reading as zero, which only a zero duration does.
template <class Rep, class Period>
std::string readable(const duration<Rep, Period>& d) {
  static_assert(std::is_arithmetic_v<Rep> && !std::is_same_v<Rep, bool>,
                "readable: the count must be an integer or floating-point number");
  static_assert(sizeof(Rep) <= 8 || std::is_floating_point_v<Rep>, "readable: integer counts up to 64 bits");
  using P = typename Period::type;
  const Rep count = d.count();
  if constexpr (std::is_floating_point_v<Rep>) {
    if (__builtin_isnan(count)) return "nan";
    if (__builtin_isinf(count)) return count < 0 ? "-inf" : "inf";
    if (count == 0) return "0s";
    std::string text = readable_detail::floating_text(__builtin_fabsl(static_cast<long double>(count)), P::num, P::den);
    return count < 0 ? "-" + text : text;
  } else {
    if (count == 0) return "0s";
    std::string text = readable_detail::exact_text(readable_detail::magnitude(count) * static_cast<unsigned long>(P::num),
                                              static_cast<unsigned long>(P::den));
    if constexpr (std::is_signed_v<Rep>) {
      if (count < 0) return "-" + text;
    }
    return text;
  }
}

/// The text of a std::chrono duration, as of ours of its count type and
/// period.
template <template <class, class> class D, class Rep, class Period, class O = chrono_detail::ours_t<D<Rep, Period>>>
std::string readable(const D<Rep, Period>& d) {
  return chrono::readable(O(d.count()));
}

}  // namespace quendra::chrono

#endif
