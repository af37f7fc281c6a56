#include "task_listing.hpp"

#include "clock_read.hpp"
#include "thread_clock_id.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace quendra::chrono::chrono_detail {
namespace {

// A record of getdents64 is at most this long for every entry the task
// directory has: the fixed fields of dirent64, a tid of up to 10 digits and
// its terminating zero, rounded up to 8. A listing that leaves less room
// may have been cut by the buffer's end.
constexpr std::size_t longest_record = (offsetof(dirent64, d_name) + 11 + 7) / 8 * 8;

// Room for about a thousand threads at first; doubled while too small.
constexpr std::size_t first_capacity = 32768;

// Walks at most: past them, the threads of all of them stand (the kernel
// would have to cut every one short, or threads start all the time).
constexpr int walks = 8;

// True when the directory still has the entry of `tid`: the kernel looks it
// up among the live threads of the process.
bool listed(int dir, int tid) noexcept {
  char entry[16];
  const int written = std::snprintf(entry, sizeof entry, "%d", tid);
  if (written < 0 || static_cast<std::size_t>(written) >= sizeof entry) return false;
  const int saved = errno;
  const bool there = ::faccessat(dir, entry, F_OK, 0) == 0;
  errno = saved;
  return there;
}

}  // namespace

int tid_of(const char* name) noexcept {
  if (*name < '1' || *name > '9') return 0;
  long tid = 0;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9') return 0;
    tid = tid * 10 + (*name - '0');
    if (tid > max_clock_tid) return 0;
  }
  return static_cast<int>(tid);
}

task_listing::task_listing() noexcept : dir_(::opendir("/proc/self/task")), open_error_(0) {
  if (dir_ == nullptr) open_error_ = failure_value(-1);
}

task_listing::~task_listing() {
  if (dir_ != nullptr) ::closedir(dir_);
}

int task_listing::reopen() noexcept {
  if (dir_ != nullptr) return 0;
  dir_ = ::opendir("/proc/self/task");
  open_error_ = dir_ == nullptr ? failure_value(-1) : 0;
  return open_error_;
}

int task_listing::fd() const noexcept { return dir_ == nullptr ? -1 : ::dirfd(dir_); }

int task_listing::list(std::vector<int>& tids) {
  if (dir_ == nullptr) return open_error_;
  // Whole walks until two in a row end at the same thread, still there: a
  // walk that a thread's end cut short right after its last entry would
  // have to be cut at that same place again. Every walk's threads count.
  tids.clear();
  int confirmed_last = 0;
  for (int walk = 1;; ++walk) {
    bool whole = false;
    if (const int error = list_once(walk_, whole); error != 0) return error;
    tids.insert(tids.end(), walk_.begin(), walk_.end());
    const int last = walk_.empty() ? 0 : walk_.back();
    if ((whole && last == confirmed_last) || walk == walks) break;
    confirmed_last = whole ? last : -1;
  }
  std::sort(tids.begin(), tids.end());
  tids.erase(std::unique(tids.begin(), tids.end()), tids.end());
  return 0;
}

// One walk of the whole list into `tids`; `whole` when its last thread is
// still there, so that the walk ended at the end of the list.
int task_listing::list_once(std::vector<int>& tids, bool& whole) {
  const int dir = ::dirfd(dir_);
  for (;;) {
    if (capacity_ == 0) {
      buffer_.reset(new char[first_capacity]);
      capacity_ = first_capacity;
    }
    // From offset 0, so that the kernel starts from the head of the list
    // and forgets where an earlier call stopped.
    if (::lseek(dir, 0, SEEK_SET) != 0) return failure_value(-1);
    const ssize_t got = ::getdents64(dir, buffer_.get(), capacity_);
    if (got < 0) return failure_value(got);
    const auto used = static_cast<std::size_t>(got);
    if (capacity_ - used >= longest_record) {
      tids.clear();
      for (std::size_t at = 0; at + offsetof(dirent64, d_name) < used;) {
        unsigned short length;
        std::memcpy(&length, buffer_.get() + at + offsetof(dirent64, d_reclen), sizeof length);
        if (length == 0 || length > used - at) break;  // never from the kernel
        if (const int tid = tid_of(buffer_.get() + at + offsetof(dirent64, d_name)); tid != 0)
          tids.push_back(tid);
        at += length;
      }
      whole = tids.empty() || listed(dir, tids.back());
      return 0;
    }
    // Perhaps cut by the end of the buffer: all again in one twice as long.
    buffer_.reset();
    capacity_ = 0;
    buffer_.reset(new char[used * 2 + first_capacity]);
    capacity_ = used * 2 + first_capacity;
  }
}

}  // namespace quendra::chrono::chrono_detail
