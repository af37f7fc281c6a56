#ifndef QUENDRA_CHRONO_READABLE_HPP
#define QUENDRA_CHRONO_READABLE_HPP

#include <quendra/chrono/duration.hpp>

#include <cstdio>
#include <limits>
#include <string>
#include <type_traits>

namespace quendra::chrono {

namespace readable_detail {

using u128 = __uint128_t;

// The compilers' builtins rather than <cmath>, which alone would make the
// umbrella header's preprocessed text an eighth longer.
inline long double round_l(long double x) { return __builtin_roundl(x); }
inline long double fmod_l(long double x, long double y) { return __builtin_fmodl(x, y); }
inline long double floor_l(long double x) { return __builtin_floorl(x); }
inline long double log10_l(long double x) { return __builtin_log10l(x); }
inline long double pow10_l(int e) { return __builtin_powl(10.0L, static_cast<long double>(e)); }
inline long double frexp_l(long double x, int* e) { return __builtin_frexpl(x, e); }
inline long double ldexp_l(long double x, int e) { return __builtin_ldexpl(x, e); }

// Four significant digits: the value `s` * 10^(`p` - 4), 1000 <= s <= 9999,
// so `p` is the number of digits before the point (0 or less below 1).
struct sig4 {
  unsigned s;
  int p;
};

inline std::string digits(u128 v) {
  char buf[40];
  char* first = buf + sizeof buf;
  do {
    *--first = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  return std::string(first, buf + sizeof buf);
}

// `text` without the trailing zeros of its fraction, and without the point
// when nothing follows it.
inline std::string drop_trailing_zeros(std::string text) {
  if (text.find('.') == std::string::npos) return text;
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

inline std::string decimal(sig4 v) {
  const std::string d = digits(v.s);
  if (v.p <= 0) return drop_trailing_zeros("0." + std::string(static_cast<std::size_t>(-v.p), '0') + d);
  if (v.p >= 4) return d + std::string(static_cast<std::size_t>(v.p - 4), '0');
  const auto n = static_cast<std::size_t>(v.p);
  return drop_trailing_zeros(d.substr(0, n) + "." + d.substr(n));
}

// `a` / `b` (both positive) to four significant digits, ties away from zero.
// Needs b * 10^4 and, below 1, a * 10 * 10^4 to fit: callers keep b below 2^84.
inline sig4 round4(u128 a, u128 b) {
  int p = 0;
  if (a >= b) {
    for (u128 q = a / b; q != 0; q /= 10) ++p;
  } else {
    for (u128 t = a * 10; t < b; t *= 10) --p;
  }
  u128 num = a;
  u128 den = b;
  for (int i = p; i < 4; ++i) num *= 10;
  for (int i = 4; i < p; ++i) den *= 10;
  u128 s = num / den;
  if ((num % den) * 2 >= den) ++s;
  if (s == 10000) return {1000, p + 1};
  return {static_cast<unsigned>(s), p};
}

// Below a minute, in unit 0 (ns) to 3 (s): 1000 of a unit is 1 of the next,
// 60 s is a minute.
inline std::string below_minute(sig4 v, int unit) {
  static const char* const names[] = {"ns", "us", "ms", "s"};
  if (v.p >= 4 && unit < 3) {
    ++unit;
    v = {1000, 1};
  }
  if (unit == 3 && v.p == 2 && v.s >= 6000) return "1m0s";
  return decimal(v) + names[unit];
}

// `hours` (written already, or empty when none), minutes, seconds and
// milliseconds, the fraction without trailing zeros.
inline std::string fields(const std::string& hours, unsigned m, unsigned s, unsigned ms) {
  std::string text = hours.empty() ? std::string() : hours + "h";
  text += std::to_string(m) + "m" + std::to_string(s);
  if (ms != 0) {
    const std::string f = std::to_string(1000 + ms);  // "1xyz": three digits with their zeros
    text += drop_trailing_zeros("." + f.substr(1));
  }
  return text + "s";
}

inline std::string from_seconds(u128 whole, unsigned ms) {
  const u128 h = whole / 3600;
  return fields(h == 0 ? std::string() : digits(h), static_cast<unsigned>(whole / 60 % 60),
                static_cast<unsigned>(whole % 60), ms);
}

// The text of `n` / `d` seconds, both positive, d < 2^84: exact.
inline std::string exact(u128 n, u128 d) {
  if (n / 60 >= d) {
    const u128 rem = n % d;
    u128 whole = n / d;
    u128 ms = rem * 1000 / d;
    if (rem * 1000 % d * 2 >= d) ++ms;
    if (ms == 1000) {
      ++whole;
      ms = 0;
    }
    return from_seconds(whole, static_cast<unsigned>(ms));
  }
  const u128 a = n * 1000000000;  // nanoseconds times d, below 6e10 * d
  u128 unit_ns = 1000000000;
  int unit = 3;
  while (unit > 0 && a < d * unit_ns) {
    --unit;
    unit_ns /= 1000;
  }
  return below_minute(round4(a, d * unit_ns), unit);
}

// The text of `x` seconds, positive and finite, where no exact fraction of
// it fits (below about 1e-19 s or above about 1e19 s): to the precision of
// long double.
inline std::string approximate(long double x) {
  if (x >= 60) {
    // From 2^63 s on, every long double is a whole number of seconds.
    const long double total_ms = x < 0x1p63L ? round_l(x * 1000) : 0;
    const long double ms = fmod_l(total_ms, 1000.0L);
    const long double whole = x < 0x1p63L ? (total_ms - ms) / 1000 : x;
    if (whole < 0x1p63L) return from_seconds(static_cast<u128>(whole), static_cast<unsigned>(ms));
    const auto below_hour = static_cast<unsigned>(fmod_l(whole, 3600.0L));
    char hours[5000];
    std::snprintf(hours, sizeof hours, "%.0Lf", round_l((whole - below_hour) / 3600));
    return fields(hours, below_hour / 60, below_hour % 60, static_cast<unsigned>(ms));
  }
  long double v = x * 1e9L;
  int unit = 0;
  for (; unit < 3 && v >= 1000; ++unit) v /= 1000;
  int p = static_cast<int>(floor_l(log10_l(v))) + 1;
  while (v * pow10_l(4 - p) >= 10000) ++p;
  while (v * pow10_l(4 - p) < 1000) --p;
  const long double s = round_l(v * pow10_l(4 - p));
  if (s >= 10000) return below_minute({1000, p + 1}, unit);
  return below_minute({static_cast<unsigned>(s), p}, unit);
}

template <class Rep>
u128 magnitude(Rep count) {
  if constexpr (std::is_signed_v<Rep>) {
    if (count < 0) return static_cast<u128>(-(count + 1)) + 1;  // no overflow at the lowest count
  }
  return static_cast<u128>(count);
}

inline int bit_width(u128 v) {
  int w = 0;
  for (; v != 0; v >>= 1) ++w;
  return w;
}

// `x` * `num` / `den` seconds, `x` positive and finite: exact when the
// binary fraction of `x` scaled by the period fits, else approximate.
inline std::string floating(long double x, long num, long den) {
  int e = 0;
  const long double f = frexp_l(x, &e);  // x = f * 2^e, 0.5 <= f < 1
  auto m = static_cast<u128>(static_cast<unsigned long long>(ldexp_l(f, 64)));
  e -= 64;
  for (; (m & 1) == 0; m >>= 1) ++e;
  const int den_bits = bit_width(static_cast<u128>(den));
  if (e >= 0 && bit_width(m) + e + bit_width(static_cast<u128>(num)) <= 126)
    return exact((m << e) * static_cast<u128>(num), static_cast<u128>(den));
  if (e < 0 && den_bits - e <= 83) return exact(m * static_cast<u128>(num), static_cast<u128>(den) << -e);
  return approximate(x * static_cast<long double>(num) / static_cast<long double>(den));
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
/// period included). Floating counts are exact for their binary value where
/// that times the period fits in 128 bits, else to the precision of long
/// double; NaN is `nan`, infinities `inf` and `-inf`. A magnitude below 1ns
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
    std::string text = readable_detail::floating(__builtin_fabsl(static_cast<long double>(count)), P::num, P::den);
    return count < 0 ? "-" + text : text;
  } else {
    if (count == 0) return "0s";
    std::string text = readable_detail::exact(readable_detail::magnitude(count) * static_cast<unsigned long>(P::num),
                                              static_cast<unsigned long>(P::den));
    if constexpr (std::is_signed_v<Rep>) {
      if (count < 0) return "-" + text;
    }
    return text;
  }
}

}  // namespace quendra::chrono

#endif
