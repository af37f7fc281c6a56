#include <quendra/chrono/stopwatch.hpp>

#include "digits.hpp"

#include <string>

namespace quendra::chrono {
namespace {

using i128 = __int128_t;
using u128 = __uint128_t;

u128 magnitude(i128 v) { return v < 0 ? static_cast<u128>(-(v + 1)) + 1 : static_cast<u128>(v); }

// `a` / `b` rounded to nearest, ties away from zero, for b > 0.
u128 div_round(u128 a, u128 b) { return a / b + (a % b * 2 >= b ? 1 : 0); }

// `ns` nanoseconds in seconds with three decimals; the magnitude is rounded
// and a value that rounds to zero has no sign.
std::string seconds_text(i128 ns) {
  const u128 ms = div_round(magnitude(ns), 1000000);
  const std::string frac = std::to_string(1000 + static_cast<unsigned>(ms % 1000)).substr(1);
  const std::string text = readable_detail::digits(ms / 1000) + "." + frac + "s";
  return ns < 0 && ms != 0 ? "-" + text : text;
}

// 100 * `part` / `whole` with one decimal, for whole != 0, rounded as above.
std::string share_text(i128 part, i128 whole) {
  const u128 tenths = div_round(magnitude(part) * 1000, magnitude(whole));
  const std::string text = readable_detail::digits(tenths / 10) + "." + readable_detail::digits(tenths % 10) + "%";
  return (part < 0) != (whole < 0) && tenths != 0 ? "-" + text : text;
}

}  // namespace

std::string cpu_report(const duration<cpu_time_triple, nano>& d) {
  const cpu_time_triple t = d.count();
  const i128 cpu = static_cast<i128>(t.user) + t.system;
  std::string line = seconds_text(t.real) + " wall, " + seconds_text(t.user) + " user + " + seconds_text(t.system) +
                     " system = " + seconds_text(cpu) + " CPU";
  if (t.real != 0) line += " (" + share_text(cpu, t.real) + ")";
  return line;
}

void scoped_cpu_report::write() {
  process_usage_clock::time_point end{};
  if (!failure_) end = process_usage_clock::now(failure_);
  if (failure_)
    out_ << label_ << ": no CPU report (" << failure_.message() << ")\n";
  else
    out_ << label_ << ": " << cpu_report(end - start_) << '\n';
}

}  // namespace quendra::chrono
