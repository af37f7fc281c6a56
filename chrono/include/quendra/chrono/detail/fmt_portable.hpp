#ifndef QUENDRA_CHRONO_DETAIL_FMT_PORTABLE_HPP
#define QUENDRA_CHRONO_DETAIL_FMT_PORTABLE_HPP

// The formatting of durations, time points and cpu_time_triple for {fmt} 10
// and newer, whose internals differ from those fmt9.hpp builds on: {fmt}'s
// public interface only. Include <quendra/chrono/fmt.hpp>, which picks this
// header or fmt9.hpp.
//
// The text is that of io.hpp's operator<< (`42ns`, `1500ns since epoch`,
// `{1;2;3}`). Without a `%` the format options are `[[fill]align][width][r]`:
// fill is any one character, align `<` (the default, as for text), `>` or
// `^`, width a count of characters; `r` gives readable() of a duration (for
// a time point, of its duration since the epoch, then ` since epoch`), where
// the count is a number. With a `%` they are a chrono format, as {fmt} takes
// it for std::chrono, literal text before the first conversion included:
// - of a duration with a numeric count, {fmt}'s own formatter of its
//   std::chrono twin parses and formats it (fill, align, width, dynamic ones
//   included, precision, `L`, conversions);
// - of a system_clock time point with an integral count, `[[fill]align][width]`
//   as above, then {fmt}'s formatting of a std::tm of its UTC fields: whole
//   seconds, truncated towards the past, in the C locale.
// Anything else, a nested width outside a duration's chrono format
// included, is a format_error.

#include <quendra/chrono/detail/fmt_error.hpp>
#include <quendra/chrono/detail/fmt_text.hpp>
#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/io.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/readable.hpp>
#include <quendra/chrono/std_interop.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/time_point.hpp>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>

