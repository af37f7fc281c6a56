#ifndef QUENDRA_CHRONO_DETAIL_FMT9_HPP
#define QUENDRA_CHRONO_DETAIL_FMT9_HPP

// {fmt} 9 formatting of durations, time points and cpu_time_triple, for
// programs that use {fmt}; the libraries themselves never need it, and the
// umbrella header does not include this one.
//
// The text is that of io.hpp's operator<< (`42ns`, `1500ns since epoch`,
// `{1;2;3}`). The format options are {fmt}'s own fill, align, width and
// precision, read by {fmt}'s parser, dynamic ones (`{:>{}}`) included, then
// `r`: `[[fill]align][width][.precision]` or `[[fill]align][width]r`. Align
// is `<` by default, as for text. A precision (floating counts only) writes
// the count in fixed notation with that many decimals before its unit
// (`1.50s`). `r` gives readable() of a duration (for a time point, of its
// duration since the epoch, then ` since epoch`), where the count is a
// number. The count is written as {fmt} writes numbers, whatever the global
// locale: the same text as a stream in its default state.
//
// Options with a `%` anywhere are a chrono format, read as {fmt} reads it
// for std::chrono, literal text before the first conversion included
// (`{:[%Q]}`, `{:day %j of %Y}`), and {fmt}'s std::chrono formatting writes
// the value, padded as above:
// - a duration with a numeric count as its std::chrono twin
//   (`[[fill]align][width][.precision][L]chrono`: `%H:%M:%S`, `%T`, `%Q`,
//   `%q`...; a precision for floating counts only);
// - a system_clock time point with an integral count in UTC, whatever TZ
//   says (`[[fill]align][width]chrono`, where a `.` is text: `%F %T`,
//   `%Y-%m-%d`, `%a`, `%j`, `%z` is `+0000`, `%Z` is `UTC`...), through a
//   std::tm of our own calendar arithmetic, as {fmt} formats a std::tm:
//   whole seconds, the time point truncated towards the past.
// Anything else is a format_error, raised at compile time where {fmt}
// checks format strings then (C++20), but for the year, which only the
// value tells: an unknown option, literal text without a conversion, a
// conversion that
// {fmt} refuses for the type (a date of a duration), a chrono format
// of another clock's time point, of a floating count's time point or of a
// count that is not a number (cpu_time_triple), a year that std::tm cannot
// hold.
//
// The option parser and the padding are {fmt}'s internals, which change
// between its major versions: this header is written for {fmt} 9.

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

#include <ctime>
#include <iterator>
#include <string>
#include <type_traits>

#if FMT_VERSION < 90000 || FMT_VERSION >= 100000
#error "quendra/chrono/detail/fmt9.hpp is for {fmt} 9: include <quendra/chrono/fmt.hpp>"
#endif

namespace quendra::chrono::fmt_detail {

// Reads the options with {fmt}'s parser and writes a text padded by {fmt}.
// Beyond fill, align and width, `Precision` (a floating count) accepts a
// precision, `Readable` (a numeric count) accepts `r`, and `Chrono` says
// which chrono formats it takes.
template <bool Precision, bool Readable, chrono_kind Chrono = chrono_kind::none>
class options_formatter {
public:
  template <class ParseContext>
  constexpr auto parse(ParseContext& ctx) -> decltype(ctx.begin()) {
    auto it = ctx.begin();
    const auto end = ctx.end();
    if (it == end || *it == '}') return it;
    ::fmt::detail::dynamic_specs_handler<ParseContext> handler(options_, ctx);
    it = ::fmt::detail::parse_align(it, end, handler);
    if (it != end) it = ::fmt::detail::parse_width(it, end, handler);
    // {fmt} takes what follows the width of a std::tm as its chrono format.
    if (Chrono == chrono_kind::calendar && has_conversion(it, end)) return parse_chrono(ctx, it, end);
    if (it != end && *it == '.') {
      if (!Precision) ctx.on_error("quendra::chrono: a precision needs a floating count");
      it = ::fmt::detail::parse_precision(it, end, handler);
    }
    if (has_conversion(it, end)) {
      it = parse_chrono(ctx, it, end);
    } else if (it != end && *it == 'r') {
      if (!Readable) ctx.on_error("quendra::chrono: 'r' needs a duration with a numeric count");
      if (has_precision()) ctx.on_error("quendra::chrono: 'r' takes no precision");
      readable_ = true;
      ++it;
    }
    if (it != end && *it != '}') ctx.on_error("quendra::chrono: invalid format options");
    return it;
  }

protected:
  [[nodiscard]] constexpr bool readable_form() const { return readable_; }
  [[nodiscard]] constexpr bool chrono_form() const { return chrono_.size() != 0; }
  [[nodiscard]] constexpr bool localized() const { return localized_; }
  [[nodiscard]] constexpr ::fmt::string_view chrono_format() const { return chrono_; }

