#include <quendra/chrono/readable.hpp>

#include "big_unsigned.hpp"
#include "digits.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace quendra::chrono::readable_detail {

std::string digits(u128 v) {
  char buf[40];
  char* first = buf + sizeof buf;
  do {
    *--first = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  return std::string(first, buf + sizeof buf);
}

namespace {

// Four significant digits: the value `s` * 10^(`p` - 4), 1000 <= s <= 9999,
// so `p` is the number of digits before the point (0 or less below 1).
struct sig4 {
  unsigned s;
  int p;
};

// `text` without the trailing zeros of its fraction, and without the point
// when nothing follows it.
std::string drop_trailing_zeros(std::string text) {
  if (text.find('.') == std::string::npos) return text;
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string decimal(sig4 v) {
  const std::string d = digits(v.s);
  if (v.p <= 0) return drop_trailing_zeros("0." + std::string(static_cast<std::size_t>(-v.p), '0') + d);
  if (v.p >= 4) return d + std::string(static_cast<std::size_t>(v.p - 4), '0');
  const auto n = static_cast<std::size_t>(v.p);
  return drop_trailing_zeros(d.substr(0, n) + "." + d.substr(n));
}

// `a` / `b` (both positive) to four significant digits, ties away from zero.
// Needs b * 10^4 and, below 1, a * 10 * 10^4 to fit: callers keep b below 2^84.
sig4 round4(u128 a, u128 b) {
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
std::string below_minute(sig4 v, int unit) {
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
std::string fields(const std::string& hours, unsigned m, unsigned s, unsigned ms) {
  std::string text = hours.empty() ? std::string() : hours + "h";
  text += std::to_string(m) + "m" + std::to_string(s);
  if (ms != 0) {
    const std::string f = std::to_string(1000 + ms);  // "1xyz": three digits with their zeros
    text += drop_trailing_zeros("." + f.substr(1));
  }
  return text + "s";
}

std::string from_seconds(u128 whole, unsigned ms) {
  const u128 h = whole / 3600;
  return fields(h == 0 ? std::string() : digits(h), static_cast<unsigned>(whole / 60 % 60),
                static_cast<unsigned>(whole % 60), ms);
}

// a / (den * 2^k), rounded to nearest with ties away from zero, by nested
// floors: floor(a / (den 2^k) + 1/2) = ((floor(2a / den) >> k) + 1) >> 1.
void divide_rounded(big_unsigned& a, std::uint64_t den, int k) {
  a <<= 1;
  a.divide(den);
  a >>= k;
  a += 1;
  a >>= 1;
}

// a / (den * 2^k), truncated, as a number that is at least `cap` when too
// large for 128 bits.
u128 divide_truncated(big_unsigned a, std::uint64_t den, int k, u128 cap) {
  a.divide(den);
  a >>= k;
  return a.fits_u128() ? a.low() : cap;
}

// The text of n * 2^e / den seconds, positive, in integers as wide as it
// takes (a long double's extremes times a period reach about 2^16500 and
// 2^-16500): exact where 128 bits are not enough.
std::string wide_text(u128 n, int e, long den) {
  const int k = e < 0 ? -e : 0;
  big_unsigned scaled(n);  // n * 2^max(e, 0)
  if (e > 0) scaled <<= e;
  const auto d = static_cast<std::uint64_t>(den);

  if (divide_truncated(scaled, d, k, 60) >= 60) {
    big_unsigned total_ms = scaled;
    total_ms *= 1000;
    divide_rounded(total_ms, d, k);
    const auto ms = static_cast<unsigned>(total_ms.divide(1000));
    const auto s = static_cast<unsigned>(total_ms.divide(60));
    const auto m = static_cast<unsigned>(total_ms.divide(60));
    return fields(total_ms.is_zero() ? std::string() : total_ms.decimal(), m, s, ms);
  }

  // Four significant digits of the value in nanoseconds, 10^(p-1) <= ns <
  // 10^p: p from logarithms, then settled on the exact value (below 6e10
  // ns, so p <= 11 and the scale 10^(13 - p) is whole).
  auto four_digits = [&](int p) {
    big_unsigned v = scaled;
    v.multiply_by_power_of_ten(13 - p);
    return v;
  };
  const long double lg = std::log10(static_cast<long double>(n)) + e * 0.30102999566398119521L + 9 -
                         std::log10(static_cast<long double>(den));
  int p = std::min(static_cast<int>(std::floor(lg)) + 1, 11);
  for (;;) {
    const u128 t = divide_truncated(four_digits(p), d, k, 10000);
    if (t >= 10000) {
      ++p;
    } else if (t < 1000) {
      --p;
    } else {
      break;
    }
  }
  big_unsigned rounded = four_digits(p);
  divide_rounded(rounded, d, k);
  const auto s = static_cast<unsigned>(rounded.low());  // 1000 to 10000
  const int unit = p >= 1 ? std::min(3, (p - 1) / 3) : 0;
  if (s == 10000) return below_minute({1000, p - 3 * unit + 1}, unit);
  return below_minute({s, p - 3 * unit}, unit);
}

int bit_width(u128 v) {
  int w = 0;
  for (; v != 0; v >>= 1) ++w;
  return w;
}

}  // namespace

std::string exact_text(u128 n, u128 d) {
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

std::string floating_text(long double x, long num, long den) {
  int e = 0;
  const long double f = std::frexp(x, &e);  // x = f * 2^e, 0.5 <= f < 1
  auto m = static_cast<u128>(static_cast<unsigned long long>(std::ldexp(f, 64)));
  e -= 64;
  for (; (m & 1) == 0; m >>= 1) ++e;
  const int den_bits = bit_width(static_cast<u128>(den));
  if (e >= 0 && bit_width(m) + e + bit_width(static_cast<u128>(num)) <= 126)
    return exact_text((m << e) * static_cast<u128>(num), static_cast<u128>(den));
  if (e < 0 && den_bits - e <= 83) return exact_text(m * static_cast<u128>(num), static_cast<u128>(den) << -e);
  return wide_text(m * static_cast<u128>(num), e, den);
}

}  // namespace quendra::chrono::readable_detail
