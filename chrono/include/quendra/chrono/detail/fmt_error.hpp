#ifndef QUENDRA_CHRONO_DETAIL_FMT_ERROR_HPP
#define QUENDRA_CHRONO_DETAIL_FMT_ERROR_HPP

#include <quendra/chrono/api.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

namespace quendra::chrono::fmt_detail {

// Options or a value {fmt} cannot format: its format_error, as {fmt}'s own
// code raises it; without exceptions the program ends, as {fmt} itself does
// then.
[[noreturn]] inline void raise_format_error(const char* why) {
#if defined(__cpp_exceptions)
  throw ::fmt::format_error(why);
#else
  std::fputs(why, stderr);
  std::fputc('\n', stderr);
  std::abort();
#endif
}

}  // namespace quendra::chrono::fmt_detail

#endif