  // The precision the options give (resolved from its argument when
  // dynamic), or -1 for none.
  template <class Context>
  [[nodiscard]] int precision(Context& ctx) const {
    if constexpr (Precision) {
      int p = options_.precision;
      ::fmt::detail::handle_dynamic_spec<::fmt::detail::precision_checker>(p, options_.precision_ref, ctx);
      return p;
    } else {
      static_cast<void>(ctx);
      return -1;  // refused when parsed
    }
  }

  // `text` padded to the width, as {fmt} pads a string. `Ascii`: one
  // character a byte (our own texts, readable()'s too), so that a text as
  // long as the field is written as is, without counting its characters.
  template <bool Ascii = false, class Context>
  auto write(::fmt::string_view text, Context& ctx) const -> decltype(ctx.out()) {
    ::fmt::basic_format_specs<char> padding = options_;
    padding.precision = -1;  // a string's precision would cut it
    ::fmt::detail::handle_dynamic_spec<::fmt::detail::width_checker>(padding.width, options_.width_ref, ctx);
    if (Ascii && static_cast<std::size_t>(padding.width) <= text.size())
      return ::fmt::detail::copy_str<char>(text.begin(), text.end(), ctx.out());
    return ::fmt::detail::write(ctx.out(), text, padding);
  }

private:
  [[nodiscard]] constexpr bool has_precision() const {
    return options_.precision >= 0 || options_.precision_ref.kind != ::fmt::detail::arg_id_kind::none;
  }

  // {fmt}'s own check of the conversions, as for std::chrono durations (with
  // their `L`) or for std::tm; the format runs up to the closing brace.
  template <class ParseContext, class It>
  constexpr It parse_chrono(ParseContext& ctx, It it, It end) {
    if constexpr (Chrono == chrono_kind::duration) {
      if (*it == 'L') {
        localized_ = true;
        ++it;
      }
      const It last = ::fmt::detail::parse_chrono_format(it, end, ::fmt::detail::chrono_format_checker());
      chrono_ = ::fmt::string_view(it, static_cast<std::size_t>(last - it));
      return last;
    } else if constexpr (Chrono == chrono_kind::calendar) {
      const It last = ::fmt::detail::parse_chrono_format(it, end, ::fmt::detail::tm_format_checker());
      chrono_ = ::fmt::string_view(it, static_cast<std::size_t>(last - it));
      return last;
    } else {
      ctx.on_error(
          "quendra::chrono: chrono formats need a duration with a numeric count or a system_clock time "
          "point with an integral count");
      return it;
    }
  }

  ::fmt::detail::dynamic_format_specs<char> options_;
  ::fmt::string_view chrono_;  // within the format string, as {fmt} keeps its own
  bool readable_ = false;
  bool localized_ = false;
};

}  // namespace quendra::chrono::fmt_detail

