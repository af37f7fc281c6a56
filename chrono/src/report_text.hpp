#ifndef QUENDRA_CHRONO_SRC_REPORT_TEXT_HPP
#define QUENDRA_CHRONO_SRC_REPORT_TEXT_HPP

// The figures the CPU reports share, exact from the counts and rounded to
// nearest with ties away from zero. Internal to the library.

#include <string>

namespace quendra::chrono::report_detail {

/// `ns` nanoseconds in seconds with `places` (0 to 9) decimals, no point for
/// 0: `1.250s`, `2s`; a minus only for a value that does not round to zero.
std::string seconds_text(__int128_t ns, int places);

/// 100 * `part` / `whole` in percent with one decimal, for whole != 0:
/// `91.7%`; a minus only for a value that does not round to zero.
std::string share_text(__int128_t part, __int128_t whole);

/// Reports show a share of a real time of at least this much only: below,
/// the reading latencies outweigh the interval.
constexpr long shown_share_from = 1000000;  // nanoseconds: 1 ms

}  // namespace quendra::chrono::report_detail

#endif
