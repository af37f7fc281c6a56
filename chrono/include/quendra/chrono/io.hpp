#ifndef QUENDRA_CHRONO_IO_HPP
#define QUENDRA_CHRONO_IO_HPP

#include <quendra/chrono/api.hpp>
#include <quendra/chrono/detail/unit_text.hpp>
#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/ratio.hpp>

#include <ostream>
#include <string_view>
#include <type_traits>

namespace quendra::chrono {

namespace chrono_detail {

// Writes the unit after a count: a name for the common periods, else the
// period in seconds in brackets, its numbers in decimal whatever the flags.
template <class Period>
void put_unit(std::ostream& s) {
  constexpr std::string_view unit = unit_of<Period>.view();
  s.write(unit.data(), static_cast<std::streamsize>(unit.size()));
}

// The name of the unit of a reduced period that has one (ns, us, ms, s,
// min, h), else null: unit_of's names, without making a unit_chars.
constexpr const char* unit_name(long num, long den) noexcept {
  if (num == 1) return den == 1000000000 ? "ns" : den == 1000000 ? "us" : den == 1000 ? "ms" : den == 1 ? "s" : nullptr;
  if (den == 1) return num == 60 ? "min" : num == 3600 ? "h" : nullptr;
  return nullptr;
}

// Formats with `os`'s flags, precision and locale into a string, then writes
// that string at once, so a field width applies to the whole text and `os`
// keeps its state. `write(s, context)` writes the text to `s`. Out of line:
// the string stream would otherwise be compiled into every caller.
QUENDRA_CHRONO_API std::ostream& put_formatted(std::ostream& os, void (*write)(std::ostream&, const void*),
                                               const void* context);

/// `os` << `count`, then `unit`: the text of a duration of long with a named
/// unit, padded as put_formatted pads; compiled once, in the library.
QUENDRA_CHRONO_API std::ostream& put_count(std::ostream& os, long count, const char* unit);

// With no field width the pieces go straight to `os`, each with its flags,
// precision and locale, which is the same text without a string stream.
inline std::ostream& put_written(std::ostream& os, void (*write)(std::ostream&, const void*), const void* context) {
  if (os.width() == 0) {
    write(os, context);
    return os;
  }
  return put_formatted(os, write, context);
}

template <class Write>
void call_writer(std::ostream& s, const void* w) {
  (*static_cast<const Write*>(w))(s);
}

template <class Write>
std::ostream& put_formatted(std::ostream& os, Write write) {
  return put_written(os, &call_writer<Write>, &write);
}

// What a duration and a time point write: function templates rather than
// lambdas, which would each bring a closure type and its conversion to a
// function pointer into every caller.
template <class Duration>
void write_duration(std::ostream& s, const void* d) {
  s << static_cast<const Duration*>(d)->count();
  put_unit<typename Duration::period::type>(s);
}

template <class TimePoint>
void write_time_point(std::ostream& s, const void* t) {
  s << static_cast<const TimePoint*>(t)->time_since_epoch();
  s.write(" since epoch", 12);
}

}  // namespace chrono_detail

/// `{real;user;system}`. Out of line: its `<<` of each count would be
/// compiled in every includer.
QUENDRA_CHRONO_API std::ostream& operator<<(std::ostream& os, const cpu_time_triple& t);

/// The count, then the unit: `42ns`, `2min`, `[1/3]s`.
template <class Rep, class Period>
std::ostream& operator<<(std::ostream& os, const duration<Rep, Period>& d) {
  using P = typename Period::type;
  if constexpr (std::is_same_v<Rep, long> && chrono_detail::unit_name(P::num, P::den) != nullptr) {
    return chrono_detail::put_count(os, d.count(), chrono_detail::unit_name(P::num, P::den));
  } else {
    return chrono_detail::put_written(os, &chrono_detail::write_duration<duration<Rep, Period>>, &d);
  }
}

/// The duration since the clock's epoch, then ` since epoch`.
template <class Clock, class Duration>
std::ostream& operator<<(std::ostream& os, const time_point<Clock, Duration>& t) {
  return chrono_detail::put_written(os, &chrono_detail::write_time_point<time_point<Clock, Duration>>, &t);
}

}  // namespace quendra::chrono

#endif