namespace fmt {

template <class Rep, class Period>
struct formatter<quendra::chrono::duration<Rep, Period>, char>
    : quendra::chrono::fmt_detail::options_formatter<
          std::is_floating_point_v<Rep>, quendra::chrono::fmt_detail::has_readable<Rep>,
          quendra::chrono::fmt_detail::has_readable<Rep> ? quendra::chrono::fmt_detail::chrono_kind::duration
                                                         : quendra::chrono::fmt_detail::chrono_kind::none> {
  template <class Context>
  auto format(const quendra::chrono::duration<Rep, Period>& d, Context& ctx) const -> decltype(ctx.out()) {
    if constexpr (quendra::chrono::fmt_detail::has_readable<Rep>) {
      if (this->readable_form()) return this->template write<true>(quendra::chrono::readable(d), ctx);
      if (this->chrono_form()) {
        // {fmt}'s own formatting of the std::chrono twin, as its formatter
        // of std::chrono::duration does it.
        const auto twin = quendra::chrono::to_std(d);
        basic_memory_buffer<char> text;
        auto out = std::back_inserter(text);
        detail::chrono_formatter<Context, decltype(out), Rep, typename decltype(twin)::period> f(ctx, out, twin);
        f.precision = this->precision(ctx);
        f.localized = this->localized();
        const string_view conversions = this->chrono_format();
        detail::parse_chrono_format(conversions.begin(), conversions.end(), f);
        return this->write(string_view(text.data(), text.size()), ctx);
      }
    }
    return quendra::chrono::fmt_detail::with_text(
        d, false, this->precision(ctx), [&](string_view text) { return this->template write<true>(text, ctx); });
  }
};

template <class Clock, class Duration>
struct formatter<quendra::chrono::time_point<Clock, Duration>, char>
    : quendra::chrono::fmt_detail::options_formatter<
          std::is_floating_point_v<typename Duration::rep>,
          quendra::chrono::fmt_detail::has_readable<typename Duration::rep>,
          std::is_same_v<Clock, quendra::chrono::system_clock> &&
                  quendra::chrono::fmt_detail::calendar_count<typename Duration::rep>
              ? quendra::chrono::fmt_detail::chrono_kind::calendar
              : quendra::chrono::fmt_detail::chrono_kind::none> {
  template <class Context>
  auto format(const quendra::chrono::time_point<Clock, Duration>& t, Context& ctx) const -> decltype(ctx.out()) {
    using rep = typename Duration::rep;
    if constexpr (quendra::chrono::fmt_detail::has_readable<rep>) {
      if (this->readable_form()) return this->template write<true>(quendra::chrono::readable(t.time_since_epoch()) + " since epoch", ctx);
    }
    if constexpr (std::is_same_v<Clock, quendra::chrono::system_clock> &&
                  quendra::chrono::fmt_detail::calendar_count<rep>) {
      if (this->chrono_form()) return format_calendar(t, ctx);
    }
    return quendra::chrono::fmt_detail::with_text(t.time_since_epoch(), true, this->precision(ctx),
                                                  [&](string_view text) { return this->template write<true>(text, ctx); });
  }

private:
  // {fmt}'s formatting of a std::tm, as its formatter of std::tm does it,
  // of UTC fields of our own: {fmt} 9 would take the local time.
  template <class Context>
  auto format_calendar(const quendra::chrono::time_point<Clock, Duration>& t, Context& ctx) const
      -> decltype(ctx.out()) {
    std::tm fields;
    if (!quendra::chrono::fmt_detail::utc_fields(t, fields))
      quendra::chrono::fmt_detail::raise_format_error("quendra::chrono: a year beyond what std::tm holds");
    const auto locale = ctx.locale();
    const detail::get_locale loc(static_cast<bool>(locale), locale);
    basic_memory_buffer<char> text;
    auto w = detail::tm_writer<std::back_insert_iterator<basic_memory_buffer<char>>, char>(
        loc, std::back_inserter(text), fields);
    const string_view conversions = this->chrono_format();
    detail::parse_chrono_format(conversions.begin(), conversions.end(), w);
    return this->write(string_view(text.data(), text.size()), ctx);
  }
};

template <>
struct formatter<quendra::chrono::cpu_time_triple, char>
    : quendra::chrono::fmt_detail::options_formatter<false, false> {
  template <class Context>
  auto format(const quendra::chrono::cpu_time_triple& t, Context& ctx) const -> decltype(ctx.out()) {
    quendra::chrono::fmt_detail::short_text text;
    quendra::chrono::fmt_detail::append_count(text, t);
    return this->template write<true>(text.view(), ctx);
  }
};

}  // namespace fmt

#endif
