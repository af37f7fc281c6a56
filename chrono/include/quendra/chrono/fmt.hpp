#ifndef QUENDRA_CHRONO_FMT_HPP
#define QUENDRA_CHRONO_FMT_HPP

// {fmt} 9 formatting of durations, time points and cpu_time_triple, for
// programs that use {fmt}; the libraries themselves never need it, and the
// umbrella header does not include this one.
//
// The text is that of io.hpp's operator<< (`42ns`, `1500ns since epoch`,
// `{1;2;3}`). The format options are {fmt}'s own fill, align, width and
// precision, read by {fmt}'s parser, dynamic ones (`{:>{}}`) included, then
// or `r`: `[[fill]align][width][.precision]` or `[[fill]align][width]r`. Align is `<` by
// default, as for text. A precision (floating counts only) writes the count
// in fixed notation with that many decimals before its unit (`1.50s`). `r`
// gives readable() of a duration (for a time point, of its duration since
// the epoch, then ` since epoch`), where the count is a number. Anything
// else is a format_error, raised at compile time where {fmt} checks format
// strings then (C++20).
//
// The spec parser and the padding are {fmt}'s internals, which change
// between its major versions: this header is written for {fmt} 9.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/io.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/readable.hpp>
#include <quendra/chrono/time_point.hpp>

#include <fmt/format.h>

#include <iterator>
#include <sstream>
#include <string>
#include <type_traits>

#if FMT_VERSION < 90000 || FMT_VERSION >= 100000
#error "quendra/chrono/fmt.hpp needs {fmt} 9"
#endif

namespace quendra::chrono::fmt_detail {

template <class Rep>
inline constexpr bool has_readable = std::is_arithmetic_v<Rep> && !std::is_same_v<Rep, bool>;

// Reads the options with {fmt}'s parser and writes a text padded by {fmt}.
// Beyond fill, align and width, `Precision` (a floating count) accepts a
// precision and `Readable` (a numeric count) accepts `r`.
template <bool Precision, bool Readable>
class spec_formatter {
public:
  template <class ParseContext>
  constexpr auto parse(ParseContext& ctx) -> decltype(ctx.begin()) {
    auto it = ctx.begin();
    const auto end = ctx.end();
    if (it == end || *it == '}') return it;
    ::fmt::detail::dynamic_specs_handler<ParseContext> handler(specs_, ctx);
    it = ::fmt::detail::parse_align(it, end, handler);
    if (it != end) it = ::fmt::detail::parse_width(it, end, handler);
    if (it != end && *it == '.') {
      if (!Precision) ctx.on_error("quendra::chrono: a precision needs a floating count");
      it = ::fmt::detail::parse_precision(it, end, handler);
    }
    if (it != end && *it == 'r') {
      if (!Readable) ctx.on_error("quendra::chrono: 'r' needs a duration with a numeric count");
      if (specs_.precision >= 0 || specs_.precision_ref.kind != ::fmt::detail::arg_id_kind::none)
        ctx.on_error("quendra::chrono: 'r' takes no precision");
      readable_ = true;
      ++it;
    }
    if (it != end && *it != '}') ctx.on_error("quendra::chrono: invalid format options");
    return it;
  }

protected:
  [[nodiscard]] constexpr bool readable_form() const { return readable_; }

  // The precision the options give (resolved from its argument when
  // dynamic), or -1 for none.
  template <class Context>
  [[nodiscard]] int precision(Context& ctx) const {
    int p = specs_.precision;
    ::fmt::detail::handle_dynamic_spec<::fmt::detail::precision_checker>(p, specs_.precision_ref, ctx);
    return p;
  }

  // `text` padded to the width, as {fmt} pads a string.
  template <class Context>
  auto write(::fmt::string_view text, Context& ctx) const -> decltype(ctx.out()) {
    ::fmt::basic_format_specs<char> specs = specs_;
    specs.precision = -1;  // a string's precision would cut it
    ::fmt::detail::handle_dynamic_spec<::fmt::detail::width_checker>(specs.width, specs_.width_ref, ctx);
    return ::fmt::detail::write(ctx.out(), text, specs);
  }

private:
  ::fmt::detail::dynamic_format_specs<char> specs_;
  bool readable_ = false;
};

template <class T>
std::string stream_text(const T& value) {
  std::ostringstream s;
  s << value;
  return s.str();
}

// The text of `d`: io.hpp's, or with `precision` >= 0 the floating count in
// fixed notation with that many decimals, then io.hpp's unit.
template <class Rep, class Period>
std::string duration_text(const duration<Rep, Period>& d, int precision) {
  if constexpr (std::is_floating_point_v<Rep>) {
    if (precision >= 0) {
      std::ostringstream unit;
      chrono_detail::put_unit<typename Period::type>(unit);
      return ::fmt::format("{:.{}f}", d.count(), precision) + unit.str();
    }
  }
  static_cast<void>(precision);
  return stream_text(d);
}

}  // namespace quendra::chrono::fmt_detail

namespace fmt {

template <class Rep, class Period>
struct formatter<quendra::chrono::duration<Rep, Period>, char>
    : quendra::chrono::fmt_detail::spec_formatter<std::is_floating_point_v<Rep>,
                                                  quendra::chrono::fmt_detail::has_readable<Rep>> {
  template <class Context>
  auto format(const quendra::chrono::duration<Rep, Period>& d, Context& ctx) const -> decltype(ctx.out()) {
    if constexpr (quendra::chrono::fmt_detail::has_readable<Rep>) {
      if (this->readable_form()) return this->write(quendra::chrono::readable(d), ctx);
    }
    return this->write(quendra::chrono::fmt_detail::duration_text(d, this->precision(ctx)), ctx);
  }
};

template <class Clock, class Duration>
struct formatter<quendra::chrono::time_point<Clock, Duration>, char>
    : quendra::chrono::fmt_detail::spec_formatter<std::is_floating_point_v<typename Duration::rep>,
                                                  quendra::chrono::fmt_detail::has_readable<typename Duration::rep>> {
  template <class Context>
  auto format(const quendra::chrono::time_point<Clock, Duration>& t, Context& ctx) const -> decltype(ctx.out()) {
    if constexpr (quendra::chrono::fmt_detail::has_readable<typename Duration::rep>) {
      if (this->readable_form()) return this->write(quendra::chrono::readable(t.time_since_epoch()) + " since epoch", ctx);
    }
    return this->write(
        quendra::chrono::fmt_detail::duration_text(t.time_since_epoch(), this->precision(ctx)) + " since epoch", ctx);
  }
};

template <>
struct formatter<quendra::chrono::cpu_time_triple, char>
    : quendra::chrono::fmt_detail::spec_formatter<false, false> {
  template <class Context>
  auto format(const quendra::chrono::cpu_time_triple& t, Context& ctx) const -> decltype(ctx.out()) {
    return this->write(quendra::chrono::fmt_detail::stream_text(t), ctx);
  }
};

}  // namespace fmt

#endif
