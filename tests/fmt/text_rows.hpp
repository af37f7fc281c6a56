#ifndef QUENDRA_TESTS_FMT_TEXT_ROWS_HPP
#define QUENDRA_TESTS_FMT_TEXT_ROWS_HPP

// The texts that every fmt.hpp implementation gives, whichever {fmt} picks
// it: the stream output padded, and the readable form. Include after the
// formatting header under test.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/ratio.hpp>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace quendra_test {

struct text_row {
  std::string got;
  const char* want;
};

inline std::vector<text_row> stream_text_rows() {
  namespace qc = quendra::chrono;
  using qc::cpu_time_triple;
  const qc::system_clock::time_point t(qc::nanoseconds(1500));
  return {
      {fmt::format("{}", qc::nanoseconds(42)), "42ns"},
      {fmt::format("{}", qc::minutes(-2)), "-2min"},
      {fmt::format("{}", qc::duration<int, quendra::ratio<1, 3>>(5)), "5[1/3]s"},
      {fmt::format("{}", qc::duration<double>(1.5)), "1.5s"},
      {fmt::format("{:8}|", qc::milliseconds(12)), "12ms    |"},  // left by default, as text
      {fmt::format("{:>8}|", qc::milliseconds(12)), "    12ms|"},
      {fmt::format("{:*^9}", qc::seconds(3)), "***3s****"},
      {fmt::format("{:-<5}", qc::seconds(3)), "3s---"},
      {fmt::format("{:é>6}", qc::nanoseconds(5)), "ééé5ns"},  // a fill of two bytes is one character
      {fmt::format("{:2}", qc::nanoseconds(12345)), "12345ns"},  // width below the text: no cut
      {fmt::format("{}", t), "1500ns since epoch"},
      {fmt::format("{:>20}", t), "  1500ns since epoch"},
      {fmt::format("{}", cpu_time_triple{1, 2, 3}), "{1;2;3}"},
      {fmt::format("{:>9}", cpu_time_triple{1, -2, 3}), " {1;-2;3}"},
      {fmt::format("{}", qc::process_cpu_clock::duration(cpu_time_triple{1, 2, 3})), "{1;2;3}ns"},
      {fmt::format("{} and {}", qc::seconds(1), qc::milliseconds(2)), "1s and 2ms"},
  };
}

inline std::vector<text_row> readable_rows() {
  namespace qc = quendra::chrono;
  return {
      {fmt::format("{:r}", qc::nanoseconds(12500)), "12.5us"},
      {fmt::format("{:>12r}", qc::seconds(90)), "       1m30s"},
      {fmt::format("{:_<8r}|", qc::milliseconds(-2500)), "-2.5s___|"},
      {fmt::format("{:r}", qc::duration<double>(59.9999)), "1m0s"},
      {fmt::format("{:r}", qc::nanoseconds(0)), "0s"},
      {fmt::format("{:r}", qc::system_clock::time_point(qc::seconds(7205))), "2h0m5s since epoch"},
  };
}

}  // namespace quendra_test

#endif
