#ifndef QUENDRA_CHRONO_SRC_TIMELINE_WRITERS_HPP
#define QUENDRA_CHRONO_SRC_TIMELINE_WRITERS_HPP

// The recorder's three outputs, each the whole text of one file. Internal to
// the library.

#include "cpu_timeline.hpp"

#include <string>

namespace quendra::chrono::chrono_detail {

/// Chrome trace-event JSON (see thread_cpu_recorder::write_trace).
std::string trace_text(const recording& r, const timeline& t);

/// One self-contained SVG chart (see thread_cpu_recorder::write_svg);
/// `interval` is the recorder's, in nanoseconds.
std::string svg_text(const recording& r, const timeline& t, long interval);

/// RFC 4180 CSV (see thread_cpu_recorder::write_csv).
std::string csv_text(const recording& r, const timeline& t);

/// 100 * `used` / `span` in percent with one decimal, without the sign:
/// `12.5`; for span > 0.
std::string share_number(long used, long span);

}  // namespace quendra::chrono::chrono_detail

#endif
