/*
 * Turns wall, user and system times in nanoseconds into one line of text, with CPU time as a share
 * of wall time when the wall time is long enough. Figures are rounded as unsigned magnitudes and
 * get their sign back at the end, unless they rounded to zero.
 */
#include <quendra/chrono/stopwatch.hpp>

#include "digits.hpp"
#include "report_text.hpp"

#include <stdexcept>
#include <string>

namespace quendra::chrono {
namespace {
using i128 = __int128_t;
using u128 = __uint128_t;
}  // namespace

namespace report_detail {
namespace {

// Adding 1 before the negation matters for the most negative value, whose own negation would
// overflow.
u128 magnitude(i128 v) { return v < 0 ? static_cast<u128>(-(v + 1)) + 1 : static_cast<u128>(v); }

// `a` / `b` rounded to nearest, ties away from zero, for b > 0.
u128 div_round(u128 a, u128 b) { return a / b + (a % b * 2 >= b ? 1 : 0); }

constexpr u128 power_of_ten(int n) { return n == 0 ? 1 : 10 * power_of_ten(n - 1); }

}  // namespace

std::string seconds_text(i128 ns, int places) {
  const u128 unit = power_of_ten(9 - places);
  const u128 scale = power_of_ten(places);
  const u128 q = div_round(magnitude(ns), unit);
  std::string text = readable_detail::digits(q / scale);
  // The added scale keeps the fraction's leading zeros, and substr drops its 1: 1045000000 ns at 3
  // places gives q = 1045 and the text "1.045s".
  if (places > 0) text += "." + readable_detail::digits(scale + q % scale).substr(1);
  text += "s";
  return ns < 0 && q != 0 ? "-" + text : text;
}

std::string share_text(i128 part, i128 whole) {
  const u128 tenths = div_round(magnitude(part) * 1000, magnitude(whole));
  const std::string text = readable_detail::digits(tenths / 10) + "." + readable_detail::digits(tenths % 10) + "%";
  return (part < 0) != (whole < 0) && tenths != 0 ? "-" + text : text;
}

}  // namespace report_detail

std::string cpu_report(const duration<cpu_time_triple, nano>& d) { return cpu_report(d, 3); }

std::string cpu_report(const duration<cpu_time_triple, nano>& d, int places) {
  if (places < 0 || places > 9) throw std::invalid_argument("chrono::cpu_report: places must be 0 to 9");
  using report_detail::seconds_text;
  const cpu_time_triple t = d.count();
  const i128 cpu = static_cast<i128>(t.user) + t.system;
  // CPU is summed before rounding, so it can differ from the sum of the printed parts: 1.4 ms
  // twice prints 0.001s, 0.001s and 0.003s at 3 places.
  std::string line = seconds_text(t.real, places) + " wall, " + seconds_text(t.user, places) + " user + " +
                     seconds_text(t.system, places) + " system = " + seconds_text(cpu, places) + " CPU";
  if (t.real >= report_detail::shown_share_from) line += " (" + report_detail::share_text(cpu, t.real) + ")";
  return line;
}

void scoped_cpu_report::write() {
  process_usage_clock::time_point end{};
  // An earlier error is kept, and reported in place of the times.
  if (!failure_) end = process_usage_clock::now(failure_);
  if (failure_)
    out_ << label_ << ": no CPU report (" << failure_.message() << ")\n";
  else
    out_ << label_ << ": " << cpu_report(end - start_) << '\n';
}

}  // namespace quendra::chrono
