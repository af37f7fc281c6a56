#ifndef QUENDRA_CHRONO_SRC_TASK_LISTING_HPP
#define QUENDRA_CHRONO_SRC_TASK_LISTING_HPP

// The threads of this process as /proc/self/task lists them. Internal to the
// library.

#include <cstddef>
#include <memory>
#include <vector>

#include <dirent.h>

namespace quendra::chrono::chrono_detail {

/// The tid a /proc/self/task entry names; 0 for ".", ".." and anything else.
/// So a tid's entry has at most 9 digits, without a leading zero.
int tid_of(const char* name) noexcept;

/// An open /proc/self/task, listed again at each call of `list`.
///
/// The kernel walks the thread list from its head for each getdents64 call
/// that starts at offset 0, but resumes a later call by position when the
/// thread it stopped at has ended since: the threads that ended before that
/// point shift the rest, and live threads are skipped. So every walk here
/// is one call from offset 0, into a buffer grown (and the call made again)
/// until one call returns every entry with room to spare. A walk also stops
/// early when the thread it is at ends under it: when that thread is the
/// walk's last entry, the entry has gone by the end of the call; when it is
/// the next, not yet listed, nothing shows it. So a listing is walks until
/// two in a row end at the same thread, still there, and holds the threads
/// of all of them.
class task_listing {
public:
  task_listing() noexcept;
  task_listing(const task_listing&) = delete;
  task_listing& operator=(const task_listing&) = delete;
  ~task_listing();

  /// 0 when the directory is open, else the error of opendir.
  [[nodiscard]] int open_error() const noexcept { return open_error_; }
  /// Opens the directory again when it is not open; `open_error()` after.
  int reopen() noexcept;
  /// The directory's descriptor, for reads relative to it; -1 when not open.
  [[nodiscard]] int fd() const noexcept;

  /// Replaces `tids` with every thread alive throughout the call, and
  /// perhaps some that started or ended during it, in ascending order; 0,
  /// or the error that stopped the listing. May throw `std::bad_alloc`.
  int list(std::vector<int>& tids);

private:
  int list_once(std::vector<int>& tids, bool& whole);

  DIR* dir_;
  int open_error_;
  std::vector<int> walk_;           // one walk's threads, in the kernel's order
  std::unique_ptr<char[]> buffer_;  // getdents64's records, read field by field
  std::size_t capacity_ = 0;        // bytes
};

}  // namespace quendra::chrono::chrono_detail

#endif
