#ifndef QUENDRA_CHRONO_FMT_HPP
#define QUENDRA_CHRONO_FMT_HPP

// {fmt} formatting of durations, time points and cpu_time_triple, for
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
// With {fmt} 9 all of the above. The option parser, the padding and the
// chrono formatting are {fmt}'s internals, which change between its major
// versions: with {fmt} 10 and newer the header takes {fmt}'s public
// interface alone, with the same texts and chrono formats but fewer options
// of ours: no precision and no dynamic width outside a duration's chrono
// format, time points' calendar text in the C locale.

#include <fmt/format.h>

#if FMT_VERSION >= 90000 && FMT_VERSION < 100000
#include <quendra/chrono/detail/fmt9.hpp>
#elif FMT_VERSION >= 100000
#include <quendra/chrono/detail/fmt_portable.hpp>
#else
#error "quendra/chrono/fmt.hpp needs {fmt} 9 or newer"
#endif

#endif
