#ifndef QUENDRA_CHRONO_DETAIL_UNIT_TEXT_HPP
#define QUENDRA_CHRONO_DETAIL_UNIT_TEXT_HPP

#include <quendra/chrono/api.hpp>
#include <quendra/ratio.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

// The unit written after a count, made at compile time: a name for the
// common periods, else the period in seconds in brackets, in decimal.

namespace quendra::chrono::chrono_detail {

struct unit_chars {
  char data[48];  // `[` 19 digits `/` 19 digits `]s`: 43
  std::size_t size;

  [[nodiscard]] constexpr std::string_view view() const { return {data, size}; }
};

constexpr void append_text(unit_chars& u, const char* text) {
  for (; *text != 0; ++text) u.data[u.size++] = *text;
}

constexpr void append_decimal(unit_chars& u, std::intmax_t v) {  // v > 0: a reduced ratio's terms
  char digits[20] = {};
  std::size_t n = 0;
  for (; v != 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  while (n != 0) u.data[u.size++] = digits[--n];
}

template <class Period>
constexpr unit_chars make_unit() {
  unit_chars u{};
  if constexpr (ratio_equal_v<Period, nano>) append_text(u, "ns");
  else if constexpr (ratio_equal_v<Period, micro>) append_text(u, "us");
  else if constexpr (ratio_equal_v<Period, milli>) append_text(u, "ms");
  else if constexpr (ratio_equal_v<Period, ratio<1>>) append_text(u, "s");
  else if constexpr (ratio_equal_v<Period, ratio<60>>) append_text(u, "min");
  else if constexpr (ratio_equal_v<Period, ratio<3600>>) append_text(u, "h");
  else {
    append_text(u, "[");
    append_decimal(u, Period::num);
    if constexpr (Period::den != 1) {
      append_text(u, "/");
      append_decimal(u, Period::den);
    }
    append_text(u, "]s");
  }
  return u;
}

/// The unit of `Period`: `ns`, `min`, `[1/3]s`, `[1000]s`.
template <class Period>
inline constexpr unit_chars unit_of = make_unit<typename Period::type>();

}  // namespace quendra::chrono::chrono_detail

#endif
