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

namespace quendra::chrono {

namespace chrono_detail {

// Writes the unit after a count: a name for the common periods, else the
// period in seconds in brackets, its numbers in decimal whatever the flags.
template <class Period>
void put_unit(std::ostream& s) {
  constexpr std::string_view unit = unit_of<Period>.view();
  s.write(unit.data(), static_cast<std::streamsize>(unit.size()));
}

// Formats with `os`'s flags, precision and locale into a string, then writes
// that string at once, so a field width applies to the whole text and `os`
// keeps its state. `write(s, context)` writes the text to `s`. Out of line:
// the string stream would otherwise be compiled into every caller.
QUENDRA_CHRONO_API std::ostream& put_formatted(std::ostream& os, void (*write)(std::ostream&, const void*),
                                               const void* context);

// With no field width the pieces go straight to `os`, each with its flags,
// precision and locale, which is the same text without a string stream.
template <class Write>
std::ostream& put_formatted(std::ostream& os, Write write) {
  if (os.width() == 0) {
    write(os);
    return os;
  }
  return put_formatted(
      os, [](std::ostream& s, const void* w) { (*static_cast<const Write*>(w))(s); }, &write);
}

}  // namespace chrono_detail

/// `{real;user;system}`.
inline std::ostream& operator<<(std::ostream& os, const cpu_time_triple& t) {
  return chrono_detail::put_formatted(
      os, [&t](std::ostream& s) { s << '{' << t.real << ';' << t.user << ';' << t.system << '}'; });
}

/// The count, then the unit: `42ns`, `2min`, `[1/3]s`.
template <class Rep, class Period>
std::ostream& operator<<(std::ostream& os, const duration<Rep, Period>& d) {
  return chrono_detail::put_formatted(os, [&d](std::ostream& s) {
    s << d.count();
    chrono_detail::put_unit<typename Period::type>(s);
  });
}

/// The duration since the clock's epoch, then ` since epoch`.
template <class Clock, class Duration>
std::ostream& operator<<(std::ostream& os, const time_point<Clock, Duration>& t) {
  return chrono_detail::put_formatted(os, [&t](std::ostream& s) {
    s << t.time_since_epoch();
    s.write(" since epoch", 12);
  });
}

}  // namespace quendra::chrono

#endif
