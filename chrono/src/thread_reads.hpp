#ifndef QUENDRA_CHRONO_SRC_THREAD_READS_HPP
#define QUENDRA_CHRONO_SRC_THREAD_READS_HPP

// The reads of one listed thread that every snapshot makes: its CPU clock
// and its name, relative to the open task directory. Internal to the
// library.

#include <quendra/chrono/duration.hpp>

#include <string>

namespace quendra::chrono::chrono_detail {

/// What a read of a listed thread found: its figure, a thread that has ended
/// since (its entry gone too), or a failure of the read itself.
enum class outcome { read, gone, failed };

/// Room for a tid's entry name: at most 10 digits and the terminating zero.
constexpr int entry_size = 16;

/// The entry name of `tid` in the task directory, into `entry`.
void entry_of(int tid, char (&entry)[entry_size]) noexcept;

/// The thread's exact CPU time (its CPU clock); on failure `error` holds the
/// reason. `dir` is the task directory, `entry` the tid's name in it.
outcome read_cpu(int dir, const char* entry, int tid, nanoseconds& cpu, int& error) noexcept;

/// The thread's name, its comm file without the newline. May throw
/// `std::bad_alloc` (not for names of up to 15 bytes).
outcome read_name(int dir, const char* entry, std::string& name, int& error);

}  // namespace quendra::chrono::chrono_detail

#endif