namespace quendra::chrono::fmt_detail {

constexpr bool is_align(char c) { return c == '<' || c == '>' || c == '^'; }

// Bytes of the UTF-8 sequence that `lead` starts; 1 for anything else.
constexpr int code_point_size(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

// Past `[[fill]align]`, a width and a precision (nested ones too), as
// {fmt} reads them: where a chrono format would start.
constexpr const char* skip_standard_options(const char* it, const char* end) {
  if (it == end) return it;
  const int n = code_point_size(*it);
  if (end - it > n && is_align(it[n])) it += n + 1;
  else if (is_align(*it)) ++it;
  const auto skip_count = [end](const char* p) {
    if (p != end && *p == '{') {
      while (p != end && *p != '}') ++p;
      return p == end ? p : p + 1;
    }
    while (p != end && *p >= '0' && *p <= '9') ++p;
    return p;
  };
  it = skip_count(it);
  if (it != end && *it == '.') it = skip_count(it + 1);
  return it;
}

// Parses and applies the options; `Readable` says whether `r` is accepted.
template <bool Readable>
class text_formatter {
public:
  constexpr auto parse(::fmt::format_parse_context& ctx) -> decltype(ctx.begin()) {
    auto it = parse_padding(ctx.begin(), ctx.end());
    const auto end = ctx.end();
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

  // `[[fill]align][width]`, up to what follows them.
  constexpr const char* parse_padding(const char* it, const char* end) {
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
    return it;
  }

  // `text` (UTF-8) padded to the width, in characters.
  template <class Context>
  auto write(std::string_view text, Context& ctx) const -> decltype(ctx.out()) {
    auto out = ctx.out();
    const std::size_t size = width_ == 0 ? 0 : characters(text);
    if (width_ <= size) return std::copy(text.begin(), text.end(), out);
    const std::size_t pad = width_ - size;
    const std::size_t before = align_ == '>' ? pad : align_ == '^' ? pad / 2 : 0;
    for (std::size_t i = 0; i < before; ++i) out = std::copy(fill_, fill_ + fill_size_, out);
    out = std::copy(text.begin(), text.end(), out);
    for (std::size_t i = before; i < pad; ++i) out = std::copy(fill_, fill_ + fill_size_, out);
    return out;
  }

private:
  // Characters of a UTF-8 text: its bytes but continuation bytes.
  static std::size_t characters(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
  }

  char fill_[4] = {' ', 0, 0, 0};
  int fill_size_ = 1;
  char align_ = '<';
  std::size_t width_ = 0;
  bool readable_ = false;
};

// A chrono format of a type that has none.
constexpr void refuse_chrono(const char* it, const char* end) {
  if (has_conversion(skip_standard_options(it, end), end))
    raise_format_error(
        "quendra::chrono: chrono formats need a duration with a numeric count or a system_clock time "
        "point with an integral count");
}

// The std::chrono twin of a duration with a numeric count, whose {fmt}
// formatter takes its chrono formats.
template <class Rep, class Period>
using std_twin = decltype(to_std(std::declval<duration<Rep, Period>>()));

}  // namespace quendra::chrono::fmt_detail

namespace fmt {

template <class Rep, class Period>
struct formatter<quendra::chrono::duration<Rep, Period>, char>
    : quendra::chrono::fmt_detail::text_formatter<quendra::chrono::fmt_detail::has_readable<Rep>> {
  constexpr auto parse(format_parse_context& ctx) -> decltype(ctx.begin()) {
    namespace fd = quendra::chrono::fmt_detail;
    if constexpr (fd::has_readable<Rep>) {
      if (fd::has_conversion(fd::skip_standard_options(ctx.begin(), ctx.end()), ctx.end())) {
        chrono_ = true;
        return twin_.parse(ctx);
      }
    } else {
      fd::refuse_chrono(ctx.begin(), ctx.end());
    }
    return fd::text_formatter<fd::has_readable<Rep>>::parse(ctx);
  }

  template <class Context>
  auto format(const quendra::chrono::duration<Rep, Period>& d, Context& ctx) const -> decltype(ctx.out()) {
    if constexpr (quendra::chrono::fmt_detail::has_readable<Rep>) {
      if (chrono_) return twin_.format(quendra::chrono::to_std(d), ctx);
      if (this->readable_form()) return this->write(quendra::chrono::readable(d), ctx);
    }
    return quendra::chrono::fmt_detail::with_text(d, false, -1,
                                                  [&](std::string_view text) { return this->write(text, ctx); });
  }

private:
  struct no_twin {};
  std::conditional_t<quendra::chrono::fmt_detail::has_readable<Rep>,
                     formatter<quendra::chrono::fmt_detail::std_twin<Rep, Period>, char>, no_twin>
      twin_;
  bool chrono_ = false;
};

template <class Clock, class Duration>
struct formatter<quendra::chrono::time_point<Clock, Duration>, char>
    : quendra::chrono::fmt_detail::text_formatter<
          quendra::chrono::fmt_detail::has_readable<typename Duration::rep>> {
  static constexpr bool calendar = std::is_same_v<Clock, quendra::chrono::system_clock> &&
                                   quendra::chrono::fmt_detail::calendar_count<typename Duration::rep>;

  constexpr auto parse(format_parse_context& ctx) -> decltype(ctx.begin()) {
    namespace fd = quendra::chrono::fmt_detail;
    if constexpr (calendar) {
      if (fd::has_conversion(fd::skip_standard_options(ctx.begin(), ctx.end()), ctx.end())) {
        // {fmt} takes what follows the width of a std::tm as its chrono format.
        const char* first = this->parse_padding(ctx.begin(), ctx.end());
        ctx.advance_to(first);
        formatter<std::tm, char> check;  // {fmt}'s own check of the conversions
        const char* last = check.parse(ctx);
        chrono_ = std::string_view(first, static_cast<std::size_t>(last - first));
        return last;
      }
    } else {
      fd::refuse_chrono(ctx.begin(), ctx.end());
    }
    return fd::text_formatter<fd::has_readable<typename Duration::rep>>::parse(ctx);
  }

  template <class Context>
  auto format(const quendra::chrono::time_point<Clock, Duration>& t, Context& ctx) const -> decltype(ctx.out()) {
    namespace fd = quendra::chrono::fmt_detail;
    if constexpr (calendar) {
      if (!chrono_.empty()) return format_calendar(t, ctx);
    }
    if constexpr (fd::has_readable<typename Duration::rep>) {
      if (this->readable_form()) return this->write(quendra::chrono::readable(t.time_since_epoch()) + " since epoch", ctx);
    }
    return fd::with_text(t.time_since_epoch(), true, -1, [&](std::string_view text) { return this->write(text, ctx); });
  }

private:
  template <class Context>
  auto format_calendar(const quendra::chrono::time_point<Clock, Duration>& t, Context& ctx) const
      -> decltype(ctx.out()) {
    namespace fd = quendra::chrono::fmt_detail;
    std::tm fields;
    if (!fd::utc_fields(t, fields)) fd::raise_format_error("quendra::chrono: a year beyond what std::tm holds");
    fd::text_buffer pattern;  // "{:<the chrono format>}", for {fmt}'s std::tm formatter
    fd::append(pattern, "{:");
    fd::append(pattern, chrono_);
    pattern.push_back('}');
    fd::text_buffer text;
    ::fmt::format_to(std::back_inserter(text), ::fmt::runtime(string_view(pattern.data(), pattern.size())), fields);
    return this->write(fd::view(text), ctx);
  }

  std::string_view chrono_;  // within the format string, as {fmt} keeps its own
};

template <>
struct formatter<quendra::chrono::cpu_time_triple, char> : quendra::chrono::fmt_detail::text_formatter<false> {
  constexpr auto parse(format_parse_context& ctx) -> decltype(ctx.begin()) {
    quendra::chrono::fmt_detail::refuse_chrono(ctx.begin(), ctx.end());
    return text_formatter<false>::parse(ctx);
  }

  template <class Context>
  auto format(const quendra::chrono::cpu_time_triple& t, Context& ctx) const -> decltype(ctx.out()) {
    quendra::chrono::fmt_detail::short_text text;
    quendra::chrono::fmt_detail::append_count(text, t);
    return this->write(text.view(), ctx);
  }
};

}  // namespace fmt

#endif
