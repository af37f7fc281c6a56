// C++20: {fmt} checks format strings at compile time, so each CASE, a format
// string our formatters refuse, must not compile. Built with QUENDRA_CONTROL,
// every case formats a string they accept instead and must compile: so a
// failure without it comes from the options themselves.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/fmt.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>

#include <fmt/format.h>

#include <string>

#ifdef QUENDRA_CONTROL
#define PICK(control, rejected) control
#else
#define PICK(control, rejected) rejected
#endif

namespace qc = quendra::chrono;

std::string f() {
#if CASE == 1
  // An unknown presentation.
  return fmt::format(PICK("{:>8}", "{:>8x}"), qc::seconds(1));
#elif CASE == 2
  // A precision of an integral count.
  return fmt::format(PICK("{:>8}", "{:.2}"), qc::seconds(1));
#elif CASE == 3
  // No readable form of a triple.
  return fmt::format(PICK("{:>9}", "{:r}"), qc::cpu_time_triple{1, 2, 3});
#elif CASE == 4
  // A dynamic width without its argument.
#ifdef QUENDRA_CONTROL
  return fmt::format("{:>{}}", qc::seconds(1), 5);
#else
  return fmt::format("{:>{}}", qc::seconds(1));
#endif
#elif CASE == 5
  // A dynamic width that is not an integer.
  return fmt::format(PICK("{:>{}}", "{:>{}}"), qc::seconds(1), PICK(5, "5"));
#elif CASE == 6
  // A dynamic precision that is not an integer.
  return fmt::format(PICK("{:.{}}", "{:.{}}"), qc::duration<double>(1), PICK(2, 2.0));
#elif CASE == 7
  // `r` with a precision.
  return fmt::format(PICK("{:r}", "{:.1r}"), qc::duration<double>(1));
#elif CASE == 8
  // A date of a duration.
  return fmt::format(PICK("{:%T}", "{:%F}"), qc::seconds(1));
#elif CASE == 9
  // A calendar of a clock that has none.
  return fmt::format(PICK("{:%T}", "{:%F}"), PICK(qc::system_clock::time_point(), qc::steady_clock::time_point()));
#elif CASE == 10
  // A calendar of a floating count.
  using floating = qc::time_point<qc::system_clock, qc::duration<double>>;
  return fmt::format(PICK("{:.1}", "{:%F}"), floating());
#elif CASE == 11
  // A chrono format of triples.
  return fmt::format(PICK("{:>9}", "{:%T}"), qc::process_cpu_clock::duration());
#elif CASE == 12
  // A duration's conversion for a time point.
  return fmt::format(PICK("{:%T}", "{:%Q}"), qc::system_clock::time_point());
#endif
}
