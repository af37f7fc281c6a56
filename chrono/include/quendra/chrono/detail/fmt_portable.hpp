#ifndef QUENDRA_CHRONO_DETAIL_FMT_PORTABLE_HPP
#define QUENDRA_CHRONO_DETAIL_FMT_PORTABLE_HPP

// The formatting of durations, time points and cpu_time_triple for {fmt} 10
// and newer, whose internals differ from those fmt9.hpp builds on: {fmt}'s
// public interface only, with the options of 1.1. Include
// <quendra/chrono/fmt.hpp>, which picks this header or fmt9.hpp.
//
// The text is that of io.hpp's operator<< (`42ns`, `1500ns since epoch`,
// `{1;2;3}`). The format options are `[[fill]align][width][r]`: fill is any one
// character, align `<` (the default, as for text), `>` or `^`, width a count
// of characters; `r` gives readable() of a duration (for a time point, of
// its duration since the epoch, then ` since epoch`), where the count is a
// number. Anything else, a nested width included, is a format_error.

#include <quendra/chrono/detail/fmt_error.hpp>
#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/io.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/readable.hpp>
#include <quendra/chrono/time_point.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <type_traits>

namespace quendra::chrono::fmt_detail {

// Parses and applies the options; `Readable` says whether `r` is accepted.
template <bool Readable>
class text_formatter {
public:
  constexpr auto parse(::fmt::format_parse_context& ctx) -> decltype(ctx.begin()) {
    auto it = ctx.begin();
    const auto end = ctx.end();
    if (it != end && *it != '}') {
      const int n = code_point_size(*it);
      if (end - it > n && is_align(it[n])) {
        std::copy(it, it + n, fill_);
        fill_size_ = n;
        align_ = it[n];
        it += n + 1;
      } else if (is_align(*it)) {
        align_ = *it++;
      }
    }
    for (; it != end && *it >= '0' && *it <= '9'; ++it) {
      width_ = width_ * 10 + static_cast<std::size_t>(*it - '0');
      if (width_ > 1000000) raise_format_error("quendra::chrono: width too large");
    }
    if (it != end && *it == 'r') {
      if (!Readable) raise_format_error("quendra::chrono: 'r' needs a duration with a numeric count");
      readable_ = true;
      ++it;
    }
    if (it != end && *it != '}') raise_format_error("quendra::chrono: invalid format options");
    return it;
  }

protected:
  [[nodiscard]] bool readable_form() const { return readable_; }

  // `text` (ASCII, as every text of ours is) padded to the width.
  template <class Context>
  auto write(const std::string& text, Context& ctx) const -> decltype(ctx.out()) {
    const std::size_t pad = width_ > text.size() ? width_ - text.size() : 0;
    const std::size_t before = align_ == '>' ? pad : align_ == '^' ? pad / 2 : 0;
    auto out = ctx.out();
    for (std::size_t i = 0; i < before; ++i) out = std::copy(fill_, fill_ + fill_size_, out);
    out = std::copy(text.begin(), text.end(), out);
    for (std::size_t i = before; i < pad; ++i) out = std::copy(fill_, fill_ + fill_size_, out);
    return out;
  }

private:
  static constexpr bool is_align(char c) { return c == '<' || c == '>' || c == '^'; }

  // Bytes of the UTF-8 sequence that `lead` starts; 1 for anything else.
  static constexpr int code_point_size(char lead) {
    const auto b = static_cast<unsigned char>(lead);
    return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  }

  char fill_[4] = {' ', 0, 0, 0};
  int fill_size_ = 1;
  char align_ = '<';
  std::size_t width_ = 0;
  bool readable_ = false;
};

template <class T>
std::string stream_text(const T& value) {
  std::ostringstream s;
  s << value;
  return s.str();
}

template <class Rep>
inline constexpr bool has_readable = std::is_arithmetic_v<Rep> && !std::is_same_v<Rep, bool>;

}  // namespace quendra::chrono::fmt_detail

namespace fmt {

template <class Rep, class Period>
struct formatter<quendra::chrono::duration<Rep, Period>, char>
    : quendra::chrono::fmt_detail::text_formatter<quendra::chrono::fmt_detail::has_readable<Rep>> {
  template <class Context>
  auto format(const quendra::chrono::duration<Rep, Period>& d, Context& ctx) const -> decltype(ctx.out()) {
    if constexpr (quendra::chrono::fmt_detail::has_readable<Rep>) {
      if (this->readable_form()) return this->write(quendra::chrono::readable(d), ctx);
    }
    return this->write(quendra::chrono::fmt_detail::stream_text(d), ctx);
  }
};

template <class Clock, class Duration>
struct formatter<quendra::chrono::time_point<Clock, Duration>, char>
    : quendra::chrono::fmt_detail::text_formatter<
          quendra::chrono::fmt_detail::has_readable<typename Duration::rep>> {
  template <class Context>
  auto format(const quendra::chrono::time_point<Clock, Duration>& t, Context& ctx) const -> decltype(ctx.out()) {
    if constexpr (quendra::chrono::fmt_detail::has_readable<typename Duration::rep>) {
      if (this->readable_form()) return this->write(quendra::chrono::readable(t.time_since_epoch()) + " since epoch", ctx);
    }
    return this->write(quendra::chrono::fmt_detail::stream_text(t), ctx);
  }
};

template <>
struct formatter<quendra::chrono::cpu_time_triple, char> : quendra::chrono::fmt_detail::text_formatter<false> {
  template <class Context>
  auto format(const quendra::chrono::cpu_time_triple& t, Context& ctx) const -> decltype(ctx.out()) {
    return this->write(quendra::chrono::fmt_detail::stream_text(t), ctx);
  }
};

}  // namespace fmt

#endif
